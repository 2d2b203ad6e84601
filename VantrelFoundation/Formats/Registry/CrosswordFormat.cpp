/*
 * Maps identifiers, extensions, content types and URLs to a format case, and a case back to its
 * identifiers, extensions and content type. The switches in utis(), fileExtensions() and utType()
 * hold the table; the look-ups by identifier and extension search those lists, so a new case needs
 * an entry in each switch, in allCases(), in fromContentType() and in s_identifierOrder. A failed
 * look-up ends in unknown, which lets fromURL() and the two-argument fromUTI() try one source
 * after another.
 */
#include "CrosswordFormat.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace
{

// Search order for identifiers. The lists share no identifier at present, so the order would
// matter only if two formats came to list the same one.
constexpr CrosswordFormat::Case s_identifierOrder[]
    = {CrosswordFormat::vantrel, CrosswordFormat::acrossLite, CrosswordFormat::nytJSON, CrosswordFormat::uclickXML};

bool listsUTI(CrosswordFormat::Case format, const QString &uti)
{
    return CrosswordFormat(format).utis().contains(uti, Qt::CaseSensitive);
}

} // namespace

CrosswordFormat CrosswordFormat::fromUTI(const QString &uti)
{
    // "public.data" is never matched: unknown lists it only so that uti() has an answer.
    for (const Case format : s_identifierOrder) {
        if (listsUTI(format, uti))
            return format;
    }
    return unknown;
}

// Expects the extension without its dot: "PUZ" gives acrossLite, ".puz" gives unknown. Empty text
// is in no list and also gives unknown.
CrosswordFormat CrosswordFormat::fromPathExtension(const QString &pathExtension)
{
    const QString lowered = pathExtension.toLower();
    for (const CrosswordFormat &format : allCases()) {
        if (format.fileExtensions().contains(lowered, Qt::CaseSensitive))
            return format;
    }
    return unknown;
}

// A recognised identifier wins even when the extension disagrees. An unrecognised one does not end
// the search: "public.data" with "puz" still gives acrossLite.
CrosswordFormat CrosswordFormat::fromUTI(const std::optional<QString> &uti, const QString &pathExtension)
{
    if (uti) {
        const CrosswordFormat format = fromUTI(*uti);
        if (format != unknown)
            return format;
    }
    return fromPathExtension(pathExtension);
}

CrosswordFormat CrosswordFormat::fromContentType(const PuzzleContentType &contentType)
{
    if (contentType == PuzzleContentType::vantrelPuzzle())
        return vantrel;
    // Equality compares identifiers only, so both .puz types must be named. The way back is not
    // symmetric: the publisher's type maps to acrossLite, whose utType() is the application's own
    // type.
    if (contentType == PuzzleContentType::acrossLitePuzzle() || contentType == PuzzleContentType::fenwarysAcrossLite())
        return acrossLite;
    if (contentType == PuzzleContentType::nytJSON())
        return nytJSON;
    if (contentType == PuzzleContentType::uclickXML())
        return uclickXML;
    return unknown;
}

CrosswordFormat CrosswordFormat::fromURL(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (url.isLocalFile()) {
        // The desktop's content type of the file: only the MIME types the application registers count.
        const QMimeDatabase database;
        const QMimeType mimeType = database.mimeTypeForFile(path);
        if (mimeType.isValid()) {
            // A generic MIME type such as application/octet-stream yields nothing here, because
            // fromMimeType() searches the puzzle types only; the extension then decides.
            if (const std::optional<PuzzleContentType> type = PuzzleContentType::fromMimeType(mimeType.name())) {
                const CrosswordFormat format = fromContentType(*type);
                if (format != unknown)
                    return format;
            }
        }
    }
    // Only the text after the last dot counts: "monday.v2.puz" gives "puz". A name without a dot,
    // or ending in one, gives an empty extension and so unknown.
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return fromPathExtension(dot < 0 ? QString() : fileName.mid(dot + 1));
}

QString CrosswordFormat::uti() const
{
    // constFirst() needs a non-empty list; utis() keeps to that by returning at least one
    // identifier for every case, unknown included.
    return utis().constFirst();
}

QStringList CrosswordFormat::utis() const
{
    switch (m_case) {
    case vantrel:
        return {PuzzleContentType::vantrelPuzzle().identifier()};
    case acrossLite:
        // The order is significant: uti() and defaultUTI() return the first entry, the publisher's
        // "com.litsoft.puz".
        return {PuzzleContentType::acrossLitePuzzle().identifier(), PuzzleContentType::fenwarysAcrossLite().identifier()};
    case nytJSON:
        return {PuzzleContentType::nytJSON().identifier()};
    case uclickXML:
        return {PuzzleContentType::uclickXML().identifier()};
    case unknown:
        break;
    }
    return {PuzzleContentType::data().identifier()};
}

QStringList CrosswordFormat::fileExtensions() const
{
    switch (m_case) {
    case vantrel:
        return {u"vantrel"_s};
    case acrossLite:
        return {u"puz"_s};
    case nytJSON:
        return {u"nytjson"_s};
    case uclickXML:
        return {u"uclickxml"_s};
    case unknown:
        break;
    }
    return {};
}

const PuzzleContentType &CrosswordFormat::utType() const
{
    switch (m_case) {
    case vantrel:
        return PuzzleContentType::vantrelPuzzle();
    case acrossLite:
        // Differs from uti() on purpose of the table: uti() gives "com.litsoft.puz", while this
        // type's identifier is "com.fenwary.vantrel.acrosslite".
        return PuzzleContentType::fenwarysAcrossLite();
    case nytJSON:
        return PuzzleContentType::nytJSON();
    case uclickXML:
        return PuzzleContentType::uclickXML();
    case unknown:
        break;
    }
    return PuzzleContentType::data();
}

QString CrosswordFormat::defaultUTI()
{
    return CrosswordFormat(acrossLite).uti();
}

bool CrosswordFormat::isVantrelUTI(const QString &uti)
{
    return listsUTI(vantrel, uti);
}

bool CrosswordFormat::isAcrossLiteUTI(const QString &uti)
{
    return listsUTI(acrossLite, uti);
}

bool CrosswordFormat::isNYTJSONUTI(const QString &uti)
{
    return listsUTI(nytJSON, uti);
}

bool CrosswordFormat::isUclickUTI(const QString &uti)
{
    return listsUTI(uclickXML, uti);
}

QList<CrosswordFormat> CrosswordFormat::allCases()
{
    return {vantrel, acrossLite, nytJSON, uclickXML, unknown};
}

QList<PuzzleContentType> CrosswordFormat::readableUTTypes()
{
    QList<PuzzleContentType> types;
    // Needed because identifiers and extensions lead to the same types: "puz" resolves to the
    // publisher's type, which the identifier loop has already added. The finished list holds five
    // types.
    const auto appendOnce = [&types](const PuzzleContentType &type) {
        if (!types.contains(type))
            types.append(type);
    };
    for (const CrosswordFormat &format : allCases()) {
        // Without this test unknown would add the generic data type, since fromIdentifier() does
        // answer for "public.data".
        if (!format.isReadable())
            continue;
        for (const QString &uti : format.utis()) {
            if (const std::optional<PuzzleContentType> type = PuzzleContentType::fromIdentifier(uti))
                appendOnce(*type);
        }
        for (const QString &extension : format.fileExtensions()) {
            if (const std::optional<PuzzleContentType> type = PuzzleContentType::fromFileExtension(extension))
                appendOnce(*type);
        }
    }
    return types;
}
