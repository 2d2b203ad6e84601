#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

struct DateCorrectionResult;

/**
 * A publication day as month, day and year numbers, and the repair of native puzzle files whose name or
 * stored publication date disagrees with the day the puzzle was published.
 *
 * The operations keep no state and may run on any thread; writeCorrection() must not run on a file that
 * someone else writes at the same time.
 */
struct VANTRELFOUNDATION_EXPORT PuzzleDate
{
    qint64 month = 0;
    qint64 day = 0;
    qint64 year = 0;

    bool operator==(const PuzzleDate &) const = default;

    /** "3/7/2024". */
    QString description() const;

    /**
     * Works out from a native puzzle file's name and bytes the day the puzzle was published, and whether the
     * name and the stored publication date agree with it. Nothing when the bytes are no JSON object, when
     * no day can be worked out, or when there is nothing to correct. Never fails.
     */
    [[nodiscard]] static std::optional<DateCorrectionResult> correction(const QString &fileName, const QByteArray &data);

    /**
     * Rewrites the publication date stored in the native puzzle file at `path` to `date`, in the zone of the
     * date it stored (the system's zone when it stored none). The file is replaced atomically. False when
     * nothing was written: unreadable file, unreadable document, a day that is no calendar day, the date
     * already stored, or a failed write (which leaves the file as it was).
     */
    static bool writeCorrection(const PuzzleDate &date, const std::filesystem::path &path);
};

/** What PuzzleDate::correction() found for one file. */
struct DateCorrectionResult
{
    QString originalFilename;
    /** The name rewritten to carry the inferred date as "(M-D-YY)". */
    QString correctedFilename;
    /** The date the name carried, if any. */
    std::optional<PuzzleDate> filenameDate;
    PuzzleDate inferredDate;
    /** correctedFilename differs from originalFilename. */
    bool formatMismatch = false;
    /** The file stores a publication date and it differs from inferredDate. */
    bool publicationDateNeedsUpdate = false;

    bool operator==(const DateCorrectionResult &) const = default;
};
