#include "KTXMLUtilities.h"

#include <KTWebClientCore/Logging.h>
#include <KTWebClientCore/XML/KTXMLConstants.h>

#include <KTFoundation/Encodings/KTDataUtilities.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include <QHash>

using namespace Qt::StringLiterals;

std::optional<QString> KTXMLUtilities::encodingStringFromData(const QByteArray &data)
{
    // The declaration opens the document, so the beginning of 8-bit data is enough to read it; decoding all of
    // a large file just to look at its first line would cost as much as parsing it. UTF-16 data (which starts
    // with its byte-order mark) is read whole, so that no character is cut in two.
    constexpr qsizetype headLength = 4096;
    const bool utf16 = data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
    const QByteArray head = utf16 || data.size() <= headLength ? data : data.first(headLength);
    const QString text = ktStringByTrimmingWhitespaceAndNewlines(ktReadableString(head));
    if (!text.startsWith(u"<?xml"_s)) {
        return std::nullopt;
    }
    const qsizetype declarationEnd = text.indexOf(u"?>"_s);
    const QStringView declaration = QStringView(text).first(declarationEnd < 0 ? text.size() : declarationEnd);
    const qsizetype attribute = declaration.indexOf(u"encoding=");
    if (attribute < 0) {
        return std::nullopt;
    }
    qsizetype i = attribute + qsizetype(std::char_traits<char16_t>::length(u"encoding="));
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (i < declaration.size() && declaration.at(i).isSpace()) {
        ++i;
    }
    const qsizetype quotesStart = i;
    while (i < declaration.size() && isQuote(declaration.at(i))) {
        ++i;
    }
    if (i == quotesStart) {
        return std::nullopt;
    }
    const qsizetype nameStart = i;
    while (i < declaration.size() && !isQuote(declaration.at(i))) {
        ++i;
    }
    if (i == declaration.size()) {
        return std::nullopt; // no closing quote
    }
    return declaration.sliced(nameStart, i - nameStart).toString();
}

platform::TextEncoding KTXMLUtilities::encodingFromEncodingString(const std::optional<QString> &name)
{
    using platform::TextEncoding;
    if (!name) {
        return TextEncoding::UTF8;
    }
    const QString lower = name->toLower();
    if (lower == u"utf-8"_s) {
        return TextEncoding::UTF8;
    }
    if (lower == u"iso-8859-1"_s) {
        return TextEncoding::ISOLatin1;
    }
    if (lower.contains(u"ascii"_s)) {
        return TextEncoding::ASCII;
    }
    if (lower.contains(u"utf-16"_s)) {
        return TextEncoding::UTF16;
    }
    if (lower.contains(u"1252"_s)) {
        return TextEncoding::WindowsCP1252;
    }
    static const std::array<std::pair<QString, QString>, 4> windowsPages {{
        {u"1251"_s, u"windows-1251"_s},
        {u"1253"_s, u"windows-1253"_s},
        {u"1254"_s, u"windows-1254"_s},
        {u"1250"_s, u"windows-1250"_s},
    }};
    for (const auto &[number, charset] : windowsPages) {
        if (lower.contains(number)) {
            if (const auto encoding = TextEncoding::fromIANAName(charset)) {
                return *encoding;
            }
        }
    }
    return TextEncoding::UTF8;
}

platform::TextEncoding KTXMLUtilities::encodingForData(const QByteArray &data)
{
    return encodingFromEncodingString(encodingStringFromData(data));
}

platform::Error KTXMLUtilities::errorWithLibXMLError(const xmlError *error)
{
    QVariantMap userInfo;
    if (error && error->message) {
        // libxml2 messages end with a line feed.
        userInfo.insert(platform::Error::LocalizedFailureReasonKey, QString::fromUtf8(error->message).trimmed());
    }
    return platform::Error(XMLParsingErrorDomainString, 0, userInfo);
}

QString KTXMLUtilities::temporaryTokenForEntity(const QString &entity)
{
    return u"/com.fenwary.postwick.xml-preserve-entities-%1/"_s.arg(ktBase64EncodedString(entity));
}

namespace
{

const std::array<QString, 5> &protectedEntities()
{
    static const std::array<QString, 5> entities {u"&amp;"_s, u"&lt;"_s, u"&gt;"_s, u"&apos;"_s, u"&quot;"_s};
    return entities;
}

/**
 * Tidy's memory for one repair. Tidy loses some of its nodes on certain malformed input (a second
 * XML declaration inside the text, for one); everything it still holds when the repair ends is freed
 * here.
 */
class TidyArena
{
public:
    TidyArena() = default;
    TidyArena(const TidyArena &) = delete;
    TidyArena &operator=(const TidyArena &) = delete;
    ~TidyArena()
    {
        for (void *block : m_blocks) {
            std::free(block);
        }
    }

    TidyAllocator *allocator() { return &m_allocator.base; }

private:
    struct Allocator
    {
        TidyAllocator base; // first, so Tidy's pointer is this one
        TidyArena *arena;
    };

    static TidyArena *arena(TidyAllocator *allocator) { return reinterpret_cast<Allocator *>(allocator)->arena; }
    static void *TIDY_CALL allocate(TidyAllocator *self, size_t size)
    {
        void *block = std::malloc(size);
        if (block) {
            arena(self)->m_blocks.insert(block);
        }
        return block;
    }
    static void *TIDY_CALL reallocate(TidyAllocator *self, void *block, size_t size)
    {
        // The old address is forgotten before realloc may free it. Should realloc fail, Tidy panics (and the
        // process ends) before the block is used again, so it needs no tracking then.
        if (block)
            arena(self)->m_blocks.erase(block);
        void *moved = std::realloc(block, size ? size : 1);
        if (moved)
            arena(self)->m_blocks.insert(moved);
        return moved;
    }
    static void TIDY_CALL release(TidyAllocator *self, void *block)
    {
        if (block) {
            arena(self)->m_blocks.erase(block);
            std::free(block);
        }
    }
    static void TIDY_CALL panic(TidyAllocator *, ctmbstr message)
    {
        // Tidy cannot go on without memory; its own allocator ends the process here too.
        qCCritical(lcKTWebClientCore, "Tidy: %s", message);
        std::abort();
    }

    static constexpr TidyAllocatorVtbl s_functions {&allocate, &reallocate, &release, &panic};
    Allocator m_allocator {{&s_functions}, this};
    std::unordered_set<void *> m_blocks;
};

struct TidyDocument
{
    explicit TidyDocument(TidyAllocator *allocator)
        : doc(tidyCreateWithAllocator(allocator))
    {
    }
    ~TidyDocument() { tidyRelease(doc); }
    TidyDoc doc;
};

struct TidyBuffers
{
    TidyBuffer output {};
    TidyBuffer errors {};
    explicit TidyBuffers(TidyAllocator *allocator)
    {
        tidyBufInitWithAllocator(&output, allocator);
        tidyBufInitWithAllocator(&errors, allocator);
    }
    ~TidyBuffers()
    {
        tidyBufFree(&output);
        tidyBufFree(&errors);
    }
};

QString bufferText(const TidyBuffer &buffer)
{
    return buffer.bp ? QString::fromUtf8(reinterpret_cast<const char *>(buffer.bp), qsizetype(buffer.size)) : QString();
}

// Tidy walks its tree recursively and overflows the stack on deeply nested input; libxml2 refuses
// documents nested deeper than 256 elements anyway, so a repair beyond this depth would be wasted.
constexpr int MaximumTidyDepth = 1000;

bool isNameCharacter(QChar c)
{
    return !c.isSpace() && c != u'>' && c != u'/' && c != u'<';
}

/**
 * The deepest element nesting of the markup as Tidy would build it, counted until it passes the limit. Tidy
 * nests every start tag in the open element; an end tag closes the innermost open element of its name and
 * everything opened inside it, and one that names no open element closes nothing. So unmatched end tags do
 * not lower the depth, however many there are.
 */
int approximateNestingDepth(QStringView text, int limit)
{
    std::vector<QStringView> open;
    // How many open elements have each name, so that an end tag naming none is recognised at once.
    QHash<QStringView, int> openByName;
    int deepest = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length && deepest <= limit; ++i) {
        if (text[i] != u'<' || i + 1 >= length) {
            continue;
        }
        const QChar next = text[i + 1];
        if (next == u'/') {
            qsizetype nameEnd = i + 2;
            while (nameEnd < length && isNameCharacter(text[nameEnd])) {
                ++nameEnd;
            }
            const QStringView name = text.sliced(i + 2, nameEnd - i - 2);
            const auto count = openByName.find(name);
            if (count != openByName.end() && *count > 0) {
                while (!open.empty()) {
                    const QStringView closed = open.back();
                    open.pop_back();
                    --openByName[closed];
                    if (closed == name) {
                        break;
                    }
                }
            }
            continue;
        }
        if (next == u'!' || next == u'?') {
            const QStringView end = text.sliced(i).startsWith(u"<!--") ? u"-->" : text.sliced(i).startsWith(u"<![CDATA[") ? u"]]>" : u">";
            const qsizetype close = text.indexOf(end, i + 2);
            if (close < 0) {
                break;
            }
            i = close;
            continue;
        }
        if (!next.isLetter() && next != u'_' && next != u':') {
            continue;
        }
        const qsizetype close = text.indexOf(u'>', i + 1);
        if (close < 0) {
            break;
        }
        if (text[close - 1] != u'/') {
            qsizetype nameEnd = i + 1;
            while (nameEnd < close && isNameCharacter(text[nameEnd])) {
                ++nameEnd;
            }
            const QStringView name = text.sliced(i + 1, nameEnd - i - 1);
            open.push_back(name);
            ++openByName[name];
            deepest = std::max(deepest, int(open.size()));
        }
        i = close;
    }
    return deepest;
}

} // namespace

std::optional<QString> KTXMLUtilities::tidyXMLStringFromString(const QString &text)
{
    if (approximateNestingDepth(text, MaximumTidyDepth) > MaximumTidyDepth) {
        qCDebug(lcKTWebClientCore, "Markup nested too deeply to repair.");
        return std::nullopt;
    }
    // Declared first, so it outlives the document and the buffers that allocate from it.
    TidyArena arena;
    TidyDocument tidy(arena.allocator());
    TidyBuffers buffers(arena.allocator());
    if (!tidy.doc) {
        return std::nullopt;
    }
    tidyOptSetBool(tidy.doc, TidyXmlOut, yes);
    tidyOptSetBool(tidy.doc, TidyXmlTags, yes);

    QString protectedText = text;
    for (const QString &entity : protectedEntities()) {
        protectedText.replace(entity, temporaryTokenForEntity(entity));
    }

    tidyOptSetInt(tidy.doc, TidyWrapLen, 0);
    tidySetCharEncoding(tidy.doc, "utf8");

    int status = tidySetErrorBuffer(tidy.doc, &buffers.errors);
    if (status >= 0) {
        status = tidyParseString(tidy.doc, protectedText.toUtf8().constData());
    }
    if (status >= 0) {
        status = tidyCleanAndRepair(tidy.doc);
    }
    if (status >= 0) {
        status = tidyRunDiagnostics(tidy.doc);
    }
    if (status > 0) {
        // Tidy's report is diagnostic only; the caller goes on with the repaired text or its next attempt.
        qCDebug(lcKTWebClientCore).noquote() << "Tidy XML:\n\n" << bufferText(buffers.errors);
        if (status > 1) {
            status = tidyOptSetBool(tidy.doc, TidyForceOutput, yes) ? status : -1;
        }
    }
    if (status >= 0) {
        status = tidySaveBuffer(tidy.doc, &buffers.output);
    }
    if (status < 0) {
        qCDebug(lcKTWebClientCore, "A severe error (%d) occurred in tidying the XML.", status);
        return std::nullopt;
    }

    QString repaired = bufferText(buffers.output);
    for (const QString &entity : protectedEntities()) {
        repaired.replace(temporaryTokenForEntity(entity), entity);
    }
    return repaired;
}
