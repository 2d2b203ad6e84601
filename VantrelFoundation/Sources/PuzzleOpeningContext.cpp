/*
 * Remembers, per source identifier, the date last opened and the newest publication date at that
 * moment, and derives from them the date to preselect. remember() changes the in-memory map and
 * then saves all of it as JSON; context() and preferredDate() read the same map, which store()
 * fills through decode() on first use. To choose a date, preferredDate() compares the remembered
 * newest date with the source's current one, then asks the archive for an unfinished puzzle. Dates
 * travel as plain seconds, so a calendar or zone attached to a date is not stored.
 */
#include "PuzzleOpeningContext.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/Json.h>

#include <cmath>

using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace
{

// Main-thread state: loaded once, written back whole.
std::optional<QMap<QString, PuzzleOpeningContext>> s_store;

QMap<QString, PuzzleOpeningContext> &store()
{
    if (!s_store) {
        // The empty map goes in first, so absent or undecodable data leaves an empty store, and
        // the user default is not read again on later calls.
        s_store.emplace();
        if (const auto data = platform::UserDefaults::standard().dataForKey(PuzzleOpeningContext::defaultsKey)) {
            if (auto decoded = PuzzleOpeningContext::decode(*data))
                s_store = std::move(*decoded);
        }
    }
    return *s_store;
}

Json encodeDate(const KTCalendarDate &date)
{
    Json json = Json::object();
    json["timeIntervalSinceReferenceDate"] = date.timeIntervalSinceReferenceDate();
    return json;
}

std::optional<KTCalendarDate> decodeDate(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto it = json.find("timeIntervalSinceReferenceDate");
    // The type is tested before get<double>(), which throws on a non-number. Whole numbers pass
    // too, since is_number() covers integers and floats.
    if (it == json.end() || !it->is_number())
        return std::nullopt;
    const double seconds = it->get<double>();
    if (!std::isfinite(seconds))
        return std::nullopt;
    return KTCalendarDate(seconds);
}

} // namespace

std::optional<QByteArray> PuzzleOpeningContext::encode(const QMap<QString, PuzzleOpeningContext> &contexts)
{
    Json json = Json::object();
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
        // JSON has no infinity or NaN, and decodeDate() would reject what is written in their
        // place. One such date fails the whole encoding, so remember() leaves the saved default as
        // it was while the map in memory keeps the entry.
        if (!std::isfinite(it->lastOpenedDate.timeIntervalSinceReferenceDate()))
            return std::nullopt;
        Json entry = Json::object();
        entry["lastOpenedDate"] = encodeDate(it->lastOpenedDate);
        if (it->latestAvailableDate)
            entry["latestAvailableDate"] = encodeDate(*it->latestAvailableDate);
        json[it.key().toStdString()] = entry;
    }
    return platform::serializeJson(json);
}

std::optional<QMap<QString, PuzzleOpeningContext>> PuzzleOpeningContext::decode(const QByteArray &data)
{
    // Decoding is all or nothing: one malformed entry discards the whole map, not just that
    // source.
    const std::optional<Json> json = platform::parseJson(data);
    if (!json || !json->is_object())
        return std::nullopt;
    QMap<QString, PuzzleOpeningContext> contexts;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (!it->is_object())
            return std::nullopt;
        const auto last = it->find("lastOpenedDate");
        if (last == it->end())
            return std::nullopt;
        const std::optional<KTCalendarDate> lastOpened = decodeDate(*last);
        if (!lastOpened)
            return std::nullopt;
        PuzzleOpeningContext context {*lastOpened, std::nullopt};
        // An absent or null latest date is valid and stays unset; one that is present but
        // malformed fails the decoding.
        if (const auto latest = it->find("latestAvailableDate"); latest != it->end() && !latest->is_null()) {
            context.latestAvailableDate = decodeDate(*latest);
            if (!context.latestAvailableDate)
                return std::nullopt;
        }
        contexts.insert(QString::fromStdString(it.key()), context);
    }
    return contexts;
}

void PuzzleOpeningContext::remember(const KTCalendarDate &date, const PuzzleSource &source)
{
    // An earlier entry for the same source is replaced. The newest date is taken now so that
    // preferredDate() can later tell whether anything was published since.
    store().insert(source.uniqueIdentifier(), PuzzleOpeningContext {date, source.dateForPuzzle(0)});
    if (const auto data = encode(store()))
        platform::UserDefaults::standard().setValue(defaultsKey, *data);
}

std::optional<PuzzleOpeningContext> PuzzleOpeningContext::context(const QString &sourceID)
{
    const auto &contexts = store();
    const auto it = contexts.constFind(sourceID);
    if (it == contexts.cend())
        return std::nullopt;
    return *it;
}

void PuzzleOpeningContext::resetForTesting()
{
    s_store.reset();
}

KTCalendarDate PuzzleOpeningContext::preferredDate(const std::shared_ptr<PuzzleSource> &source, PuzzleArchive *archive)
{
    const std::optional<KTCalendarDate> latest = source->dateForPuzzle(0);
    // Dereferences the archive without a test, so each caller checks it first. A missing start
    // falls back to the newest date.
    const auto unfinished = [&](const std::optional<KTCalendarDate> &from, const std::optional<KTCalendarDate> &to) {
        return archive->nextIncompleteDate(source, from ? from : latest, to);
    };
    if (const auto entry = context(source->uniqueIdentifier())) {
        // Needs both dates; if either is missing, the source counts as having nothing new.
        const bool newSince
            = entry->latestAvailableDate && latest && latest->timeIntervalSinceReferenceDate() > entry->latestAvailableDate->timeIntervalSinceReferenceDate();
        if (newSince) {
            // For a daily source with 10 May remembered as newest and 12 May newest now, `next` is
            // 11 May: the archive is asked from 12 May with 11 May as the bound, and only then
            // from the last opened date without a bound.
            const std::optional<KTCalendarDate> next = source->relativePuzzleDate(*entry->latestAvailableDate, 1);
            if (archive) {
                // Without a next date the first search is skipped, because an empty bound would
                // turn it into an unbounded one.
                if (next) {
                    if (const auto found = unfinished(latest, next))
                        return *found;
                }
                if (const auto found = unfinished(entry->lastOpenedDate, std::nullopt))
                    return *found;
            }
        } else if (archive) {
            if (const auto found = unfinished(entry->lastOpenedDate, std::nullopt))
                return *found;
        }
    } else if (archive) {
        if (const auto found = unfinished(latest, std::nullopt))
            return *found;
    }
    // Reached when nothing unfinished was found or there is no archive; a source with no
    // publication date gives a default-constructed date.
    return latest ? *latest : KTCalendarDate();
}
