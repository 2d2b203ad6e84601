#include "PuzzleDate.h"

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Document/PuzzleDateInference.h>
#include <VantrelFoundation/Model/JsonCoding.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Files/AtomicFile.h>

#include <Platform/Core/Text/Regex.h>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QStringDecoder>

#include <limits>

using namespace Qt::StringLiterals;
using namespace PuzzleDateInference;
using Json = nlohmann::json;

namespace
{

/** Stored documents and the bytes inside them come from outside: parsed with the readers' size and depth bounds. */
Json parsedOrNull(QByteArrayView data)
{
    // Each failure ends as a null value, which callers recognize with is_object(). For imported
    // bytes this is an ordinary outcome: an Across Lite file is not JSON, and the null leads to
    // the binary reading.
    try {
        return ModelJson::parseOutsideJSONUnordered(data);
    } catch (...) {
        return Json();
    }
}

// Deeper JSON than this is no puzzle source; the searches stop there rather than exhaust the stack.
constexpr int MaximumSearchDepth = 64;

QString jsonText(const Json &value)
{
    const auto &text = value.get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Rejects dates that pass simple range checks but do not exist, such as 2/30/2024.
std::optional<PuzzleDate> validated(const PuzzleDate &date)
{
    return isCalendarDay(date.month, date.day, date.year) ? std::optional<PuzzleDate>(date) : std::nullopt;
}

// "2024-01-05" with a year after 1900.
std::optional<PuzzleDate> printDate(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // Empty pieces are skipped, so doubled or trailing hyphens do no harm. "2024-01-05" gives
    // 2024, 1 and 5, which are reordered below to month, day, year.
    const QStringList pieces = jsonText(value).split(u'-', Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    qint64 numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = pieces[i].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (numbers[0] <= 1900 || numbers[1] < 1 || numbers[1] > 12 || numbers[2] < 1 || numbers[2] > 31)
        return std::nullopt;
    return validated(PuzzleDate {numbers[1], numbers[2], numbers[0]});
}

// Depth first through an object, its nested objects and the objects inside its arrays.
template<typename Find>
auto searchObjects(const Json &value, Find &&find, int depth = 0) -> decltype(find(value))
{
    // The depth counts arrays as well as objects, and the value passed in is level 0, so level 64
    // is still searched and level 65 is not.
    if (depth > MaximumSearchDepth)
        return std::nullopt;
    if (value.is_object()) {
        // An object is tested before anything inside it, so an outer match wins over a nested one.
        // The search goes on past objects for which the finder returns nothing.
        if (auto found = find(value))
            return found;
    }
    if (value.is_object() || value.is_array()) {
        // This JSON type keeps members sorted by key, so which of several matches comes first does
        // not depend on their order in the file.
        for (const Json &member : value) {
            if (member.is_object() || member.is_array()) {
                if (auto found = searchObjects(member, find, depth + 1))
                    return found;
            }
        }
    }
    return std::nullopt;
}

// Finds a standalone year from 2000 to 2099 and takes the month and day from the hint, without
// which a year alone names no day. The result is checked again, as a February 29 from the hint
// need not exist in the year found.
std::optional<PuzzleDate> yearCompleted(const QString &text, const std::optional<PuzzleDate> &hint)
{
    static const auto expression = platform::Regex::make(u"\\b(20\\d{2})\\b"_s);
    if (!expression || !hint)
        return std::nullopt;
    const auto match = expression->firstMatch(text);
    if (!match)
        return std::nullopt;
    return validated(completed(PartialDate {std::nullopt, std::nullopt, match->captured(text, 1).toLongLong()}, *hint));
}

std::optional<PuzzleDate> dateInCopyright(const QString &copyright, const std::optional<PuzzleDate> &hint)
{
    // The bare year is tried only when no partial date was recognized. A partial date that cannot
    // be completed yields nothing and does not fall through to it.
    if (const auto partial = partialDate(copyright)) {
        if (partial->isComplete())
            return PuzzleDate {*partial->month, *partial->day, *partial->year};
        return hint ? validated(completed(*partial, *hint)) : std::nullopt;
    }
    return yearCompleted(copyright, hint);
}

// The copyright line of Across Lite bytes: the third string after the two grids.
std::optional<QString> acrossLiteCopyright(const QByteArray &bytes)
{
    // At least 52 bytes are needed for the header, which makes the reads at 44 and 45 valid.
    if (bytes.size() < 52 || !bytes.first(std::min<qsizetype>(20, bytes.size())).contains("ACROSS&DOWN"))
        return std::nullopt;
    // Read as unsigned bytes, because a plain char may be signed and would make a size above 127
    // negative.
    const qsizetype width = quint8(bytes[44]);
    const qsizetype height = quint8(bytes[45]);
    // The header is followed by two grids of one byte per square, solution and player state. A 15
    // by 15 puzzle has its strings from 52 + 450 = 502.
    const qsizetype start = 52 + 2 * width * height;
    if (start >= bytes.size())
        return std::nullopt;
    const QList<QByteArray> strings = bytes.sliced(start).split('\0');
    if (strings.size() < 3)
        return std::nullopt;
    const QByteArray &copyright = strings[2];
    // UTF-8 is tried first because it can fail, while Latin-1 accepts any byte and so can only be
    // the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(copyright);
    return utf8.hasError() ? QString::fromLatin1(copyright) : text;
}

// Accepts only the standard alphabet and padding; line breaks and an empty text are refused before
// any decoding.
bool isBase64Text(const std::string &text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '='))
            return false;
    }
    return true;
}

std::optional<PuzzleDate> dateOfImportedData(const Json &document, const std::optional<PuzzleDate> &hint)
{
    const auto member = document.find("originalData");
    if (member == document.end() || !member->is_string() || !isBase64Text(member->get_ref<const std::string &>()))
        return std::nullopt;
    const auto &base64 = member->get_ref<const std::string &>();
    // The raw view does not copy the text, which is held by the document and outlives the call.
    const auto decoded
        = QByteArray::fromBase64Encoding(QByteArray::fromRawData(base64.data(), qsizetype(base64.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    QString copyright;
    const Json imported = parsedOrNull(decoded.decoded);
    if (imported.is_object()) {
        const auto found = searchObjects(imported, [](const Json &object) -> std::optional<PuzzleDate> {
            for (const char *key : {"printDate", "print_date"}) {
                if (const auto it = object.find(key); it != object.end()) {
                    if (auto date = printDate(*it))
                        return date;
                }
            }
            return std::nullopt;
        });
        if (found)
            return found;
        const auto text = searchObjects(imported, [](const Json &object) -> std::optional<QString> {
            const auto it = object.find("copyright");
            if (it != object.end() && it->is_string() && !it->get_ref<const std::string &>().empty())
                return jsonText(*it);
            return std::nullopt;
        });
        if (!text)
            return std::nullopt;
        copyright = *text;
    } else {
        const auto text = acrossLiteCopyright(decoded.decoded);
        if (!text)
            return std::nullopt;
        copyright = *text;
    }
    return dateInCopyright(copyright, hint);
}

// Returns the numbers without checking that the day exists. The caller needs an impossible stored
// date too, to see that it differs from the inferred one and has to be replaced.
std::optional<PuzzleDate> storedPublicationDate(const Json &document)
{
    const auto member = document.find("publicationDate");
    if (member == document.end() || !member->is_object())
        return std::nullopt;
    const auto month = member->find("month"), day = member->find("dayOfMonth"), year = member->find("year");
    if (month == member->end() || day == member->end() || year == member->end() || !month->is_number_integer() || !day->is_number_integer()
        || !year->is_number_integer())
        return std::nullopt;
    // A number beyond 64 bits is no date.
    if ((month->is_number_unsigned() && month->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        || (day->is_number_unsigned() && day->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        || (year->is_number_unsigned() && year->get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
        return std::nullopt;
    return PuzzleDate {month->get<qint64>(), day->get<qint64>(), year->get<qint64>()};
}

QString textMember(const Json &document, const char *key)
{
    const auto member = document.find(key);
    return member != document.end() && member->is_string() ? jsonText(*member) : QString();
}

} // namespace

// Month, day and year without leading zeros, as in 1/5/2024.
QString PuzzleDate::description() const
{
    return QString::number(month) + u'/' + QString::number(day) + u'/' + QString::number(year);
}

std::optional<DateCorrectionResult> PuzzleDate::correction(const QString &fileName, const QByteArray &data)
{
    const Json document = parsedOrNull(data);
    if (!document.is_object())
        return std::nullopt;

    const auto fileDate = dateInFileName(fileName);
    const QString title = textMember(document, "title");
    const auto storedDate = storedPublicationDate(document);
    // A stored date that names no calendar day is what needs correcting, not a guide to the right day.
    const auto usableStoredDate = storedDate ? validated(*storedDate) : std::nullopt;
    const auto hint = fileDate ? fileDate : usableStoredDate;

    auto inferred = dateOfImportedData(document, hint);
    if (!inferred) {
        if (const auto partial = partialDate(title)) {
            if (partial->isComplete())
                inferred = PuzzleDate {*partial->month, *partial->day, *partial->year};
            else if (hint)
                inferred = validated(completed(*partial, *hint));
        }
    }
    if (!inferred) {
        const QString copyright = textMember(document, "copyright");
        if (const auto partial = partialDate(copyright)) {
            if (partial->isComplete())
                inferred = PuzzleDate {*partial->month, *partial->day, *partial->year};
            else if (!hint)
                return std::nullopt;
            else
                inferred = validated(completed(*partial, *hint));
        } else if (static const auto year = platform::Regex::make(u"\\b(20\\d{2})\\b"_s); year && year->firstMatch(copyright)) {
            if (!hint)
                return std::nullopt;
            inferred = yearCompleted(copyright, hint);
        }
    }
    // The order is the reverse of the hint's: with no evidence in the content, the stored date
    // counts for more than the name.
    if (!inferred)
        inferred = usableStoredDate ? usableStoredDate : fileDate;
    if (!inferred)
        return std::nullopt;

    // A document with no stored date is not flagged for an update, only one whose stored date
    // differs.
    const bool needsUpdate = storedDate && *storedDate != *inferred;
    const bool nameDateDiffers = !fileDate || *fileDate != *inferred;
    const QString corrected = correctedFileName(fileName, *inferred);
    // Nothing is reported only when name, stored date and inferred date agree. A name without a
    // date counts as differing, so a result can come back with both of its flags false.
    if (corrected == fileName && !needsUpdate && !nameDateDiffers)
        return std::nullopt;
    return DateCorrectionResult {fileName, corrected, fileDate, *inferred, corrected != fileName, needsUpdate};
}

// True means that the file was replaced. An unreadable file, an impossible day, a date already in
// place and a failed write all give false.
bool PuzzleDate::writeCorrection(const PuzzleDate &date, const std::filesystem::path &path)
{
    // A lenient calendar would roll a day that does not exist into another one.
    if (!isCalendarDay(date.month, date.day, date.year) || date.year < std::numeric_limits<int>::min() || date.year > std::numeric_limits<int>::max())
        return false;
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Closed before the replacement below, since some systems refuse to rename over an open file.
    file.close();

    std::shared_ptr<CrosswordPuzzle> puzzle;
    try {
        puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(data);
    } catch (...) {
        return false;
    }
    // Keeps the time zone of the existing date, so the new day is fixed in the same zone as
    // before; a document without a date takes the system's zone.
    const platform::TimeZone zone = puzzle->publicationDate() ? puzzle->publicationDate()->timeZone() : platform::TimeZone::systemDefault();
    platform::Calendar calendar(platform::Calendar::Identifier::Gregorian);
    calendar.setTimeZone(zone);
    platform::DateComponents components;
    components.year = int(date.year);
    components.month = int(date.month);
    components.day = int(date.day);
    const auto moment = calendar.dateFromComponents(components);
    if (!moment)
        return false;
    const KTGregorianDate newDate(*moment, zone);
    // An unchanged date leaves the file untouched. A puzzle without a publication date never
    // equals the new one and so goes on to be written.
    if (puzzle->publicationDate() == newDate)
        return false;
    puzzle->setPublicationDate(newDate);
    QByteArray bytes;
    try {
        bytes = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
    } catch (...) {
        return false;
    }
    // The archive repairs whole libraries with this: a file is either the old one or the new one, never half.
    return !platform::writeFileAtomically(path, bytes);
}
