/*
 * Holds the table of content types, one function-local static per type, and searches it by
 * identifier, extension or MIME type. The three look-ups walk declaredTypes() from the front and
 * return a copy of the first match, so its order settles ties. The only ties are between the two
 * Across Lite types, which share extension and MIME type. The generic data type stays outside that
 * list and can be found by identifier alone.
 */
#include "PuzzleContentType.h"

using namespace Qt::StringLiterals;

PuzzleContentType::PuzzleContentType(QString identifier, QString mimeType, QStringList fileExtensions, QString description, Declaration declaration)
    : m_identifier(std::move(identifier))
    , m_mimeType(std::move(mimeType))
    , m_fileExtensions(std::move(fileExtensions))
    , m_description(std::move(description))
    , m_declaration(declaration)
{
}

// Function-local statics: created on first use, safely when several threads get there first together.

const PuzzleContentType &PuzzleContentType::vantrelPuzzle()
{
    static const PuzzleContentType type(
        u"com.fenwary.vantrel.puzzle"_s, u"application/x-vantrel-puzzle"_s, {u"vantrel"_s}, u"Vantrel Puzzle"_s, Declaration::exported);
    return type;
}

const PuzzleContentType &PuzzleContentType::acrossLitePuzzle()
{
    // The identifier the format's publisher declares for .puz files; the MIME type is the one desktops
    // commonly use for them, shared with our own Across Lite type.
    static const PuzzleContentType type(
        u"com.litsoft.puz"_s, u"application/x-across-lite-puzzle"_s, {u"puz"_s}, u"Across Lite Puzzle"_s, Declaration::imported);
    return type;
}

// Only identifier and declaration set this type apart from acrossLitePuzzle(). Look-ups by "puz"
// or by the shared MIME type return the publisher's type, so this one is reached by identifier or
// through this accessor.
const PuzzleContentType &PuzzleContentType::fenwarysAcrossLite()
{
    static const PuzzleContentType type(
        u"com.fenwary.vantrel.acrosslite"_s, u"application/x-across-lite-puzzle"_s, {u"puz"_s}, u"Across Lite Puzzle"_s, Declaration::exported);
    return type;
}

const PuzzleContentType &PuzzleContentType::nytJSON()
{
    static const PuzzleContentType type(
        u"com.fenwary.vantrel.nytjson"_s, u"application/x-vantrel-nytjson"_s, {u"nytjson"_s}, u"NYT JSON Puzzle"_s, Declaration::exported);
    return type;
}

const PuzzleContentType &PuzzleContentType::uclickXML()
{
    static const PuzzleContentType type(
        u"com.fenwary.vantrel.uclickxml"_s, u"application/x-vantrel-uclickxml"_s, {u"uclickxml"_s}, u"Uclick XML Puzzle"_s, Declaration::exported);
    return type;
}

const PuzzleContentType &PuzzleContentType::data()
{
    static const PuzzleContentType type(u"public.data"_s, u"application/octet-stream"_s, {}, u"Data"_s, Declaration::imported);
    return type;
}

// Keep acrossLitePuzzle() before fenwarysAcrossLite(): swapping them would change what
// fromFileExtension() and fromMimeType() return for .puz files. A type added to the table must be
// listed here to be found by the look-ups.
QList<PuzzleContentType> PuzzleContentType::declaredTypes()
{
    return {vantrelPuzzle(), acrossLitePuzzle(), fenwarysAcrossLite(), nytJSON(), uclickXML()};
}

std::optional<PuzzleContentType> PuzzleContentType::fromIdentifier(const QString &identifier)
{
    for (const PuzzleContentType &type : declaredTypes()) {
        if (type.identifier() == identifier)
            return type;
    }
    // Checked separately because declaredTypes() leaves the generic type out.
    if (identifier == data().identifier())
        return data();
    return std::nullopt;
}

std::optional<PuzzleContentType> PuzzleContentType::fromFileExtension(const QString &fileExtension)
{
    // The table holds lower-case extensions, so lowering the input makes the match independent of
    // case: "PUZ" finds "puz".
    const QString lowered = fileExtension.toLower();
    if (lowered.isEmpty())
        return std::nullopt;
    for (const PuzzleContentType &type : declaredTypes()) {
        if (type.fileExtensions().contains(lowered))
            return type;
    }
    return std::nullopt;
}

std::optional<PuzzleContentType> PuzzleContentType::fromMimeType(const QString &mimeType)
{
    for (const PuzzleContentType &type : declaredTypes()) {
        // Unlike extensions, MIME types are compared as given, so a spelling with capitals finds
        // nothing.
        if (type.mimeType() == mimeType)
            return type;
    }
    return std::nullopt;
}
