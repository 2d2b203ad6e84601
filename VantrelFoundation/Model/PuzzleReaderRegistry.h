#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CrosswordPuzzle;

/**
 * Where the puzzle model finds the readers of puzzle files.
 *
 * The model chooses a reader by type identifier or file extension but never links the readers itself:
 * the file-format library registers one entry per format at start-up (and tests register doubles).
 * An entry is either a maker, which builds a whole puzzle from bytes, or a filler, which writes bytes into
 * a puzzle the model made at size 1 × 1 with notifications switched off.
 *
 * Readers report failure by throwing (CrosswordPuzzleError with its reason, or platform::ErrorException); the
 * model passes their errors on unchanged. A filler may instead return false when the bytes are not its
 * format; the refusal then carries no reason. The registry is
 * safe to use from several threads; registering while another thread reads a puzzle is allowed.
 */
class VANTRELFOUNDATION_EXPORT PuzzleReaderRegistry
{
public:
    enum class Format {
        /** The native JSON document ("com.fenwary.vantrel.puzzle", extension "vantrel"). */
        vantrel,
        acrossLite,
        nytJSON,
        uclickXML,
    };

    using Maker = std::function<std::shared_ptr<CrosswordPuzzle>(const QByteArray &data)>;
    using Filler = std::function<bool(const QByteArray &data, CrosswordPuzzle &puzzle)>;
    using Recogniser = std::function<bool(const QByteArray &data)>;

    struct Entry
    {
        /** Type identifiers in order of preference; the first is the format's own identifier. */
        QStringList typeIdentifiers;
        /** Lower-case file extensions without the dot. */
        QStringList fileExtensions;
        /** A quick test that the bytes look like this format (for Across Lite and for native JSON). */
        Recogniser looksLikeFormat;
        /** Builds a puzzle from the bytes (native, NYT JSON, Uclick XML). */
        Maker makePuzzle;
        /** Fills a 1 × 1 puzzle from the bytes (Across Lite). */
        Filler fillPuzzle;
    };

    /** Registers (or replaces) the entry of a format. */
    static void registerFormat(Format format, Entry entry);
    /** Removes the entry of a format (for tests). */
    static void unregisterFormat(Format format);
    /** The registered entry of a format, or nothing. */
    static std::optional<Entry> entry(Format format);

    /** The first format whose identifiers contain `typeIdentifier` exactly (case-sensitive), else nothing. */
    static std::optional<Format> formatForTypeIdentifier(const QString &typeIdentifier);
    /** The first format whose extensions contain `pathExtension` lower-cased, else nothing. */
    static std::optional<Format> formatForPathExtension(const QString &pathExtension);
    /**
     * The format bytes are whatever their file is named: Across Lite, whose files begin with its magic, when its
     * registered quick test takes them; else nothing. Other formats are JSON or XML that only a name tells apart.
     */
    static std::optional<Format> formatForContents(const QByteArray &data);
    /** The first type identifier of a registered format, else nothing. */
    static std::optional<QString> preferredTypeIdentifier(Format format);

    /** The fixed identifiers the model itself recognises for the formats it names. */
    static const QString &nativeTypeIdentifier();
    static const QString &nytJSONTypeIdentifier();
    static const QString &uclickXMLTypeIdentifier();
    /** The second identifier under which Across Lite files are also accepted. */
    static const QString &alternateAcrossLiteTypeIdentifier();
};
