#pragma once

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Sources/PuzzleOpeningContext.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <Platform/Core/Dates/TimeZone.h>

#include <QList>

#include <memory>
#include <optional>

/**
 * The calendar's questions for one source or a group's members, in member order: its time zone and range,
 * which sources publish on a day, which one to open for a picked day and which day to preselect.
 *
 * A value over the caller's own source objects: `Source` is PuzzleSource or a subclass. preferredDate()
 * reads the opening-context store and so runs on the main thread; the rest may run anywhere the archive may.
 */
template<typename Source = PuzzleSource>
struct PuzzleCalendarSources
{
    QList<std::shared_ptr<Source>> sources;

    PuzzleCalendarSources() = default;
    explicit PuzzleCalendarSources(QList<std::shared_ptr<Source>> list)
        : sources(std::move(list))
    {
    }
    explicit PuzzleCalendarSources(std::shared_ptr<Source> source)
        : sources {std::move(source)}
    {
    }

    platform::TimeZone publicationTimeZone() const { return sources.isEmpty() ? platform::TimeZone::systemDefault() : sources.first()->publicationTimeZone(); }

    std::optional<KTCalendarDate> earliestPuzzleDate() const { return extreme(&Source::earliestPuzzleDate, false); }
    std::optional<KTCalendarDate> latestPuzzleDate() const { return extreme(&Source::latestPuzzleDate, true); }

    QList<std::shared_ptr<Source>> sourcesExpectingPuzzle(const KTCalendarDate &date) const
    {
        QList<std::shared_ptr<Source>> expecting;
        for (const auto &source : sources) {
            if (source->expectsPuzzle(date))
                expecting.append(source);
        }
        return expecting;
    }

    bool expectsPuzzle(const KTCalendarDate &date) const { return !sourcesExpectingPuzzle(date).isEmpty(); }

    std::shared_ptr<Source> source(const KTCalendarDate &date, PuzzleArchive *archive) const
    {
        if (!archive) // nothing known of the library: only the publishing days decide
            return sourceOfDay(
                date, [](const std::shared_ptr<Source> &) { return std::optional<double>(); }, [](const std::shared_ptr<Source> &) { return false; });
        return sourceOfDay(
            date, [&](const std::shared_ptr<Source> &source) { return archive->completionProgress(source, date); },
            [&](const std::shared_ptr<Source> &source) { return archive->isKnownMissingPuzzle(*source, date); });
    }

    /**
     * source(date, archive) answered from facts already read: \a facts gives the archive's
     * PuzzleArchive::CalendarDayFacts of a source for `date` (a calendar reads them a span of days at a time).
     */
    template<typename Facts>
    std::shared_ptr<Source> sourceFromFacts(const KTCalendarDate &date, Facts &&facts) const
    {
        return sourceOfDay(
            date, [&](const std::shared_ptr<Source> &source) { return facts(source, date).completionProgress; },
            [&](const std::shared_ptr<Source> &source) { return facts(source, date).isKnownMissingPuzzle; });
    }

    KTCalendarDate preferredDate(PuzzleArchive *archive) const
    {
        std::optional<KTCalendarDate> preferred;
        for (const auto &source : sources) {
            const KTCalendarDate date = PuzzleOpeningContext::preferredDate(source, archive);
            if (!preferred || date.timeIntervalSinceReferenceDate() > preferred->timeIntervalSinceReferenceDate())
                preferred = date;
        }
        return preferred ? *preferred : KTCalendarDate();
    }

private:
    /** The source to open for `date`; `completionProgress` and `isKnownMissing` answer for a source of the day. */
    template<typename Progress, typename Missing>
    std::shared_ptr<Source> sourceOfDay(const KTCalendarDate &date, Progress &&completionProgress, Missing &&isKnownMissing) const
    {
        const QList<std::shared_ptr<Source>> expecting = sourcesExpectingPuzzle(date);
        if (expecting.isEmpty()) {
            for (const auto &source : sources) {
                if (completionProgress(source))
                    return source;
            }
            return sources.isEmpty() ? nullptr : sources.first();
        }
        if (expecting.size() > 1) {
            QList<std::shared_ptr<Source>> remaining;
            for (const auto &source : expecting) {
                if (!isKnownMissing(source))
                    remaining.append(source);
            }
            for (const auto &source : remaining) {
                const std::optional<double> progress = completionProgress(source);
                if (!progress || *progress < 1.0)
                    return source;
            }
            if (!remaining.isEmpty())
                return remaining.first();
        }
        return expecting.first();
    }

    std::optional<KTCalendarDate> extreme(std::optional<KTCalendarDate> (Source::*read)() const, bool latest) const
    {
        std::optional<KTCalendarDate> result;
        for (const auto &source : sources) {
            const std::optional<KTCalendarDate> date = ((*source).*read)();
            if (!date)
                continue;
            if (!result
                || (latest ? date->timeIntervalSinceReferenceDate() > result->timeIntervalSinceReferenceDate()
                           : date->timeIntervalSinceReferenceDate() < result->timeIntervalSinceReferenceDate()))
                result = date;
        }
        return result;
    }
};
