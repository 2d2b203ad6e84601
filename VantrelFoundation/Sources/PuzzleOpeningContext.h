#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class PuzzleArchive;
class PuzzleSource;

/**
 * What the user last chose for a source in the welcome window (the date, and the source's latest
 * publication date at that moment), and the date to preselect when the user comes back.
 *
 * The store is main-thread state: one map from source identifier to context, loaded from the user default
 * "PuzzleOpeningContext" on first use and written back whole on every change. Its JSON form is a stored
 * format: {"<source id>": {"lastOpenedDate": {"timeIntervalSinceReferenceDate": s}, "latestAvailableDate": …}}.
 */
struct VANTRELFOUNDATION_EXPORT PuzzleOpeningContext
{
    static inline const QString defaultsKey = QStringLiteral("PuzzleOpeningContext");

    KTCalendarDate lastOpenedDate;
    std::optional<KTCalendarDate> latestAvailableDate;

    /** Records `date` for the source with its current latest publication date, and saves the store. */
    static void remember(const KTCalendarDate &date, const PuzzleSource &source);
    /** The date to preselect for the source: new unfinished puzzles first, then unfinished ones before, else the latest. */
    static KTCalendarDate preferredDate(const std::shared_ptr<PuzzleSource> &source, PuzzleArchive *archive);
    /** The stored context of a source, if any. */
    static std::optional<PuzzleOpeningContext> context(const QString &sourceID);
    /** Forgets the loaded store, so the next use reads the user default again (tests). */
    static void resetForTesting();

    /** The store's data; nothing when a date cannot be written. */
    static std::optional<QByteArray> encode(const QMap<QString, PuzzleOpeningContext> &store);
    /** The store read from data; nothing when the data is no such map. */
    static std::optional<QMap<QString, PuzzleOpeningContext>> decode(const QByteArray &data);
};
