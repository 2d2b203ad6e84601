#pragma once

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Errors/Error.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class PuzzleSource;

/**
 * Where the puzzle library keeps its files and how it names them.
 *
 * The library folder holds one folder per source, named by the source's name, with the source's puzzle
 * documents named "<source name> (<date>).vantrel" (the date in the source's publication zone) and the
 * folder's cache files. A source name becomes a path component only through safePathComponent(), and every
 * path built below the library folder is checked to stay inside it.
 *
 * Every function may run on any thread.
 */
class VANTRELFOUNDATION_EXPORT PuzzleLibraryLayout
{
public:
    PuzzleLibraryLayout() = delete;

    /** The date pattern of standard file names: month and day without leading zeros, a two-digit year. */
    static inline const QString standardDateFormat = QStringLiteral("M/d/yy");
    /** Followed by a source's unique identifier: the user default holding the first standard-name filing. */
    static inline const QString firstStandardFilenameDateKeyPrefix = QStringLiteral("firstStandardPuzzleFilenameDate-");
    /** A source folder's metadata file (its puzzle index and maintenance number). */
    static inline const QString metadataFileName = QStringLiteral("Metadata.json");
    /** The bare puzzle index earlier versions wrote. */
    static inline const QString legacyIndexFileName = QStringLiteral("Puzzles.json");
    /** A source folder's records of days without a puzzle. */
    static inline const QString missingPuzzlesFileName = QStringLiteral("MissingPuzzles.json");
    /** The sub-folder of retired Across Lite files. */
    static inline const QString archivedAcrossLiteFolderName = QStringLiteral("Archived Across Lite Puzzles");
    /** The start of the file names of the user's own puzzles. */
    static inline const QString userPuzzleFileNamePrefix = QStringLiteral("User Puzzle (Downloaded ");

    /** The library folder preferred when the user chose none: "$XDG_DATA_HOME/Vantrel/Puzzles". */
    static QUrl defaultLibraryFolder();
    /**
     * The locale whose date and time styles name files: the process's time locale (LC_ALL, else LC_TIME,
     * else LANG, as "de_DE.UTF-8" gives "de_DE"); empty, meaning ICU's default, when none is set or it is
     * "C" or "POSIX".
     */
    static QString userTimeLocale();
    /**
     * A source name as one path component. Every valid name is kept as it is; a name that would leave or
     * collapse the library folder changes, always the same way: "/" becomes "∕" (U+2215), a NUL character
     * U+FFFD, a name of dots only ("." or "..") gets each dot as "․" (U+2024), and the empty name becomes
     * "Untitled Source".
     */
    static QString safePathComponent(const QString &name);
    /** The extension of a format: "vantrel", "puz", "nytjson", "uclickxml", or "txt" for unknown. */
    static QString fileExtension(CrosswordFormat format);
    /**
     * The file name of a source's puzzle for `date` in `format`: the date formatted with `dateFormat` in the
     * source's publication zone and the user's locale, "/" replaced by "-". The user's own puzzles (the
     * unsorted pseudo-source) are named "User Puzzle (Downloaded <short date, medium time>).<extension>"
     * with "/" and ":" replaced by "-".
     */
    static QString puzzleFileName(const PuzzleSource &source, platform::Date date, CrosswordFormat format, const QString &dateFormat);
    /** puzzleFileName() for many dates of one source, the date formatter made once (making one is costly). */
    class VANTRELFOUNDATION_EXPORT FileNamer
    {
    public:
        FileNamer(const PuzzleSource &source, CrosswordFormat format, const QString &dateFormat);
        QString fileName(platform::Date date) const;

    private:
        platform::DateFormatter m_formatter;
        QString m_prefix;
        QString m_extension;
        bool m_userPuzzle = false;
    };
    /** Stores now as the source's first standard-name filing unless one is stored. */
    static void recordFirstStandardFilenameDate(const PuzzleSource &source);
    /** The user's short date pattern, or nothing when it is "M/d/yy" or absent. */
    static std::optional<QString> localShortDateFormat();
    /**
     * Whether a puzzle of `date` may have been named by the earlier locale-dependent rule: true unless the
     * source's first standard-name filing is recorded on a day before `date`'s.
     */
    static bool mayUseLocalDateFormat(platform::Date date, const PuzzleSource &source);

    /**
     * `folder` with `components` appended, or nothing when a component is empty, "." or "..", holds "/" or
     * a NUL character, or the result would otherwise not lie inside `folder`.
     */
    static std::optional<QUrl> urlInside(const QUrl &folder, const QStringList &components);
    /**
     * Replaces the library file at `url` atomically (a temporary beside it, then a rename) and gives the new
     * file the creation date of the one it replaces: the indexes take a file's creation date as its download
     * date. Returns the error when the bytes could not be written.
     */
    [[nodiscard]] static std::optional<platform::Error> writeLibraryFile(const QUrl &url, const QByteArray &bytes);
};
