// The news check: the system profile over fake sysfs and procfs trees, the query the endpoint receives, and
// what each kind of answer leaves pending and shows, against the loopback server.

#include <KTUIKit/Application/KTShellSeams.h>
#include <KTUIKit/News/KTFeedNewsPresenter.h>
#include <KTUIKit/News/KTSystemProfile.h>

#include <KTFoundation/HTTP/KTHTTPSessionManager.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/Network/URLSessionConfiguration.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

namespace
{

/** A fake sysfs and procfs under one temporary folder. */
class FakeMachine
{
public:
    // Creates the parent folders first, so one call can place a file at any depth. The bytes go in
    // as given, trailing newlines and NULs included, and the file is closed when the local QFile
    // is destroyed. ASSERT_TRUE returns only from this method, so a failed open marks the test as
    // failed while the calling tree function carries on.
    void write(const QString &relativePath, const QByteArray &contents)
    {
        const QString path = QDir(m_root.path()).filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Only joins paths and does not create the two folders, so a machine with an empty tree hands
    // over roots that do not exist.
    KTSystemHardwareSource source(const QString &machine) const
    {
        return {QDir(m_root.path()).filePath(u"sys"_s), QDir(m_root.path()).filePath(u"proc"_s), machine};
    }

private:
    // Deletes the whole tree on destruction, so the machine has to stay alive while a profile is
    // being read from its source.
    QTemporaryDir m_root;
};

// Returns the first record with the key, or an empty map when there is none. A missing record then
// shows up as an invalid value in the caller's comparison instead of a crash.
QVariantMap recordFor(const QVariantList &records, const QString &key)
{
    for (const QVariant &entry : records) {
        if (entry.toMap().value(u"key"_s) == key)
            return entry.toMap();
    }
    return {};
}

// Keeps order and duplicates, so comparing the result with a list also catches a record that is
// repeated or out of place.
QStringList keysOf(const QVariantList &records)
{
    QStringList keys;
    for (const QVariant &entry : records)
        keys.append(entry.toMap().value(u"key"_s).toString());
    return keys;
}

struct ProfileCase
{
    // Becomes the suffix of the test name, so it must be unique in the suite and free of spaces
    // and punctuation, as GoogleTest requires.
    const char *name;
    QString machine;
    // Fills the temporary tree before the profile is read.
    std::function<void(FakeMachine &)> tree;
    /** The hardware keys expected, in order (the environment's osVersion, lang, appID and appVersion aside). */
    QStringList hardwareKeys;
    // Maps a key to its expected value and displayValue. Only the keys listed here have their
    // contents compared; the others are checked for presence and order alone.
    QMap<QString, QPair<QVariant, QString>> values;
};

class SystemProfileTest : public ::testing::TestWithParam<ProfileCase>
{
};

TEST_P(SystemProfileTest, ReadsWhatTheMachineHasInOrderAndLeavesTheRestOut)
{
    const ProfileCase &c = GetParam();
    FakeMachine machine;
    c.tree(machine);
    const QVariantList appRecords {QVariantMap {{u"key"_s, u"puzzles"_s}, {u"displayKey"_s, u"Puzzles"_s}, {u"value"_s, 12}, {u"displayValue"_s, u"12"_s}}};
    const QVariantList records = KTSystemProfile::systemProfileParametersForBundle(platform::Bundle::mainBundle(), machine.source(c.machine), appRecords);
    QStringList hardware = keysOf(records);
    // These keys come from the environment or the application rather than from the fake tree, so
    // they are taken out before the exact, ordered comparison.
    for (const QString &environmental : {u"osVersion"_s, u"lang"_s, u"appID"_s, u"appVersion"_s, u"puzzles"_s})
        hardware.removeAll(environmental);
    EXPECT_EQ(hardware, c.hardwareKeys);
    EXPECT_EQ(keysOf(records).last(), u"puzzles"_s) << "the application's own records come last";
    EXPECT_EQ(recordFor(records, u"platform"_s).value(u"value"_s), QVariant(u"Linux"_s));
    for (auto it = c.values.cbegin(); it != c.values.cend(); ++it) {
        const QVariantMap entry = recordFor(records, it.key());
        EXPECT_EQ(entry.value(u"value"_s), it.value().first) << qPrintable(it.key() + u": "_s + entry.value(u"value"_s).toString());
        EXPECT_EQ(entry.value(u"displayValue"_s), QVariant(it.value().second)) << qPrintable(it.key() + u": "_s + entry.value(u"displayValue"_s).toString());
        // The four fields are key, displayKey, value and displayValue, the same shape as the
        // application record above. A key with no record fails here too, since recordFor then
        // gives a map of size 0.
        EXPECT_EQ(entry.size(), 4);
    }
}

// The online list mixes ranges and a single number: 0-3 is four, 6 is one and 8-9 is two, giving
// ncpu 7. The frequency 4800999 is divided by 1000 with the remainder dropped, giving 4800.0 and
// not 4800.999. Memory is 16303452 / 1024 = 15921.33984375, fraction kept. The newline after the
// product name must not reach the model.
const auto fullPC = [](FakeMachine &m) {
    m.write(u"sys/class/dmi/id/product_name"_s, "ThinkPad X1 Carbon Gen 9\n");
    m.write(u"sys/devices/system/cpu/online"_s, "0-3,6,8-9\n");
    m.write(u"sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"_s, "4800999\n");
    m.write(u"proc/meminfo"_s, "MemTotal:       16303452 kB\nMemFree:         1234 kB\n");
};
const auto boardWithoutFrequency = [](FakeMachine &m) {
    // The text has 30 characters, and the explicit length of 31 keeps the NUL after them, which a
    // plain C string constructor would cut off. The expected model has no NUL, so the reader has
    // to strip it.
    m.write(u"sys/firmware/devicetree/base/model"_s, QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    m.write(u"sys/devices/system/cpu/online"_s, "0-3\n");
    // 3884096 / 1024 = 3793.0625, the expected ramMB.
    m.write(u"proc/meminfo"_s, "MemTotal:        3884096 kB\n");
};
// With no files at all, the records that remain depend on the machine string alone; model, ncpu,
// cpuFreqMHz and ramMB must be left out rather than reported as empty or zero.
const auto bare = [](FakeMachine &) {};

// Display texts of fractional numbers have six decimals, so 15921.33984375 is shown as
// 15921.339844 while the value keeps every digit. An unrecognised machine such as riscv64 loses
// only its cputype record and still reports whether it is 64-bit.
INSTANTIATE_TEST_SUITE_P(Machines, SystemProfileTest,
    ::testing::Values(
        ProfileCase {"Intel64", u"x86_64"_s, fullPC, {u"platform"_s, u"cputype"_s, u"cpu64bit"_s, u"model"_s, u"ncpu"_s, u"cpuFreqMHz"_s, u"ramMB"_s},
            {{u"cputype"_s, {7, u"Intel"_s}}, {u"cpu64bit"_s, {true, u"Yes"_s}}, {u"model"_s, {u"ThinkPad X1 Carbon Gen 9"_s, u"ThinkPad X1 Carbon Gen 9"_s}},
                {u"ncpu"_s, {7, u"7"_s}}, {u"cpuFreqMHz"_s, {4800.0, u"4800.000000"_s}}, {u"ramMB"_s, {15921.33984375, u"15921.339844"_s}}}},
        ProfileCase {"Arm64BoardWithoutFrequency", u"aarch64"_s, boardWithoutFrequency,
            {u"platform"_s, u"cputype"_s, u"cpu64bit"_s, u"model"_s, u"ncpu"_s, u"ramMB"_s},
            {{u"cputype"_s, {16777228, u"ARM64"_s}}, {u"model"_s, {u"Raspberry Pi 4 Model B Rev 1.4"_s, u"Raspberry Pi 4 Model B Rev 1.4"_s}},
                {u"ramMB"_s, {3793.0625, u"3793.062500"_s}}}},
        ProfileCase {
            "Arm32", u"armv7l"_s, bare, {u"platform"_s, u"cputype"_s, u"cpu64bit"_s}, {{u"cputype"_s, {12, u"ARM"_s}}, {u"cpu64bit"_s, {false, u"No"_s}}}},
        ProfileCase {"Intel32", u"i686"_s, bare, {u"platform"_s, u"cputype"_s, u"cpu64bit"_s}, {{u"cputype"_s, {7, u"Intel"_s}}}},
        ProfileCase {"PowerPC", u"ppc64le"_s, bare, {u"platform"_s, u"cputype"_s, u"cpu64bit"_s}, {{u"cputype"_s, {18, u"PowerPC"_s}}}},
        ProfileCase {"OtherMachineHasNoType", u"riscv64"_s, bare, {u"platform"_s, u"cpu64bit"_s}, {{u"cpu64bit"_s, {true, u"Yes"_s}}}}),
    [](const ::testing::TestParamInfo<ProfileCase> &info) { return std::string(info.param.name); });

// The query text differs from the display text: true is 1 here but Yes on display, and 4800.0 is
// 4800 rather than 4800.000000.
TEST(SystemProfileQueryTest, NumbersAndBooleansHaveTheirPlainTextAndEveryPartIsOneQueryComponent)
{
    EXPECT_EQ(KTSystemProfile::queryText(true), u"1"_s);
    EXPECT_EQ(KTSystemProfile::queryText(false), u"0"_s);
    EXPECT_EQ(KTSystemProfile::queryText(4800.0), u"4800"_s);
    EXPECT_EQ(KTSystemProfile::queryText(15921.33984375), u"15921.33984375"_s);
    EXPECT_EQ(KTSystemProfile::queryText(16777228), u"16777228"_s);
    // The key holds the pair separator and the value holds =, +, a space, # and a non-ASCII
    // letter. Each must be percent-encoded, the space as %20 and é as its two UTF-8 bytes C3 A9,
    // so that only the separators between parts stay bare.
    const QVariantList records {QVariantMap {{u"key"_s, u"a&b"_s}, {u"value"_s, u"x=1+2 #é"_s}}, QVariantMap {{u"key"_s, u"ncpu"_s}, {u"value"_s, 8}}};
    EXPECT_EQ(KTSystemProfile::queryString(records), u"a%26b=x%3D1%2B2%20%23%C3%A9&ncpu=8"_s);
    EXPECT_EQ(KTSystemProfile::queryString({}), QString());
}

// ---- The check against the loopback server --------------------------------------------------------------

QByteArray feed(const QList<QByteArray> &items)
{
    // The fw prefix is bound on the root element because one test sends an fw:priority child; an
    // undeclared prefix would be a namespace error. Items are inserted unescaped, so callers must
    // pass well-formed XML.
    QByteArray body = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:fw=\"https://news.vantrel.example/ns\"><channel><title>News</title>";
    for (const QByteArray &item : items)
        body += "<item>" + item + "</item>";
    return body + "</channel></rss>";
}

// A null priority or guid leaves the element out altogether, whereas an empty but non-null one
// would write an empty element.
QByteArray item(const QByteArray &priority, const QByteArray &guid, const QByteArray &description)
{
    QByteArray text;
    if (!priority.isNull())
        text += "<priority>" + priority + "</priority>";
    if (!guid.isNull())
        text += "<guid>" + guid + "</guid>";
    // CDATA lets HTML markup through as text without escaping, provided the description does not
    // contain the closing sequence ]]> itself.
    return text + "<description><![CDATA[" + description + "]]></description>";
}

/** Records the news windows the presenter makes. */
class RecordingNewsWindows
{
public:
    // The factory is reached through a shared reference, so the previous one is saved before it is
    // replaced and the destructor puts it back. The replacement captures this object and must not
    // be called after it is gone.
    RecordingNewsWindows()
        : m_saved(KTWebWindowFactories::current().news)
    {
        KTWebWindowFactories::current().news = [this](const KTWebContent &content) {
            shown.append(content.html);
            // The presenter still gets a real controller object, which lets a test check that
            // newsWindowController is not null after something was shown.
            return std::make_unique<KTNullWebWindowController>(content);
        };
    }
    ~RecordingNewsWindows() { KTWebWindowFactories::current().news = m_saved; }
    QStringList shown;

private:
    std::function<std::unique_ptr<KTShellWindowController>(const KTWebContent &)> m_saved;
};

// The list of presented items lives in the standard user defaults, which outlast a single test. It
// is cleared before and after each one, so a guid recorded by one test cannot make another's item
// count as seen.
class NewsCheckTest : public ::testing::Test
{
protected:
    NewsCheckTest() { platform::UserDefaults::standard().removeObject(KTFeedNewsPresenter::previouslyPresentedNewsItemsKey()); }
    ~NewsCheckTest() override { platform::UserDefaults::standard().removeObject(KTFeedNewsPresenter::previouslyPresentedNewsItemsKey()); }

    // Returns null when the endpoint is refused, so the handler is set only on a presenter that
    // exists. The handler captures the fixture; the presenters are locals of the test bodies and
    // go before it does.
    std::shared_ptr<KTFeedNewsPresenter> presenter(const QUrl &base)
    {
        auto made = KTFeedNewsPresenter::make(base, KTPresentationContext());
        if (made)
            made->setFinishedHandler([this](KTNewsPresenter &) { ++finishes; });
        return made;
    }
    /** Checks and waits for the finished handler. */
    void check(KTFeedNewsPresenter &news)
    {
        // Comparing with the count taken beforehand, not with a fixed number, lets one test check
        // several times.
        const int before = finishes;
        news.checkForNews();
        EXPECT_TRUE(waitUntil([&] { return finishes > before; }));
    }
    static QString descriptionShown(const QString &page)
    {
        // The 6 is the length of the body tag, which is matched without attributes.
        const qsizetype start = page.indexOf(u"<body>"_s) + 6;
        return page.mid(start, page.indexOf(u"</body>"_s) - start);
    }

    LoopbackHTTPServer server;
    RecordingNewsWindows windows;
    int finishes = 0;
};

TEST_F(NewsCheckTest, TheServerReceivesTheProfileWithEveryValueIntact)
{
    server.setResponse("GET", "/news/check.php", ScriptedResponse::text(200, feed({}), "application/rss+xml"));
    auto news = presenter(server.url(u"/news/check.php"_s));
    ASSERT_TRUE(news);
    const QString awkward = u"Model & Co = 1+1 #2 Ünïcode"_s;
    // Must be set before the check, as the records go into the query of that request.
    news->setAppSpecificRecordsProvider([&] {
        return QVariantList {QVariantMap {{u"key"_s, u"a+b&c"_s}, {u"displayKey"_s, u"Awkward"_s}, {u"value"_s, awkward}, {u"displayValue"_s, awkward}}};
    });
    check(*news);
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray target = server.requests().first().target;
    EXPECT_EQ(server.requests().first().method, "GET");
    ASSERT_TRUE(target.startsWith("/news/check.php?"));
    QList<QPair<QString, QString>> pairs;
    // Splits on the raw separators before decoding. Decoding first would turn the encoded & in the
    // key into a false separator, and an = left bare in a value would give three parts instead of
    // two.
    for (const QByteArray &pair : target.mid(target.indexOf('?') + 1).split('&')) {
        const QList<QByteArray> parts = pair.split('=');
        ASSERT_EQ(parts.size(), 2) << pair.constData();
        pairs.append({QUrl::fromPercentEncoding(parts[0]), QUrl::fromPercentEncoding(parts[1])});
    }
    ASSERT_FALSE(pairs.isEmpty());
    EXPECT_TRUE(pairs.first().first == u"osVersion"_s || pairs.first().first == u"platform"_s) << qPrintable(pairs.first().first);
    EXPECT_EQ(pairs.last(), (QPair<QString, QString>(u"a+b&c"_s, awkward)));
    EXPECT_TRUE(pairs.contains(QPair<QString, QString>(u"platform"_s, u"Linux"_s)));
}

TEST_F(NewsCheckTest, UnseenHighPriorityItemsAreShownOneAtATimeAndSeenOrOtherItemsStayPending)
{
    platform::UserDefaults::standard().setValue(KTFeedNewsPresenter::previouslyPresentedNewsItemsKey(), QVariantList {u"seen-1"_s});
    // Each item tests one rule: a low priority, a guid already seen, a priority matched with its
    // exact case, a plain unseen item, and one with a prefixed priority, two descriptions and
    // escaped markup instead of CDATA.
    server.setResponse("GET", "/news/check.php",
        ScriptedResponse::text(200,
            feed({item("low", "low-1", "<p>Low</p>"), item("high", "seen-1", "<p>Seen</p>"), item("High", "capital-1", "<p>Capital</p>"),
                item("high", "new-1", "<p>First news</p>"),
                "<fw:priority>high</fw:priority><guid>new-2</guid><description>old</description><description>&lt;p&gt;Second news&lt;/p&gt;</description>"}),
            "application/rss+xml"));
    auto news = presenter(server.url(u"/news/check.php"_s));
    check(*news);
    // The check keeps all five items, whatever their priority or history; the choice is made only
    // when they are presented.
    ASSERT_EQ(news->pendingNewsItems().size(), 5);
    EXPECT_TRUE(news->hasPendingNews());

    // Each call shows at most one item and removes it from the pending list, so the count goes 5,
    // 4, 3. The third call finds nothing eligible and leaves low-1, seen-1 and capital-1 in place.
    news->presentPendingNews();
    ASSERT_EQ(windows.shown.size(), 1);
    EXPECT_EQ(descriptionShown(windows.shown.last()), u"<p>First news</p>"_s);
    EXPECT_EQ(news->pendingNewsItems().size(), 4);
    news->presentPendingNews();
    ASSERT_EQ(windows.shown.size(), 2);
    EXPECT_EQ(descriptionShown(windows.shown.last()), u"<p>Second news</p>"_s) << "the prefix is ignored and the later child counts";
    news->presentPendingNews();
    EXPECT_EQ(windows.shown.size(), 2) << "the seen, low and capitalised items are never shown";
    EXPECT_EQ(news->pendingNewsItems().size(), 3);
    // Newly shown guids are appended after the ones already stored, in the order they were shown.
    EXPECT_EQ(platform::UserDefaults::standard().arrayForKey(KTFeedNewsPresenter::previouslyPresentedNewsItemsKey()),
        (QVariantList {u"seen-1"_s, u"new-1"_s, u"new-2"_s}));
    EXPECT_NE(news->newsWindowController(), nullptr);
}

TEST_F(NewsCheckTest, AnItemWithoutGuidIsRecordedUnderAnEmptyTextSoTheNextOneCountsAsSeen)
{
    // Null guids leave the element out of both items. Showing the first stores an empty text,
    // which the second then matches, so the second call shows nothing.
    server.setResponse("GET", "/news/check.php",
        ScriptedResponse::text(200, feed({item("high", QByteArray(), "<p>One</p>"), item("high", QByteArray(), "<p>Two</p>")}), "application/rss+xml"));
    auto news = presenter(server.url(u"/news/check.php"_s));
    check(*news);
    news->presentPendingNews();
    news->presentPendingNews();
    ASSERT_EQ(windows.shown.size(), 1);
    EXPECT_EQ(descriptionShown(windows.shown.first()), u"<p>One</p>"_s);
    EXPECT_EQ(platform::UserDefaults::standard().arrayForKey(KTFeedNewsPresenter::previouslyPresentedNewsItemsKey()), QVariantList {QString()});
}

struct FailedAnswerCase
{
    const char *name;
    ScriptedResponse response;
};

// Combines the loopback fixture with a parameter, so the failure cases reuse the same server,
// recording windows and finish counter.
class NewsCheckFailureTest : public NewsCheckTest, public ::testing::WithParamInterface<FailedAnswerCase>
{
};

TEST_P(NewsCheckFailureTest, LeavesNothingPendingAndStillTellsTheOwner)
{
    server.setResponse("GET", "/news/check.php", GetParam().response);
    auto news = presenter(server.url(u"/news/check.php"_s));
    // Adding a null item must not make the presenter report pending news once the failed check is
    // over.
    news->addPendingNewsItem(nullptr);
    check(*news);
    // The helper waits for at least one finish; this also rules out a second one having arrived by
    // then.
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(news->hasPendingNews());
    news->presentPendingNews();
    EXPECT_TRUE(windows.shown.isEmpty());
}

// The padding alone is as long as the limit, so the surrounding markup takes the body over it. The
// feed is otherwise well formed and holds an unseen high item, which leaves length as the reason
// for nothing being pending.
QByteArray overLongFeed()
{
    QByteArray padding(KTFeedNewsPresenter::MaximumFeedBytes, 'x');
    return feed({item("high", "big-1", "<p>" + padding + "</p>")});
}

// The server error also carries a high item, so a presenter that ignored the status and parsed the
// body would fail the test.
INSTANTIATE_TEST_SUITE_P(Answers, NewsCheckFailureTest,
    ::testing::Values(FailedAnswerCase {"NotModified", ScriptedResponse::text(304)}, FailedAnswerCase {"NoContent", ScriptedResponse::text(204)},
        FailedAnswerCase {"ServerError", ScriptedResponse::text(500, feed({item("high", "e-1", "x")}))},
        FailedAnswerCase {"NotAFeed", ScriptedResponse::text(200, "{\"news\": [\"high\"]}", "application/json")},
        FailedAnswerCase {"OverLongBody", ScriptedResponse::text(200, overLongFeed(), "application/rss+xml")}),
    [](const ::testing::TestParamInfo<FailedAnswerCase> &info) { return std::string(info.param.name); });

TEST_F(NewsCheckTest, APresenterGoneBeforeTheAnswerIsNotTold)
{
    ScriptedResponse held = ScriptedResponse::text(200, feed({item("high", "late-1", "late")}), "application/rss+xml");
    held.holdBody = true;
    server.setResponse("GET", "/news/check.php", held);
    auto news = presenter(server.url(u"/news/check.php"_s));
    news->checkForNews();
    // Waiting until the server holds the answer makes sure the request is under way when the
    // presenter is dropped; resetting earlier would test a check that had not reached the server.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    news.reset();
    server.sendHeldBody(1 << 20);
    // The condition is never true, so this waits out its whole limit to give a late answer time to
    // arrive. Without it the count below would be 0 simply because nothing had been delivered yet.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(finishes, 0);
}

TEST_F(NewsCheckTest, OnlyHttpsOrLoopbackEndpointsAreAskedAndARedirectAwayFromHttpsFails)
{
    EXPECT_FALSE(presenter(QUrl(u"http://news.vantrel.example/news/check.php"_s)));
    EXPECT_FALSE(presenter(QUrl(u"ftp://news.vantrel.example/news/check.php"_s)));
    EXPECT_TRUE(presenter(QUrl(u"https://news.vantrel.example/news/check.php"_s)));
    // Plain http is accepted for a loopback host, here in its IPv6 form. These four lines only
    // make presenters and send no request.
    EXPECT_TRUE(presenter(QUrl(u"http://[::1]:8080/news/check.php"_s)));

    LoopbackHTTPServer secure(LoopbackHTTPServer::Security::TLS);
    // The plain server offers a valid high item, so following the redirect would show up twice: as
    // a request here and as pending news.
    server.setResponse("GET", "/news/check.php", ScriptedResponse::text(200, feed({item("high", "plain-1", "plain")}), "application/rss+xml"));
    secure.setResponse("GET", "/news/check.php", ScriptedResponse::redirect(302, server.url(u"/news/check.php"_s).toEncoded()));
    secure.setResponse("GET", "/news/secure.php", ScriptedResponse::text(200, feed({item("high", "tls-1", "secure")}), "application/rss+xml"));
    platform::URLSessionConfiguration configuration;
    // Makes the session accept the test server's certificate. Otherwise the TLS connection itself
    // would fail, and the redirect case would pass without a redirect ever being received.
    configuration.setAdditionalTrustedCertificatesForTesting({LoopbackHTTPServer::certificateAuthorityPEM()});
    const auto manager = std::make_shared<KTHTTPSessionManager>(configuration);

    auto redirected = presenter(secure.url(u"/news/check.php"_s));
    redirected->setHTTPSessionManager(manager);
    check(*redirected);
    EXPECT_TRUE(server.requests().isEmpty()) << "a redirect from https to plain http is never followed";
    EXPECT_FALSE(redirected->hasPendingNews()) << qPrintable(redirected->lastAnsweredURL().toString());

    // The control for the case above: same server, certificate and manager but no redirect, so the
    // earlier failure can be put down to the redirect.
    auto direct = presenter(secure.url(u"/news/secure.php"_s));
    direct->setHTTPSessionManager(manager);
    check(*direct);
    EXPECT_TRUE(direct->hasPendingNews()) << "the same server over https is asked";
}

TEST(NewsPageTest, TheDescriptionComesAfterAPolicyThatRunsNoScript)
{
    const QString page = KTFeedNewsPresenter::newsPageHTML(u"<script>alert(1)</script><p>News</p>"_s);
    const qsizetype policy = page.indexOf(u"Content-Security-Policy"_s);
    ASSERT_GE(policy, 0);
    // A policy given inside a page governs only what follows it, so it has to precede the
    // description. The comparison also shows that the description is inserted as markup: if it
    // were escaped, the script tag would not be found, the index would be -1 and this would fail.
    EXPECT_LT(policy, page.indexOf(u"<script>"_s));
    EXPECT_TRUE(page.contains(u"default-src 'none'"_s));
    // Without a script-src of its own, script falls back to default-src, which is 'none'. Adding a
    // script-src would override that fallback.
    EXPECT_FALSE(page.contains(u"script-src"_s));
}

} // namespace
