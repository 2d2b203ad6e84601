#include <KTWebClientCore/Favicons/KTFaviconDownloader.h>
#include <KTWebClientCore/HTML/KTHTMLDocument.h>

#include <LoopbackHTTPServer.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

namespace
{

QByteArray encodedImage(const char *format, int side = 16)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return chunk + crc;
}

/** A PNG of a few dozen bytes whose header claims `side` by `side` pixels. */
QByteArray pngClaiming(quint32 side)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(side, header.data());
    qToBigEndian<quint32>(side, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray::fromHex("789c030000000001")) + pngChunk("IEND", {});
}

std::optional<QByteArray> search(const QUrl &target)
{
    const auto downloader = KTFaviconDownloader::make(target);
    if (!downloader)
        return std::nullopt;
    auto future = downloader->downloadFavicon();
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.isFinished() ? future.result() : std::nullopt;
}

QByteArray page(const QByteArray &head)
{
    return "<!DOCTYPE html><html><head>" + head + "</head><body>hello</body></html>";
}

} // namespace

TEST(KTFaviconDownloader, ImageChecks)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        bool valid;
    };
    const Case cases[] = {
        {"PNG", encodedImage("PNG"), true},
        {"ICO", encodedImage("ICO"), true},
        {"GIF", QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="), true},
        {"JPEG", encodedImage("JPEG"), true},
        {"SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="red"/></svg>)", true},
        {"empty", QByteArray(), false},
        {"HTML", page("<title>Not Found</title>"), false},
        {"HTML with an inline drawing", R"(<html><body><svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"></svg></body></html>)", false},
        {"a tiny PNG claiming 100,000 by 100,000 pixels", pngClaiming(100000), false},
        {"an SVG claiming 100,000 by 100,000 pixels", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000"></svg>)", false},
        {"truncated PNG", encodedImage("PNG").left(40), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KTFaviconDownloader::isValidImageData(c.data), c.valid) << c.name;
        EXPECT_EQ(KTFaviconDownloader::imageFrom(c.data).has_value(), c.valid) << c.name;
    }
}

TEST(KTFaviconDownloader, LinkChoice)
{
    const QUrl base(u"https://site.example/dir/page.html"_s);
    struct Case
    {
        const char *name;
        QString head;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"no quoted icon: the pre-check fails", u"<link rel=icon href=a.ico>"_s, std::nullopt},
        {"capitals", u"<link rel=\"ICON\" href=\"a.ico\">"_s, u"https://site.example/dir/a.ico"_s},
        {"mixed case shortcut", u"<link rel='Shortcut Icon' href='/b.ico'>"_s, u"https://site.example/b.ico"_s},
        {"apple-touch-icon is not an icon link", u"<link rel=\"apple-touch-icon\" href=\"t.png\"><i class=\"icon\"></i>"_s, std::nullopt},
        {"the words in the other order", u"<link rel=\"icon shortcut\" href=\"x.ico\">"_s, std::nullopt},
        {"16, 32 and none",
            u"<link rel=\"icon\" sizes=\"16x16\" href=\"16.png\"><link rel=\"icon\" sizes=\"32x32\" href=\"32.png\"><link rel=\"icon\" href=\"n.png\">"_s,
            u"https://site.example/dir/32.png"_s},
        {"the largest without href",
            u"<link rel=\"icon\" sizes=\"16x16\" href=\"16.png\"><link rel=\"icon\" sizes=\"32x32\"><link rel=\"icon\" href=\"n.png\">"_s,
            u"https://site.example/dir/16.png"_s},
        {"any counts as no size", u"<link rel=\"icon\" sizes=\"any\" href=\"any.svg\"><link rel=\"icon\" sizes=\"8x8\" href=\"8.png\">"_s,
            u"https://site.example/dir/8.png"_s},
        {"a single number counts as no size", u"<link rel=\"icon\" sizes=\"48\" href=\"48.png\"><link rel=\"icon\" sizes=\"8x8\" href=\"8.png\">"_s,
            u"https://site.example/dir/8.png"_s},
        {"the largest listed size counts", u"<link rel=\"icon\" sizes=\"24x24\" href=\"24.png\"><link rel=\"icon\" sizes=\"16x16 32X32\" href=\"both.png\">"_s,
            u"https://site.example/dir/both.png"_s},
        {"larger in one dimension only keeps order",
            u"<link rel=\"icon\" sizes=\"16x64\" href=\"tall.png\"><link rel=\"icon\" sizes=\"32x32\" href=\"sq.png\">"_s,
            u"https://site.example/dir/tall.png"_s},
    };
    for (const Case &c : cases) {
        const auto chosen = KTFaviconDownloader::faviconURL(QString::fromUtf8(page(c.head.toUtf8())), base);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->toString()) : std::nullopt, c.chosen) << c.name;
    }
}

TEST(KTFaviconDownloader, SizeOrderIsStableBeyondTheInsertionSort)
{
    // 70 links: every tenth is 32 by 32, the rest are unsized; the first 32 by 32 one wins.
    QByteArray head;
    for (int i = 0; i < 70; ++i)
        head += i % 10 == 9 ? QByteArray("<link rel=\"icon\" sizes=\"32x32\" href=\"big") + QByteArray::number(i) + ".png\">"
                            : QByteArray("<link rel=\"icon\" href=\"small") + QByteArray::number(i) + ".png\">";
    const auto document = KTHTMLDocument::makeWithHTMLString(QString::fromUtf8(page(head)));
    auto links = document->xmlItemsForXPath(u"//link"_s);
    ASSERT_EQ(links.size(), 70);
    KTFaviconDownloader::sortBySize(links);
    QStringList order;
    for (const auto &link : std::as_const(links))
        order.append(*link->attributeValueForKey(u"href"_s));
    EXPECT_EQ(order.mid(0, 7), (QStringList {u"big9.png"_s, u"big19.png"_s, u"big29.png"_s, u"big39.png"_s, u"big49.png"_s, u"big59.png"_s, u"big69.png"_s}));
    EXPECT_EQ(order.at(7), u"small0.png"_s);
    EXPECT_EQ(order.last(), u"small68.png"_s);
}

TEST(KTFaviconDownloader, SearchesAgainstTheLoopbackServer)
{
    const QByteArray png = encodedImage("PNG");
    const QByteArray ico = encodedImage("ICO");
    struct Case
    {
        const char *name;
        QByteArray targetPath;
        QByteArray pageBody;
        QList<QPair<QByteArray, ScriptedResponse>> files;
        std::optional<QByteArray> result;
        QList<QByteArray> fetched;
    };
    const ScriptedResponse pngFile = ScriptedResponse::text(200, png, "image/png");
    const ScriptedResponse icoFile = ScriptedResponse::text(200, ico, "image/x-icon");
    const ScriptedResponse htmlFile = ScriptedResponse::text(404, page("<title>Not Found</title>"), "text/html");
    const QByteArray threeLinks
        = page("<link rel=\"icon\" sizes=\"16x16\" href=\"16.png\"><link rel=\"icon\" sizes=\"32x32\" href=\"32.png\"><link rel=\"icon\" href=\"n.png\">");
    const Case cases[] = {
        {"the linked icon", "/dir/page", threeLinks, {{"/dir/32.png", pngFile}, {"/dir/16.png", pngFile}}, png, {"/dir/page", "/dir/32.png"}},
        {"only the chosen link is fetched", "/dir/page", threeLinks, {{"/dir/32.png", htmlFile}, {"/dir/16.png", pngFile}, {"/dir/favicon.ico", icoFile}}, ico,
            {"/dir/page", "/dir/32.png", "/dir/favicon.ico"}},
        {"no link: beside the page", "/dir/page", page("<link rel=icon href=x.png>"), {{"/dir/favicon.ico", icoFile}}, ico, {"/dir/page", "/dir/favicon.ico"}},
        {"then the site root", "/dir/page", page(""), {{"/favicon.ico", icoFile}}, ico, {"/dir/page", "/dir/favicon.ico", "/favicon.ico"}},
        {"the root is not fetched twice", "/", page(""), {}, std::nullopt, {"/", "/favicon.ico"}},
        {"a file link reads nothing", "/dir/page", page("<link rel=\"icon\" href=\"file:///etc/hostname\">"), {}, std::nullopt,
            {"/dir/page", "/dir/favicon.ico", "/favicon.ico"}},
        {"a data link reads nothing", "/dir/page", page("<link rel=\"icon\" href=\"data:image/png;base64," + png.toBase64() + "\">"), {}, std::nullopt,
            {"/dir/page", "/dir/favicon.ico", "/favicon.ico"}},
        {"a page that is not UTF-8", "/dir/page", "<link rel=\"icon\" href=\"32.png\">\xff", {{"/dir/32.png", pngFile}}, std::nullopt,
            {"/dir/page", "/dir/favicon.ico", "/favicon.ico"}},
        {"a huge image is refused", "/dir/page", page(""), {{"/dir/favicon.ico", ScriptedResponse::text(200, pngClaiming(100000), "image/png")}}, std::nullopt,
            {"/dir/page", "/dir/favicon.ico", "/favicon.ico"}},
    };
    for (const Case &c : cases) {
        LoopbackHTTPServer server;
        server.setResponse("GET", c.targetPath, ScriptedResponse::text(200, c.pageBody, "text/html; charset=utf-8"));
        for (const auto &[path, response] : c.files)
            server.setResponse("GET", path, response);
        const auto result = search(server.url(QString::fromUtf8(c.targetPath)));
        EXPECT_EQ(result, c.result) << c.name;
        QList<QByteArray> fetched;
        for (const auto &request : server.requests())
            fetched.append(request.path());
        EXPECT_EQ(fetched, c.fetched) << c.name;
    }
}

TEST(KTFaviconDownloader, CanonicalTarget)
{
    const auto downloader = KTFaviconDownloader::make(QUrl(u"site.example/page"_s));
    ASSERT_TRUE(downloader);
    EXPECT_EQ(downloader->targetURL(), QUrl(u"https://site.example/page"_s));
    EXPECT_TRUE(KTFaviconDownloader::make(QUrl(u"http://bücher.example/"_s))->targetURL().host() == u"xn--bcher-kva.example"_s);
}
