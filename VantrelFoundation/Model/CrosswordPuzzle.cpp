#include "CrosswordPuzzle.h"

#include "CrosswordPuzzleError.h"
#include "CrosswordPuzzle_p.h"
#include "FileNameDate.h"
#include "PuzzleClue.h"
#include "PuzzleDataLimits.h"
#include "PuzzleNotifications.h"
#include "PuzzleReaderRegistry.h"
#include "SolvingStepDelegate.h"

#include <KTFoundation/Errors/KTDecodingError.h>
#include <KTFoundation/Files/KTFileOperations.h>
#include <KTFoundation/Strings/KTStringSearch.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace crosswordpuzzle
{

QString trimmed(const QString &text)
{
    // Most entries are short and already trimmed; only call the kit when an end needs trimming.
    // QChar::isSpace covers the same characters (the separators, tab, the line ends and U+0085).
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return text;
    return ktStringByTrimmingWhitespaceAndNewlines(text);
}

namespace
{
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
} // namespace

bool equalIgnoringCaseAndDiacritics(const QString &entry, const QString &answer)
{
    if (entry == answer)
        return true;
    // ASCII letters carry no diacritics and fold one to one, so a plain case-insensitive comparison is exact.
    if (isAscii(entry) && isAscii(answer))
        return entry.compare(answer, Qt::CaseInsensitive) == 0;
    return ktIsEqualToString(entry, answer, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive);
}

} // namespace crosswordpuzzle

namespace
{

QString localized(const QString &key)
{
    return platform::Bundle::forLibrary(u"VantrelFoundation"_s).localizedString(key);
}

[[noreturn]] void throwInvalidData(const QString &reason = QString())
{
    throw CrosswordPuzzleError::invalidData(reason);
}

// Sizes can come from files: refuse what the model cannot hold before anything is allocated for it. A width
// or height of 0 is a legal empty grid.
void checkSize(GridSize size)
{
    if (size.width < 0 || size.height < 0)
        throwInvalidData(QStringLiteral("the grid has a negative size"));
    if (size.width > 0 && size.height > 0 && !GridSize::isAcceptable(size.width, size.height))
        throwInvalidData(QStringLiteral("the grid is too large"));
}

std::shared_ptr<CrosswordPuzzle> makeWithRegisteredReader(PuzzleReaderRegistry::Format format, const QByteArray &data)
{
    const auto entry = PuzzleReaderRegistry::entry(format);
    if (!entry || !entry->makePuzzle)
        throwInvalidData(QStringLiteral("this kind of puzzle file cannot be read"));
    auto puzzle = entry->makePuzzle(data);
    if (!puzzle)
        throwInvalidData();
    return puzzle;
}

// The texts every new puzzle starts with, looked up once: every reader makes a puzzle, and the string
// table does not change while the process runs.
struct DefaultTexts
{
    QString author = localized(u"Me"_s);
    QString title = localized(u"Untitled Puzzle"_s);
    QString copyright = localized(u"All Rights Reserved"_s);
};

const DefaultTexts &defaultTexts()
{
    static const DefaultTexts texts;
    return texts;
}

} // namespace

SolvingStepDelegate::~SolvingStepDelegate() = default;

CrosswordPuzzle::CrosswordPuzzle(GridSize size)
    : m_gridSize((checkSize(size), size))
    , m_author(defaultTexts().author)
    , m_title(defaultTexts().title)
    , m_copyright(defaultTexts().copyright)
{
    // What setAllSquaresToWhite() leaves, made in one pass: every reader makes a new puzzle. Empty squares are
    // made as a block, then given their two bytes; no square has a real answer list, so the count stays 0.
    m_squares.resize(size_t(size.width > 0 && size.height > 0 ? size.width * size.height : 0));
    for (Square &square : m_squares) {
        square.attributes = PuzzleCellAttributes::white;
        square.present = Square::HasAttributes | Square::HasEntry | Square::HasAnswers;
    }
    m_notificationsEnabled = true;
}

CrosswordPuzzle::CrosswordPuzzle()
    : CrosswordPuzzle(GridSize {15, 15})
{
}

CrosswordPuzzle::~CrosswordPuzzle() = default;

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::make(GridSize size)
{
    return std::make_shared<CrosswordPuzzle>(size);
}

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::fromData(const QByteArray &data, const QString &utiType)
{
    using Format = PuzzleReaderRegistry::Format;
    if (utiType == PuzzleReaderRegistry::nativeTypeIdentifier())
        return makeWithRegisteredReader(Format::vantrel, data);
    if (utiType == PuzzleReaderRegistry::nytJSONTypeIdentifier())
        return makeWithRegisteredReader(Format::nytJSON, data);

    const auto acrossLite = PuzzleReaderRegistry::entry(Format::acrossLite);
    const bool isAcrossLiteIdentifier = utiType == PuzzleReaderRegistry::alternateAcrossLiteTypeIdentifier()
        || (acrossLite && !acrossLite->typeIdentifiers.isEmpty() && acrossLite->typeIdentifiers.constFirst() == utiType);
    if (isAcrossLiteIdentifier) {
        // Native documents have been saved under the Across Lite identifiers; their bytes tell them apart.
        const auto native = PuzzleReaderRegistry::entry(Format::vantrel);
        if (native && native->looksLikeFormat && native->looksLikeFormat(data))
            return makeWithRegisteredReader(Format::vantrel, data);
        return fromAcrossLiteData(data);
    }

    if (utiType == PuzzleReaderRegistry::uclickXMLTypeIdentifier())
        return makeWithRegisteredReader(Format::uclickXML, data);
    throwInvalidData(QStringLiteral("this kind of puzzle file cannot be read"));
}

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::fromData(const QByteArray &data, const QString &utiType, platform::Error *error) noexcept
{
    return CrosswordPuzzleError::nullOnError([&] { return fromData(data, utiType); }, error);
}

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::fromAcrossLiteData(const QByteArray &data)
{
    const auto entry = PuzzleReaderRegistry::entry(PuzzleReaderRegistry::Format::acrossLite);
    if (!entry || !entry->fillPuzzle)
        throwInvalidData(QStringLiteral("this kind of puzzle file cannot be read"));
    if (entry->looksLikeFormat && !entry->looksLikeFormat(data))
        throwInvalidData(QStringLiteral("not an Across Lite file"));
    auto puzzle = make(GridSize {1, 1});
    const bool wasEnabled = puzzle->notificationsEnabled();
    puzzle->setNotificationsEnabled(false);
    if (!entry->fillPuzzle(data, *puzzle))
        throwInvalidData();
    puzzle->setNotificationsEnabled(wasEnabled);
    return puzzle;
}

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::fromAcrossLiteData(const QByteArray &data, platform::Error *error) noexcept
{
    return CrosswordPuzzleError::nullOnError([&] { return fromAcrossLiteData(data); }, error);
}

namespace
{

// Reads at most `limit` bytes of a local file and one more (so that a reader can tell a file past its limit), or
// throws with the reason: a device or a FIFO behind a puzzle's name would be read without end.
QByteArray readLocalFile(const QUrl &url, qsizetype limit, bool checkSize)
{
    if (!url.isLocalFile())
        throwInvalidData(QStringLiteral("the file cannot be read"));
    auto read = ktReadRegularFile(url.toLocalFile(), limit, [checkSize](qint64 size) {
        if (checkSize)
            PuzzleDataLimits::checkDataSize(qsizetype(std::min<qint64>(size, std::numeric_limits<qsizetype>::max())));
        return true;
    });
    if (const auto *failure = std::get_if<KTRegularFileFailure>(&read))
        throwInvalidData(
            *failure == KTRegularFileFailure::notRegularFile ? QStringLiteral("it is not a regular file") : QStringLiteral("the file cannot be read"));
    return std::get<QByteArray>(std::move(read));
}

std::optional<PuzzleReaderRegistry::Format> formatOfNameOrContents(const QString &fileName, const QByteArray &data)
{
    if (const auto byName = PuzzleReaderRegistry::formatForPathExtension(QFileInfo(fileName).suffix()))
        return byName;
    return PuzzleReaderRegistry::formatForContents(data);
}

} // namespace

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::fromLocalURL(const QUrl &url, const std::optional<platform::TimeZone> &publicationTimeZone)
{
    const QByteArray data = readLocalFile(url, PuzzleDataLimits::MaximumDataSize, true);
    PuzzleDataLimits::checkDataSize(data.size());
    return fromLocalURL(url, data, publicationTimeZone);
}

std::optional<PuzzleReaderRegistry::Format> CrosswordPuzzle::formatOfLocalFile(const QUrl &url)
{
    if (const auto byName = PuzzleReaderRegistry::formatForPathExtension(QFileInfo(url.fileName()).suffix()))
        return byName;
    try {
        // The magic sits at the start, after at most a publisher's short preamble.
        constexpr qsizetype HeadSize = 4096;
        QByteArray head = readLocalFile(url, HeadSize, false);
        head.truncate(HeadSize);
        return PuzzleReaderRegistry::formatForContents(head);
    } catch (...) {
        return std::nullopt;
    }
}

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::fromLocalURL(
    const QUrl &url, const QByteArray &data, const std::optional<platform::TimeZone> &publicationTimeZone)
{
    // Files carry no type identifiers here, so the extension names the format; a name that names none (an Across
    // Lite file saved without its extension, which the desktop knows by its magic) leaves it to the bytes.
    const QString fileName = url.fileName();
    const auto format = formatOfNameOrContents(fileName, data);
    if (!format)
        throwInvalidData(QStringLiteral("the file name does not say which kind of puzzle it holds"));
    if (data.isEmpty())
        throwInvalidData(QStringLiteral("the file is empty"));
    const auto uti = PuzzleReaderRegistry::preferredTypeIdentifier(*format);
    if (!uti)
        throwInvalidData();

    auto puzzle = fromData(data, *uti);
    puzzle->setLocalPuzzleURL(url);
    if (!puzzle->publicationDate())
        puzzle->setPublicationDate(publicationDateFromFileName(fileName, publicationTimeZone));
    return puzzle;
}

std::optional<KTGregorianDate> CrosswordPuzzle::publicationDateFromFileName(
    const QString &fileName, const std::optional<platform::TimeZone> &publicationTimeZone)
{
    // The greedy start makes this the last parenthesised run of digits and hyphens.
    const auto captured = ktStringByMatchingRegularExpression(fileName, u".*\\(([0-9-]+)\\)"_s, 1);
    if (!captured)
        return std::nullopt;
    // The library writes these names month-day-year (or year-month-day) whatever the user's locale, so
    // they are read with that fixed order rather than the locale's short date style, which would take
    // "(1-5-24)" for the first of May in much of the world.
    const auto day = FileNameDate::dateInFileName(u"(" + *captured + u")");
    if (!day)
        return std::nullopt;

    const platform::TimeZone zone = publicationTimeZone
        ? *publicationTimeZone
        : platform::TimeZone::fromIdentifier(u"America/New_York"_s).value_or(platform::TimeZone::fromSecondsFromGMT(-18000));
    return KTGregorianDate(day->day, day->month, day->year, zone);
}

std::shared_ptr<CrosswordPuzzle> CrosswordPuzzle::reimportedPuzzle() const
{
    if (!m_reimportedPuzzle) {
        std::shared_ptr<CrosswordPuzzle> rebuilt;
        if (m_importedPuzzleData && m_importedPuzzleUTI) {
            try {
                rebuilt = fromData(*m_importedPuzzleData, *m_importedPuzzleUTI);
            } catch (...) {
                rebuilt = nullptr;
            }
        }
        m_reimportedPuzzle = rebuilt;
    }
    return *m_reimportedPuzzle;
}

void CrosswordPuzzle::setGridSize(GridSize size)
{
    checkSize(size);
    if (size != m_gridSize)
        relayoutSquares(size);
}

void CrosswordPuzzle::setPublicationDate(std::optional<KTGregorianDate> date)
{
    m_publicationDate = std::move(date);
}

void CrosswordPuzzle::setIsScrambled(bool scrambled)
{
    setSolutionState(scrambled ? SolutionState::scrambled : SolutionState::available);
}

void CrosswordPuzzle::setSolutionState(SolutionState state)
{
    m_solutionState = state;
    forgetCompleteness();
}

void CrosswordPuzzle::post(const QString &name) const
{
    platform::NotificationCenter::defaultCenter().post(name, static_cast<const void *>(this));
}

void CrosswordPuzzle::postIfEnabled(const QString &name) const
{
    if (m_notificationsEnabled)
        post(name);
}

void CrosswordPuzzle::sendNotificationForPuzzleStatusChanged() const
{
    postIfEnabled(PuzzleNotification::puzzleStatusChanged());
}

void CrosswordPuzzle::sendNotificationForPuzzleContentChanged() const
{
    postIfEnabled(PuzzleNotification::puzzleContentChanged());
}
