#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>
#include <QStringList>

#include <optional>

/**
 * A kind of file as the application declares it to the desktop: a reverse-domain type identifier, the
 * MIME type registered for it, its file extensions and a short description.
 *
 * The types the puzzle formats use are declared here once; a type is equal to another when their
 * identifiers are equal. "Known" types are those declared in this table (plus the generic data type):
 * the registry answers nothing for any other identifier, extension or MIME type.
 */
class VANTRELFOUNDATION_EXPORT PuzzleContentType
{
public:
    /** Whether the application owns the type (exported) or only reads another publisher's (imported). */
    enum class Declaration {
        exported,
        imported,
    };

    /** The native puzzle document ("com.fenwary.vantrel.puzzle", .vantrel). */
    static const PuzzleContentType &vantrelPuzzle();
    /** The Across Lite publisher's own type for .puz files. */
    static const PuzzleContentType &acrossLitePuzzle();
    /** The application's own exported type for .puz files ("com.fenwary.vantrel.acrosslite"). */
    static const PuzzleContentType &fenwarysAcrossLite();
    /** NYT JSON puzzle data ("com.fenwary.vantrel.nytjson", .nytjson). */
    static const PuzzleContentType &nytJSON();
    /** Uclick XML puzzle data ("com.fenwary.vantrel.uclickxml", .uclickxml). */
    static const PuzzleContentType &uclickXML();
    /** The generic data type ("public.data", application/octet-stream); conforms to nothing here. */
    static const PuzzleContentType &data();

    /** The five puzzle types, in declaration order (native, publisher's Across Lite, own Across Lite, NYT JSON, Uclick XML). */
    static QList<PuzzleContentType> declaredTypes();
    /** The declared type with exactly this identifier (the generic data type included). */
    [[nodiscard]] static std::optional<PuzzleContentType> fromIdentifier(const QString &identifier);
    /** The first declared puzzle type whose extensions hold `fileExtension` lower-cased. */
    [[nodiscard]] static std::optional<PuzzleContentType> fromFileExtension(const QString &fileExtension);
    /** The first declared puzzle type registered under this MIME type (exact comparison). */
    [[nodiscard]] static std::optional<PuzzleContentType> fromMimeType(const QString &mimeType);

    const QString &identifier() const { return m_identifier; }
    const QString &mimeType() const { return m_mimeType; }
    /** Lower-case extensions without the dot; the first is the preferred one. */
    const QStringList &fileExtensions() const { return m_fileExtensions; }
    /** English description for the desktop's file-type database. */
    const QString &description() const { return m_description; }
    Declaration declaration() const { return m_declaration; }

    bool operator==(const PuzzleContentType &other) const { return m_identifier == other.m_identifier; }

private:
    PuzzleContentType(QString identifier, QString mimeType, QStringList fileExtensions, QString description, Declaration declaration);

    QString m_identifier;
    QString m_mimeType;
    QStringList m_fileExtensions;
    QString m_description;
    Declaration m_declaration;
};
