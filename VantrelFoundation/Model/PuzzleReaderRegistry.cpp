/*
 * Keeps one process-wide table of puzzle file readers, keyed by format, and works out which format
 * a type identifier, a file extension or the bytes themselves point to. A format found this way
 * leads through entry() to the functions that do the reading, which the caller runs itself. Every
 * access to the table takes the same mutex, and entries leave it as copies, so the table is not
 * locked while a reader runs.
 */
#include "PuzzleReaderRegistry.h"

#include <map>
#include <mutex>

namespace
{

struct Registry
{
    std::mutex mutex;
    std::map<PuzzleReaderRegistry::Format, PuzzleReaderRegistry::Entry> entries;
};

Registry &registry()
{
    // Built on the first call, which C++ makes thread-safe, so a registration from another file's
    // static initialiser works whatever order those initialisers run in.
    static Registry instance;
    return instance;
}

// Look-ups walk the formats in this order, so the first match is the same whatever was registered first.
constexpr PuzzleReaderRegistry::Format s_formatOrder[] = {
    PuzzleReaderRegistry::Format::vantrel,
    PuzzleReaderRegistry::Format::acrossLite,
    PuzzleReaderRegistry::Format::nytJSON,
    PuzzleReaderRegistry::Format::uclickXML,
};

} // namespace

void PuzzleReaderRegistry::registerFormat(Format format, Entry entry)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.entries.insert_or_assign(format, std::move(entry));
}

void PuzzleReaderRegistry::unregisterFormat(Format format)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.entries.erase(format);
}

// Returns a copy, so the caller can go on using its functions after another thread replaces or
// removes the entry.
std::optional<PuzzleReaderRegistry::Entry> PuzzleReaderRegistry::entry(Format format)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(format);
    if (it == r.entries.end())
        return std::nullopt;
    return it->second;
}

std::optional<PuzzleReaderRegistry::Format> PuzzleReaderRegistry::formatForTypeIdentifier(const QString &typeIdentifier)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    for (const Format format : s_formatOrder) {
        const auto it = r.entries.find(format);
        // A format without an entry is skipped, and an identifier listed by two formats goes to
        // the one earlier in s_formatOrder.
        if (it != r.entries.end() && it->second.typeIdentifiers.contains(typeIdentifier, Qt::CaseSensitive))
            return format;
    }
    return std::nullopt;
}

std::optional<PuzzleReaderRegistry::Format> PuzzleReaderRegistry::formatForPathExtension(const QString &pathExtension)
{
    // Just the query is lowered: "VANTREL" finds an entry listing "vantrel", but an entry listing
    // "Vantrel" would match no query.
    const QString lowered = pathExtension.toLower();
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    for (const Format format : s_formatOrder) {
        const auto it = r.entries.find(format);
        if (it != r.entries.end() && it->second.fileExtensions.contains(lowered, Qt::CaseSensitive))
            return format;
    }
    return std::nullopt;
}

std::optional<PuzzleReaderRegistry::Format> PuzzleReaderRegistry::formatForContents(const QByteArray &data)
{
    // entry() takes and releases the lock itself. Holding it here as well would deadlock, since
    // std::mutex is not recursive, and testing with a copy leaves the recogniser free to call the
    // registry.
    const std::optional<Entry> acrossLite = entry(Format::acrossLite);
    // Calling an empty std::function throws, so an entry registered without a quick test counts as
    // no match.
    if (acrossLite && acrossLite->looksLikeFormat && acrossLite->looksLikeFormat(data))
        return Format::acrossLite;
    return std::nullopt;
}

std::optional<QString> PuzzleReaderRegistry::preferredTypeIdentifier(Format format)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(format);
    if (it == r.entries.end() || it->second.typeIdentifiers.isEmpty())
        return std::nullopt;
    return it->second.typeIdentifiers.constFirst();
}

const QString &PuzzleReaderRegistry::nativeTypeIdentifier()
{
    static const QString value = QStringLiteral("com.fenwary.vantrel.puzzle");
    return value;
}

const QString &PuzzleReaderRegistry::nytJSONTypeIdentifier()
{
    static const QString value = QStringLiteral("com.fenwary.vantrel.nytjson");
    return value;
}

const QString &PuzzleReaderRegistry::uclickXMLTypeIdentifier()
{
    static const QString value = QStringLiteral("com.fenwary.vantrel.uclickxml");
    return value;
}

const QString &PuzzleReaderRegistry::alternateAcrossLiteTypeIdentifier()
{
    static const QString value = QStringLiteral("com.fenwary.vantrel.acrosslite");
    return value;
}
