// The aggregator's download road: one chain of downloader attempts per request, filing what arrives, and the
// one place where a chain that ends without a puzzle is reported.

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <KTFoundation/Authentication/KTAuthentication.h>
#include <KTFoundation/Dates/KTGregorianDate.h>
#include <KTUIKit/Alerts/KTDefaultAlerts.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

// Requests enter through downloadPuzzle, which marks the source as busy and prefers a filed puzzle
// to a download. startDownload queues an attempt, and its notices come back through
// puzzleDownloaderDidChangeState, which files the puzzle, hands the chain to a new attempt through
// continueChain, or reports the failure. The busy mark lasts for the chain and ends in
// releaseSource, while the active list, credentials and cancel marks belong to one attempt and go
// in cleanUp. These containers have no lock, so the work stays on the main thread.
Q_LOGGING_CATEGORY(lcPuzzleDownloads, "vantrel.ui.downloads")

namespace
{

/** A lost connection is retried while a chain has failed at most this often (so ten retries at most). */
constexpr qint64 MaximumFailuresBeforeLostConnectionRetry = 9;
/** An older puzzle is tried while a chain has failed at most this often. */
constexpr qint64 MaximumFailuresBeforeFallBack = 29;
/** How many publication days before the newest one it could not get a chain may go back. */
constexpr qint64 BackLimitDelta = -5;
/** A run of this many days known to be missing means the source keeps no older puzzles. */
constexpr int MissingRunOfNoOlderPuzzles = 5;
constexpr long NetworkConnectionLostCode = -1005;
constexpr qint64 NotFoundStatus = 404;

/** `format` with each "%@" replaced by the next of `values`, in order (inserted text is not searched again). */
QString withPlaceholdersFilled(const QString &format, const QStringList &values)
{
    // For "%@ for %@" with the values A and B, the first pass appends A and moves `from` to 2; the
    // second finds the placeholder at 7, appends " for " and B, and moves `from` to 9, where the
    // tail is empty. Placeholders beyond the last value stay in the text, and surplus values are
    // dropped.
    QString result;
    qsizetype next = 0;
    qsizetype from = 0;
    for (qsizetype at = format.indexOf(u"%@"_s); at >= 0 && next < values.size(); at = format.indexOf(u"%@"_s, from)) {
        result += format.mid(from, at - from) + values.at(next++);
        from = at + 2;
    }
    return result + format.mid(from);
}

// Removes every element equal to `value` and keeps the order of the rest; a value that is not held
// changes nothing. `value` must not refer to an element of `container`, because the elements are
// moved while it is still being compared.
template<typename Container, typename Value>
void eraseDownloadValue(Container &container, const Value &value)
{
    container.erase(std::remove(container.begin(), container.end(), value), container.end());
}

template<typename Container, typename Value>
bool holdsDownloadValue(const Container &container, const Value &value)
{
    return std::find(container.begin(), container.end(), value) != container.end();
}

/**
 * The downloaders whose ending is being handled now. Reporting an ending runs an alert's modal loop, in which a
 * second notice of the same ending can arrive before the downloader is cleaned up: it must not be reported twice.
 */
std::vector<const PuzzleDownloader *> &endingsBeingHandled()
{
    // One list serves every aggregator in the process. Its entries are addresses used for
    // comparison and do not keep a downloader alive.
    static std::vector<const PuzzleDownloader *> downloaders;
    return downloaders;
}

// Null when the source is not a PuzzleSourceUI; the retry and fall-back steps then decline, and
// the failure is reported instead.
std::shared_ptr<PuzzleSourceUI> downloaderSource(const PuzzleDownloader &downloader)
{
    return std::dynamic_pointer_cast<PuzzleSourceUI>(downloader.puzzleSource());
}

} // namespace

void PuzzleAggregator::downloadPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date)
{
    downloadPuzzle(source, date, std::nullopt, std::nullopt);
}

// A call off the main thread, a null source or a source that is not a web source ends here with no
// report. Without a date the newest day neither filed nor known to be missing is sought by index;
// with one, the date is first turned into a publication day of the source.
void PuzzleAggregator::downloadPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date,
    const std::optional<QString> &username, const std::optional<QString> &password)
{
    if (!platform::checkMainThread("PuzzleAggregator::downloadPuzzle") || !source || !source->isWebPuzzleSource())
        return;
    if (isDownloading(*source)) {
        // Told to the delegate only: the running chain goes on and keeps the source.
        reportFailure(makeAttempt(source, 0, date), PuzzleAggregatorErrorAlreadyDownloading, false);
        return;
    }
    // This mark outlives the single attempt: cleanUp leaves it alone and releaseSource takes it
    // away. A path that ends a chain without reaching releaseSource would make isDownloading
    // refuse the source from then on.
    m_sourcesBeingDownloaded.push_back(source);

    qint64 index = 0;
    std::optional<KTCalendarDate> target;
    if (!date) {
        index = indexWalk(*source, 0);
    } else if (const auto publicationDay = source->relativePuzzleDate(*date, 0)) {
        // A filed puzzle ends the request here, and openArchivedPuzzle has by then released the
        // source. If the file cannot be read it returns false, and the day is downloaded again.
        if (const auto url = archivedPuzzleURL(*source, *publicationDay); url && openArchivedPuzzle(*url, source, *publicationDay, std::nullopt))
            return;
        target = publicationDay;
    }
    const Downloader downloader = makeAttempt(source, index, target);
    // A day asked for by date is requested even when it is recorded as missing. The flag then
    // keeps a failure from falling back to an older day and selects the alert text that says the
    // download was tried again.
    if (target)
        downloader->setRetryingMissingPuzzle(isKnownMissing(*source, *target));
    // goesOn looks the attempt up in this list when its turn comes and drops it silently if it is
    // not there.
    m_activePuzzleDownloaders.push_back(downloader);
    // Kept under the attempt's address, where authenticationCredentialNeeded looks for it;
    // activate copies the entry to the next attempt of the chain.
    if (username || password)
        m_downloaderCredentials[downloader.get()] = Credentials {username, password};
    startDownload(downloader);
}

bool PuzzleAggregator::isDownloading(const PuzzleSource &source) const
{
    // Sources are compared by identity, so two objects that describe the same source count as
    // different ones.
    return std::any_of(m_sourcesBeingDownloaded.begin(), m_sourcesBeingDownloaded.end(), [&](const auto &member) { return member.get() == &source; });
}

void PuzzleAggregator::cancelDownloads(const PuzzleSource &source)
{
    if (!platform::checkMainThread("PuzzleAggregator::cancelDownloads"))
        return;
    // The loop runs over a copy, so an attempt that is cleaned up during the loop cannot
    // invalidate its iterators. The copy also keeps the downloaders alive until the loop ends.
    const std::vector<Downloader> active = m_activePuzzleDownloaders;
    for (const Downloader &downloader : active) {
        if (downloader->puzzleSource().get() != &source)
            continue;
        // Remembered, so whatever the exchange under way still announces ends the chain as cancelled and
        // starts nothing more (a walk back through days without a puzzle would otherwise go on).
        if (!holdsDownloadValue(m_cancelledDownloaders, downloader.get()))
            m_cancelledDownloaders.push_back(downloader.get());
        // The mark is set before this call, so a notice sent from within cancel() is already read
        // as a cancellation.
        downloader->cancel();
    }
}

PuzzleAggregator::Downloader PuzzleAggregator::makeAttempt(
    const std::shared_ptr<PuzzleSourceUI> &source, qint64 index, const std::optional<KTCalendarDate> &date)
{
    return PuzzleDownloader::make(source, index, date);
}

// Runs while the failed attempt `from` is still registered, since its credentials are copied here
// and cleanUp erases them afterwards. The mark for rejected credentials is not copied, so a typed
// sign-in can be offered once more by the new attempt.
void PuzzleAggregator::activate(const Downloader &downloader, const PuzzleDownloader *from)
{
    m_activePuzzleDownloaders.push_back(downloader);
    if (const auto credentials = m_downloaderCredentials.find(from); credentials != m_downloaderCredentials.end())
        m_downloaderCredentials[downloader.get()] = credentials->second;
    startDownload(downloader);
}

// Two waits lie between this call and the request: a turn of the main queue and the answer from
// prepareAuthentication. The attempt may be cancelled or cleaned up during either, so goesOn is
// asked after both.
void PuzzleAggregator::startDownload(const Downloader &downloader)
{
    // An attempt cleaned up before its turn never sends its request; one cancelled before its turn, or while the
    // keyring answered, sends none either and ends its chain as every cancelled attempt does (reported, its source
    // released).
    const auto goesOn = [](const std::shared_ptr<PuzzleAggregator> &self, const Downloader &downloader) {
        if (!self || !holdsDownloadValue(self->m_activePuzzleDownloaders, downloader))
            return false;
        if (holdsDownloadValue(self->m_cancelledDownloaders, downloader.get())) {
            // The downloader may never have started and so would announce no ending itself. The
            // cancel mark makes this call take the cancelled branch whatever state the downloader
            // is in.
            self->puzzleDownloaderDidChangeState(downloader);
            return false;
        }
        return true;
    };
    platform::MainQueue::async([weakSelf = weak_from_this(), downloader, goesOn] {
        const auto self = weakSelf.lock();
        if (!goesOn(self, downloader))
            return;
        // The download waits for the keyring (which may wait for the user to unlock it); the window does not.
        self->prepareAuthentication(downloader, [weakSelf, downloader, goesOn](std::shared_ptr<KTAuthentication> authentication) {
            const auto self = weakSelf.lock();
            if (!goesOn(self, downloader))
                return;
            // A source that needs no sign-in is answered with null, and the downloader is then
            // left as it was made.
            if (authentication)
                downloader->setAuthentication(std::move(authentication));
            downloader->beginThreadedDownloadNotifying(std::weak_ptr<PuzzleDownloadDelegate>(self));
        });
    });
}

// Notices for attempts no longer in the active list are ignored, which makes a late or repeated
// notice harmless after cleanUp. Within the switch, a `return` means that the attempt goes on and
// must stay registered, while a `break` leads to cleanUp.
void PuzzleAggregator::puzzleDownloaderDidChangeState(const std::shared_ptr<PuzzleDownloader> &downloader)
{
    if (!platform::checkMainThread("PuzzleAggregator::puzzleDownloaderDidChangeState") || !downloader
        || !holdsDownloadValue(m_activePuzzleDownloaders, downloader))
        return;
    using State = PuzzleDownloader::DownloadStateCode;
    // The cancel mark outranks the downloader's own state, so a puzzle that still arrives after a
    // cancellation is not filed.
    const State state = holdsDownloadValue(m_cancelledDownloaders, downloader.get()) ? State::canceledDownload : downloader->downloadState();
    if (holdsDownloadValue(endingsBeingHandled(), downloader.get()))
        return;
    endingsBeingHandled().push_back(downloader.get());
    // The guard clears the entry on every way out of the function, including the early returns in
    // the switch; an entry left behind would block later notices for that attempt. It holds the
    // bare address, which is compared and not followed.
    const auto handled = qScopeGuard([ending = downloader.get()] { eraseDownloadValue(endingsBeingHandled(), ending); });
    switch (state) {
    case State::notStarted:
    case State::downloading:
        return;
    case State::finishedDownload:
        fileDownloadedPuzzle(downloader);
        break;
    case State::downloadError:
        handleFailedDownload(downloader);
        break;
    case State::unableToSave:
        reportFailure(downloader, PuzzleAggregatorErrorSaveFailed, true);
        break;
    case State::canceledDownload:
        reportFailure(downloader, PuzzleAggregatorErrorCancelled, true);
        break;
    case State::needsAuthentication:
        // The delegate answers the request for credentials, so the attempt has to stay in the
        // active list: authenticationCredentialNeeded searches that list for the download that is
        // asking.
        if (downloader->authentication() && downloader->authentication()->delegate())
            return;
        break;
    }
    // Comes after the handlers because activate, called from within them, still reads the ended
    // attempt's credentials.
    cleanUp(downloader.get());
}

// Forgets one attempt but not its chain: the source stays marked as busy, since a following
// attempt may already be queued. Credentials and marks are kept by address, so a leftover entry
// could be taken for that of a later downloader created at the same address.
void PuzzleAggregator::cleanUp(const PuzzleDownloader *downloader)
{
    std::erase_if(m_activePuzzleDownloaders, [downloader](const Downloader &member) { return member.get() == downloader; });
    m_downloaderCredentials.erase(downloader);
    eraseDownloadValue(m_downloadersWithRejectedCredentials, downloader);
    eraseDownloadValue(m_cancelledDownloaders, downloader);
}

void PuzzleAggregator::fileDownloadedPuzzle(const Downloader &downloader)
{
    const std::shared_ptr<CrosswordPuzzle> puzzle = downloader->downloadedPuzzle();
    if (!puzzle) {
        reportFailure(downloader, PuzzleAggregatorErrorSaveFailed, true);
        return;
    }
    const KTCalendarDate date = downloader->puzzleDate().value_or(KTCalendarDate());
    // Set before the puzzle is turned into bytes, so that what is filed is the puzzle with its
    // publication date.
    puzzle->setPublicationDate(KTGregorianDate(date));
    std::optional<QUrl> url;
    try {
        const QByteArray bytes = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
        url = m_puzzleArchive->savePuzzle(PuzzleData(downloader->puzzleSource(), bytes, CrosswordFormat::vantrel, date.date()));
    } catch (const std::exception &error) {
        qCWarning(lcPuzzleDownloads, "Filing the puzzle of %ls failed: %s", qUtf16Printable(downloader->puzzleSource()->displayName()), error.what());
    }
    // A save that names no file has filed nothing: reported like any other failure to save, which also lets
    // the next request for the source start.
    if (!url) {
        reportFailure(downloader, PuzzleAggregatorErrorSaveFailed, true);
        return;
    }
    showProgressAtEnd();
    // The puzzle is filed by now, so a failure to open it is logged and the download still counts
    // as finished.
    if (auto *controller = platform::DocumentController::shared()) {
        const auto result = controller->openDocument(*url, true);
        if (result.error)
            qCWarning(lcPuzzleDownloads, "Opening %ls failed: %ls", qUtf16Printable(url->toLocalFile()), qUtf16Printable(result.error->localizedDescription()));
        else if (result.document && result.documentWasAlreadyOpen)
            result.document->showWindows();
    }
    // This only queues the message. The source is released before the delegate hears of the
    // puzzle, so the delegate may ask for the same source again straight away.
    announceFinished(downloader, *url);
    releaseSource(downloader->puzzleSource().get());
}

void PuzzleAggregator::handleFailedDownload(const Downloader &downloader)
{
    // Must come first: noOlderPuzzlesAvailable goes on only if the failed day is known to be
    // missing, and that may be recorded just here.
    recordMissingPuzzleIfConfirmed(*downloader);
    // An attempt for a given day ends here when the source says it has no puzzle; an attempt by
    // index goes on and may try an older day.
    if (downloader->lastDownloadIndicatedNoPuzzleAvailable() && downloader->puzzleHistoryDate()) {
        reportFailure(downloader, PuzzleAggregatorErrorNoPuzzleAvailable, true);
        return;
    }
    if (noOlderPuzzlesAvailable(*downloader)) {
        reportFailure(downloader, PuzzleAggregatorErrorNoOlderPuzzles, true);
        return;
    }
    // Failing to reach the server says nothing about the day itself, so no older day is tried. A
    // lost connection may still be retried for the same attempt.
    if (downloader->failedToReachServer()) {
        if (!retryAfterLostConnection(downloader))
            reportFailure(downloader, PuzzleAggregatorErrorDownloadFailed, true);
        return;
    }
    if (downloader->isRetryingMissingPuzzle()) {
        if (!retryAfterLostConnection(downloader))
            reportFailure(downloader, PuzzleAggregatorErrorNoPuzzleAvailable, true);
        return;
    }
    // The order matters: an older day is considered only when no retry took over the chain. Either
    // call returns true once it has dealt with the chain, and a report here as well would give it
    // a second ending.
    if (!retryAfterLostConnection(downloader) && !fallBackToOlderPuzzle(downloader))
        reportFailure(downloader, PuzzleAggregatorErrorDownloadFailed, true);
}

void PuzzleAggregator::recordMissingPuzzleIfConfirmed(const PuzzleDownloader &downloader)
{
    const auto date = downloader.puzzleDate();
    if (!date)
        return;
    const auto &source = downloader.puzzleSource();
    const auto record = [&](qint64 status) {
        try {
            m_puzzleArchive->recordMissingPuzzle(source, *date, status);
        } catch (const std::exception &error) {
            qCWarning(lcPuzzleDownloads, "Recording a missing puzzle of %ls failed: %s", qUtf16Printable(source->displayName()), error.what());
        }
    };
    if (downloader.lastDownloadIndicatedNoPuzzleAvailable() || downloader.lastDownloadConfirmedPuzzleNotFound()) {
        // Zero stands in for the status when the downloader has no response code to give.
        record(downloader.lastDownloadResponseStatusCode().value_or(0));
        return;
    }
    // A source with sign-in is left out here, so its 404 alone never marks a day as missing. A
    // missing status code also fails the comparison and returns.
    if (downloader.lastDownloadResponseStatusCode() != NotFoundStatus || source->requiresAuthentication())
        return;
    // A 404 counts as a missing day only when a newer day, past days already known to be missing, is filed.
    for (auto later = source->laterPuzzleDate(*date); later; later = source->laterPuzzleDate(*later)) {
        // Say the 10th answers 404, the 11th is known to be missing and the 12th is filed: the
        // loop passes the 11th, finds the 12th and records the 10th. If the 12th were neither
        // filed nor known to be missing, nothing would be recorded, and the same holds when no
        // later day is left.
        if (isArchived(*source, *later)) {
            record(NotFoundStatus);
            return;
        }
        if (!isKnownMissing(*source, *later))
            return;
    }
}

// Applies to attempts by index that ended in a 404. It measures the run of missing days from the
// failed day up to the nearest newer filed puzzle; a gap in what is known, or no filed puzzle at
// all, gives false and lets the chain go on.
bool PuzzleAggregator::noOlderPuzzlesAvailable(const PuzzleDownloader &downloader)
{
    const auto date = downloader.puzzleDate();
    if (downloader.puzzleHistoryDate() || downloader.lastDownloadResponseStatusCode() != NotFoundStatus || !date)
        return false;
    const PuzzleSource &source = *downloader.puzzleSource();
    if (!isKnownMissing(source, *date))
        return false;
    int steps = 0;
    for (auto later = source.laterPuzzleDate(*date); later; later = source.laterPuzzleDate(*later)) {
        // The count at the filed day equals the length of the missing run. With the 10th to the
        // 14th missing and the 15th filed, `steps` reaches 5 at the 15th and the answer is true;
        // with the 14th filed it reaches 4 and the answer is false.
        ++steps;
        if (isArchived(source, *later))
            return steps >= MissingRunOfNoOlderPuzzles;
        if (!isKnownMissing(source, *later))
            return false;
    }
    return false;
}

bool PuzzleAggregator::retryAfterLostConnection(const Downloader &failed)
{
    // The failure count is shared with fallBackToOlderPuzzle, so failures on other days also use
    // up these retries. Counts 0 to 9 pass, and at 10 a lost connection is no longer retried.
    if (failed->previousDownloadFailures() > MaximumFailuresBeforeLostConnectionRetry || !failed->error()
        || failed->error()->code() != NetworkConnectionLostCode)
        return false;
    const auto source = downloaderSource(*failed);
    if (!source)
        return false;
    const qint64 failures = failed->previousDownloadFailures() + 1;
    const auto substituted = failed->substitutedForPuzzleDate();
    const bool retryingMissing = failed->isRetryingMissingPuzzle();

    qint64 index = failed->puzzleHistoryIndex();
    std::optional<KTCalendarDate> target;
    // A dated attempt asks for the same publication day again. An attempt by index walks on from
    // its old index, which skips a day that has been filed or recorded as missing in the meantime.
    if (const auto &specified = failed->puzzleHistoryDate())
        target = source->relativePuzzleDate(*specified, 0);
    else
        index = indexWalk(*source, index);
    return continueChain(failed, source, target, index, substituted, failures, retryingMissing);
}

// Returns true when the chain needs nothing more from the caller: a new attempt is queued, a filed
// puzzle was handed over, or the missing day was reported. False means that nothing was started or
// reported, and the caller must settle the failure.
bool PuzzleAggregator::continueChain(const Downloader &failed, const std::shared_ptr<PuzzleSourceUI> &source, std::optional<KTCalendarDate> target,
    qint64 index, const std::optional<KTCalendarDate> &substituted, qint64 failures, bool retryingMissing)
{
    if (!withinBackLimit(*source, target, index, substituted))
        return false;
    if (target) {
        if (const auto url = archivedPuzzleURL(*source, *target); url && openArchivedPuzzle(*url, source, *target, substituted))
            return true;
        // A day known to be missing is not requested again unless the chain is deliberately
        // retrying one. reportMissingDate gives the report itself, hence the true.
        if (!retryingMissing && isKnownMissing(*source, *target)) {
            reportMissingDate(source, *target);
            return true;
        }
    }
    const Downloader next = makeAttempt(source, index, target);
    next->setPreviousDownloadFailures(failures);
    next->setSubstitutedForPuzzleDate(substituted);
    // Looked up afresh, so the flag is set only if the day still counts as missing.
    if (target && retryingMissing)
        next->setRetryingMissingPuzzle(isKnownMissing(*source, *target));
    activate(next, failed.get());
    return true;
}

// Goes back one publication day from a given date, or at least one index otherwise, and leaves the
// limits on the day itself to continueChain. Up to 30 failures are allowed, counted together with
// the connection retries.
bool PuzzleAggregator::fallBackToOlderPuzzle(const Downloader &failed)
{
    const auto source = downloaderSource(*failed);
    if (!source || !failed->configuredSourceProvidesHistoricPuzzles() || failed->previousDownloadFailures() > MaximumFailuresBeforeFallBack)
        return false;
    const auto &specified = failed->puzzleHistoryDate();
    std::optional<KTCalendarDate> earlier;
    qint64 index = 0;
    if (specified) {
        earlier = source->relativePuzzleDate(*specified, -1);
        if (!earlier)
            return false;
    } else {
        index = failed->puzzleHistoryIndex() + 1;
    }
    // A day without a puzzle (204) counts as a missing one: a source that answers 204 to every day would
    // otherwise be walked back for decades.
    const qint64 failures = failed->previousDownloadFailures() + 1;

    // The chain remembers the newest day it failed to get, unless a newer puzzle is filed already.
    bool newerFiled = false;
    // Days known to be missing are passed over, and the first other newer day decides. If it is
    // filed, the user already has something newer, so no substitution is recorded, and with it
    // neither the back limit nor the notice applies.
    if (const auto date = failed->puzzleDate(); !specified && date) {
        for (auto later = source->laterPuzzleDate(*date); later; later = source->laterPuzzleDate(*later)) {
            if (isKnownMissing(*source, *later))
                continue;
            newerFiled = isArchived(*source, *later);
            break;
        }
    }
    std::optional<KTCalendarDate> substituted = failed->substitutedForPuzzleDate();
    // Set at most once in a chain and then handed on. If the 20th fails and then the 19th, the
    // value stays at the 20th, so the back limit does not move along with the chain.
    if (!newerFiled && !substituted)
        substituted = failed->puzzleDate();

    std::optional<KTCalendarDate> target;
    if (earlier)
        target = source->relativePuzzleDate(*earlier, 0);
    else
        index = indexWalk(*source, index);
    return continueChain(failed, source, target, index, substituted, failures, false);
}

void PuzzleAggregator::reportMissingDate(const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date)
{
    releaseSource(source.get());
    // This attempt is never started; it carries the source and the date to the alert and to the
    // delegate's error.
    reportFailure(makeAttempt(source, 0, date), PuzzleAggregatorErrorNoPuzzleAvailable, true);
}

// Ends the chain with a puzzle already filed: a downloader that sends no request stands in for the
// finished one, so the delegate is told in the same way as after a download. A file that throws or
// yields no puzzle returns false with the source still marked as busy, ready for a download.
bool PuzzleAggregator::openArchivedPuzzle(
    const QUrl &url, const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date, const std::optional<KTCalendarDate> &substitutedDate)
{
    std::shared_ptr<CrosswordPuzzle> puzzle;
    try {
        puzzle = CrosswordPuzzle::fromLocalURL(url);
    } catch (const std::exception &error) {
        qCWarning(lcPuzzleDownloads, "The filed puzzle %ls could not be read, so it is downloaded again: %s", qUtf16Printable(url.toLocalFile()), error.what());
    }
    if (!puzzle)
        return false;
    const Downloader downloader = makeAttempt(source, 0, date);
    downloader->setDownloadedPuzzle(puzzle);
    downloader->setSubstitutedForPuzzleDate(substitutedDate);
    releaseSource(source.get());
    announceFinished(downloader, url);
    return true;
}

// Queued, so the delegate is called after the present handler has finished its clean-up. The
// notice about a substituted day comes after the delegate's call.
void PuzzleAggregator::announceFinished(const Downloader &downloader, const QUrl &url)
{
    platform::MainQueue::async([weakSelf = weak_from_this(), downloader, url] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->m_progressDelegate)
            self->m_progressDelegate->puzzleAggregatorFinishedDownloading(*self, downloader, url);
        self->showNewestPuzzleUnavailableNotice(*downloader);
    });
}

void PuzzleAggregator::showNewestPuzzleUnavailableNotice(const PuzzleDownloader &downloader)
{
    const auto &substituted = downloader.substitutedForPuzzleDate();
    const auto date = downloader.puzzleDate();
    const auto &source = downloader.puzzleSource();
    if (!substituted || !date)
        return;
    // The day just before the newest one is what a reader expects on the morning before publication.
    if (const auto before = source->relativePuzzleDate(*substituted, -1); before && date->dayOfCommonEra() >= before->dayOfCommonEra())
        return;
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatter::Style::Long);
    formatter.setTimeStyle(platform::DateFormatter::Style::None);
    // Formatted in the publisher's time zone, as the reader's own zone could turn the date into a
    // neighbouring day.
    formatter.setTimeZone(source->publicationTimeZone());
    // Values are filled in by position, so a translation has to name the source before the date.
    const QString message = withPlaceholdersFilled(
        VantrelUILocalizedString(u"Vantrel couldn\u2019t download the newest puzzle from %@, so it downloaded the puzzle for %@ instead."_s),
        {source->displayName(), formatter.stringFromDate(date->date())});
    KTAlert::runSimpleAlertPanel(VantrelUILocalizedString(u"Newest Puzzle Unavailable"_s), message, std::nullopt, std::nullopt,
        m_presentationContext.value_or(KTPresentationContext()), [](int) {});
}

// No texts means that no alert is shown; reportFailure still tells the delegate. The downloader is
// consulted because one code can call for different wording.
std::optional<std::pair<QString, QString>> PuzzleAggregator::alertTexts(const PuzzleDownloader &downloader, long code)
{
    const auto text = [](const QString &english) { return VantrelUILocalizedString(english); };
    switch (code) {
    case PuzzleAggregatorErrorDownloadFailed:
        if (downloader.failedToReachServer())
            return std::pair {text(u"Puzzle Download Failed"_s),
                text(
                    u"Vantrel failed to connect to the web server for this puzzle. Are you connected to the internet? Please try again when you have a more reliable connection."_s)};
        return std::pair {text(u"Puzzle Download Failed"_s),
            withPlaceholdersFilled(
                text(
                    u"Vantrel failed to download a puzzle %@. Some sources have irregular publishing schedules or occasionally skip a regularly scheduled puzzle. Please try again later."_s),
                {downloader.puzzleHistoryDate() ? text(u"for the specified date"_s) : text(u"from this source"_s)})};
    case PuzzleAggregatorErrorSaveFailed:
        return std::pair {text(u"Failed To Save"_s),
            text(
                u"The downloaded puzzle could not be saved to the puzzle folder. Please make sure your disk is not full and you have permission to access your home folder."_s)};
    case PuzzleAggregatorErrorCancelled:
    case PuzzleAggregatorErrorAlreadyDownloading:
        return std::nullopt;
    case PuzzleAggregatorErrorPuzzleExists:
        return std::pair {text(u"Puzzle Exists"_s), text(u"The requested puzzle could not be saved to because an existing puzzle file already exists."_s)};
    case PuzzleAggregatorErrorNoPuzzleAvailable:
        if (downloader.isRetryingMissingPuzzle())
            return std::pair {text(u"No Puzzle Available"_s),
                text(
                    u"Vantrel tried again to download the puzzle for the selected date, but the source still doesn\u2019t have one. It may have skipped that date, or it may no longer keep puzzles that old online."_s)};
        return std::pair {text(u"No Puzzle Available"_s), text(u"There is no puzzle available from this source for the selected date."_s)};
    case PuzzleAggregatorErrorNoOlderPuzzles:
        return std::pair {text(u"No Older Puzzles Available"_s),
            withPlaceholdersFilled(
                text(u"%@ doesn\u2019t have any older puzzles available to download. Some sources only keep their most recent puzzles online."_s),
                {downloader.puzzleSource()->displayName()})};
    default:
        return std::pair {text(u"Unknown Error"_s), text(u"Something unexpected prevented the puzzle from being downloaded."_s)};
    }
}

// The source is released before the alert opens, so a new request for it is not refused while the
// alert is up. With an alert the delegate is told after the user has answered it; without one it
// is told on the next turn of the main queue.
void PuzzleAggregator::reportFailure(const Downloader &downloader, long code, bool releasingSource)
{
    if (releasingSource)
        releaseSource(downloader->puzzleSource().get());
    // The error shares ownership of the downloader, so the delegate can still examine it after
    // cleanUp has let it go.
    const platform::Error error(kPuzzleAggregatorErrorDomain, code, {{kPuzzleAggregatorErrorInfoDictAffectedDownloaderKey, QVariant::fromValue(downloader)}});
    const auto deliver = [weakSelf = weak_from_this(), error] {
        platform::MainQueue::async([weakSelf, error] {
            const auto self = weakSelf.lock();
            if (self && self->m_progressDelegate)
                self->m_progressDelegate->puzzleAggregatorHadError(*self, error);
        });
    };
    const auto texts = alertTexts(*downloader, code);
    if (!texts) {
        deliver();
        return;
    }
    showProgressAtEnd();
    KTAlert::runSimpleAlertPanel(
        texts->first, texts->second, std::nullopt, std::nullopt, m_presentationContext.value_or(KTPresentationContext()), [deliver](int) { deliver(); });
}

void PuzzleAggregator::showProgressAtEnd()
{
    // Drawn at once: an alert's modal loop or a new window follows before the next paint.
    if (m_progressIndicator) {
        // The range is set first, so that 100 is the full bar whatever range was in use before.
        m_progressIndicator->setRange(0, 100);
        m_progressIndicator->setValue(100);
        m_progressIndicator->repaint();
    }
}

void PuzzleAggregator::releaseSource(const PuzzleSource *source)
{
    // Releasing a source that is not listed does nothing, so paths that release it twice, as
    // reportMissingDate does, are harmless.
    std::erase_if(m_sourcesBeingDownloaded, [source](const auto &member) { return member.get() == source; });
}

// Returns the first index at or after `from` whose day is neither filed nor known to be missing.
// With index 0 filed, 1 missing and 2 neither, a walk from 0 returns 2. If the dates run out, the
// result is the index just past the last dated one.
qint64 PuzzleAggregator::indexWalk(const PuzzleSource &source, qint64 from)
{
    // One publication day back at each step: the date of an index is itself a walk of that many days.
    qint64 index = from;
    for (auto date = source.dateForPuzzle(index); date && (isArchived(source, *date) || isKnownMissing(source, *date)); date = source.earlierPuzzleDate(*date))
        ++index;
    return index;
}

// With the 20th substituted in a daily source the limit is the 15th: the 15th may still be tried,
// the 14th may not. Without a substituted day, or when either date cannot be worked out, there is
// no limit.
bool PuzzleAggregator::withinBackLimit(
    const PuzzleSource &source, const std::optional<KTCalendarDate> &target, qint64 index, const std::optional<KTCalendarDate> &substituted)
{
    if (!substituted)
        return true;
    const auto candidate = target ? target : source.dateForPuzzle(index);
    const auto limit = source.relativePuzzleDate(*substituted, BackLimitDelta);
    return !candidate || !limit || candidate->dayOfCommonEra() >= limit->dayOfCommonEra();
}

// A failed lookup is logged and treated as no filed puzzle, so an archive error leads to a
// download and does not stop the chain.
std::optional<QUrl> PuzzleAggregator::archivedPuzzleURL(const PuzzleSource &source, const KTCalendarDate &date)
{
    try {
        return m_puzzleArchive->puzzleURL(source, date);
    } catch (const std::exception &error) {
        qCWarning(lcPuzzleDownloads, "Looking up a filed puzzle of %ls failed: %s", qUtf16Printable(source.displayName()), error.what());
        return std::nullopt;
    }
}

// An error counts as not filed. The walks in indexWalk and noOlderPuzzlesAvailable then go by
// isKnownMissing alone for that day.
bool PuzzleAggregator::isArchived(const PuzzleSource &source, const KTCalendarDate &date)
{
    try {
        return m_puzzleArchive->puzzleExists(source, date);
    } catch (const std::exception &error) {
        qCWarning(lcPuzzleDownloads, "Looking up a filed puzzle of %ls failed: %s", qUtf16Printable(source.displayName()), error.what());
        return false;
    }
}

// An error counts as not known to be missing, so the day may be requested and a run of missing
// days ends there.
bool PuzzleAggregator::isKnownMissing(const PuzzleSource &source, const KTCalendarDate &date)
{
    try {
        return m_puzzleArchive->isKnownMissingPuzzle(source, date);
    } catch (const std::exception &error) {
        qCWarning(lcPuzzleDownloads, "Looking up a missing puzzle of %ls failed: %s", qUtf16Printable(source.displayName()), error.what());
        return false;
    }
}
