/*
 * Fetches one puzzle from its source and reports the progress as state changes to a delegate. The
 * source, index and date give a URL; the request's answer is sorted by status code and kind of
 * source, and leads to decoding, a failure, a question for credentials or a probe that tells a
 * missing puzzle from a refused sign-in. Decoding runs on a worker and its result returns to the
 * main queue, where the puzzle is completed and published. A retry after sign-in makes the URL
 * again and repeats the exchange.
 */
#include <VantrelFoundation/Downloading/PuzzleDownloader.h>

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/NYTJSON/NYTJSONReader.h>
#include <VantrelFoundation/Formats/UclickXML/UclickXMLReader.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Authentication/KTAuthentication.h>
#include <KTFoundation/Dates/KTLegacyDateFormatter.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/HTTP/KTNetworkingError.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Network/URLError.h>

#include <array>

using namespace Qt::StringLiterals;

PuzzleDownloadDelegate::~PuzzleDownloadDelegate() = default;

namespace
{

/**
 * One exchange of a download: owns its request until the request's completion, then hands the finished request
 * on and lets go of it. A new one is made for every exchange.
 */
class CoreDownloader : public std::enable_shared_from_this<CoreDownloader>
{
public:
    using Completion = std::function<void(const std::shared_ptr<KTHTTPRequest> &request)>;

    explicit CoreDownloader(std::shared_ptr<KTHTTPRequest> request)
        : m_puzzleRequest(std::move(request))
    {
    }

    // Meant for one call per object, because the handler gives the request away. The object must
    // be owned by a shared_ptr; the handler's reference keeps it alive once the caller's own
    // pointer is gone.
    void performRequest(Completion completion)
    {
        m_completion = std::move(completion);
        // The request keeps its completion handler after the call; letting go of the request and the completion
        // here breaks the cycle request → handler → this → request once the exchange has ended.
        m_puzzleRequest->send([self = shared_from_this()] {
            // Both are moved into locals so that they outlive the call of the completion while the
            // members are already empty. A moved-from std::function has no guaranteed content,
            // hence the explicit nullptr below.
            const std::shared_ptr<KTHTTPRequest> request = std::move(self->m_puzzleRequest);
            const Completion completion = std::move(self->m_completion);
            self->m_puzzleRequest.reset();
            self->m_completion = nullptr;
            if (completion && request)
                completion(request);
        });
    }

private:
    std::shared_ptr<KTHTTPRequest> m_puzzleRequest;
    Completion m_completion;
};

enum class Reader { uclickXML, nytJSON, acrossLite };

// The sources for which readAnswer() takes 400 and 401 as a refused sign-in and 404 as ambiguous
// enough to need a probe.
bool isSubscriptionGroupSource(const PuzzleSource &source)
{
    return PuzzleSource::isAVClubSource(source) || PuzzleSource::isInkubatorSource(source) || PuzzleSource::isCrosswordNationSource(source)
        || PuzzleSource::isOrluneCrosswordsSource(source);
}

// Seconds between UTC and the zone of the date's own calendar at that moment, so that formatting
// shows the day as that calendar sees it.
qint64 offsetFromUTC(const KTCalendarDate &date)
{
    return date.calendar().timeZone().secondsFromGMT(date.date());
}

} // namespace

// Checks the range before the cast, so a raw value such as 7 gives nothing instead of a state that
// does not exist. The bounds must follow the enumeration.
std::optional<PuzzleDownloader::DownloadStateCode> PuzzleDownloader::downloadStateCode(qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 6)
        return std::nullopt;
    return DownloadStateCode(rawValue);
}

// Hands out shared ownership from the start, since state changes and exchanges call
// shared_from_this().
std::shared_ptr<PuzzleDownloader> PuzzleDownloader::make(std::shared_ptr<PuzzleSource> source, qint64 index, std::optional<KTCalendarDate> date)
{
    return std::shared_ptr<PuzzleDownloader>(new PuzzleDownloader(std::move(source), index, std::move(date)));
}

// The authentication is opened before the URL is made, because the URL can contain the user name
// and password. Nothing called from here may use shared_from_this(): no shared_ptr owns the object
// yet, so setDownloadState() is out of bounds.
PuzzleDownloader::PuzzleDownloader(std::shared_ptr<PuzzleSource> source, qint64 index, std::optional<KTCalendarDate> date)
    : m_source(std::move(source))
    , m_authentication(KTAuthentication::openAuthentication())
    , m_puzzleHistoryIndex(index)
    , m_puzzleHistoryDate(std::move(date))
{
    Q_ASSERT(m_source);
    // A downloader whose URL cannot be made is still made; its download fails when it starts.
    configureDownloaderForCurrentSourceAndIndex();
}

PuzzleDownloader::~PuzzleDownloader() = default;

void PuzzleDownloader::setAuthentication(std::shared_ptr<KTAuthentication> authentication)
{
    m_authentication = std::move(authentication);
    // The old URL may hold the previous account's credentials.
    configureDownloaderForCurrentSourceAndIndex();
}

void PuzzleDownloader::setPuzzleHistoryIndex(qint64 index)
{
    m_puzzleHistoryIndex = index;
    // The day fixed at the start of a download belongs to the old index; keeping it would give the
    // new index the old day's URL.
    m_startedPuzzleDate.reset();
    configureDownloaderForCurrentSourceAndIndex();
}

// A date given at construction wins over the day fixed when the download began, which wins over
// the day the source works out now. The last can change between calls, the first two do not move
// by themselves.
std::optional<KTCalendarDate> PuzzleDownloader::puzzleDate() const
{
    if (m_puzzleHistoryDate)
        return m_puzzleHistoryDate;
    if (m_startedPuzzleDate)
        return m_startedPuzzleDate;
    return m_source->dateForPuzzle(m_puzzleHistoryIndex);
}

bool PuzzleDownloader::errorIndicatesUnreachableServer(const platform::Error &error)
{
    // This 204 is compared with the error's code; the 204 in readAnswer() is a response status.
    if (error.domain() == KTNetworkingDomain)
        return error.code() == 204;
    if (error.domain() != platform::URLErrorDomain)
        return false;
    static constexpr std::array<long, 9> unreachableCodes = {-1009, -1005, -1001, -1003, -1004, -1006, -1018, -1020, -1019};
    return std::find(unreachableCodes.begin(), unreachableCodes.end(), error.code()) != unreachableCodes.end();
}

bool PuzzleDownloader::failedToReachServer() const
{
    return m_error && errorIndicatesUnreachableServer(*m_error);
}

double PuzzleDownloader::downloadProgress() const
{
    // An unknown total is 0 and reads as no progress, which avoids the division: 50 of 200 bytes
    // give 0.25, 50 of 0 give 0.
    return m_bytesToDownload == 0 ? 0.0 : double(m_bytesDownloaded) / double(m_bytesToDownload);
}

bool PuzzleDownloader::configuredSourceRequiresURLVariableSubstitution() const
{
    return m_source->downloadURLTemplate().contains(u'%');
}

bool PuzzleDownloader::configureDownloaderForCurrentSourceAndIndex()
{
    const URLResult result = makeURL(*m_source, m_puzzleHistoryIndex, m_puzzleHistoryDate ? m_puzzleHistoryDate : m_startedPuzzleDate);
    if (!result.url) {
        // Names the source, index and date only: a made URL can carry the subscriber's password.
        qCWarning(lcVantrelFoundation).noquote() << u"Couldn't figure puzzle URL for source "_s + m_source->sourceName() + u", index "_s
                + QString::number(m_puzzleHistoryIndex) + u", date "_s
                + (m_puzzleHistoryDate ? m_puzzleHistoryDate->descriptionAsGMTISO8601Format() : u"nil"_s);
        return false;
    }
    // The URL and its credential flag change together, because startDownloadTask() decides from
    // the flag whether the URL may be sent unencrypted. The values below describe the previous
    // exchange and start afresh.
    m_puzzleURL = result.url;
    m_puzzleURLCarriesCredential = result.carriesCredential;
    m_bytesToDownload = 0;
    m_bytesDownloaded = 0;
    m_lastDownloadIndicatedNoPuzzleAvailable = false;
    m_lastDownloadConfirmedPuzzleNotFound = false;
    m_lastDownloadResponseStatusCode.reset();
    return true;
}

// Entering the state the downloader is already in does nothing, so the delegate is not told twice.
// The queued call holds strong references, which keep the delegate and the downloader alive until
// it has run.
void PuzzleDownloader::setDownloadState(DownloadStateCode state)
{
    if (state == m_downloadState)
        return;
    m_downloadState = state;
    // Gives the error state an error even when the caller recorded none. A caller with a more
    // telling error has to store it before the state changes.
    if (state == DownloadStateCode::downloadError && !m_error)
        m_error = platform::Error(QString(), -1);
    // Announced later, to the delegate of this moment.
    platform::MainQueue::async([delegate = m_downloadDelegate.lock(), self = shared_from_this()] {
        if (delegate)
            delegate->puzzleDownloaderDidChangeState(self);
    });
}

void PuzzleDownloader::beginThreadedDownloadNotifying(const std::weak_ptr<PuzzleDownloadDelegate> &delegate)
{
    // Comes first so that the state changes below, including an immediate failure, reach the new
    // delegate.
    m_downloadDelegate = delegate;
    // The day is fixed here, and the URL made for it: filing reads the same day however long the exchange takes.
    if (!m_puzzleHistoryDate && !m_startedPuzzleDate) {
        m_startedPuzzleDate = m_source->dateForPuzzle(m_puzzleHistoryIndex);
        configureDownloaderForCurrentSourceAndIndex();
    }
    // Has to precede the start: startDownloadTask() can fail before it returns, and setting this
    // state afterwards would cover up the failure.
    setDownloadState(DownloadStateCode::downloading);
    startDownloadTask();
}

// Runs when the authentication calls its retry handler. The URL is made again because the new
// credentials may be part of it. If the delegate is gone, nobody is left to receive the puzzle,
// and the download ends as an error.
void PuzzleDownloader::retryDownloadWithAuthentication()
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    if (!platform::MainQueue::isMainThread())
        qCCritical(lcVantrelFoundation) << "PuzzleDownloader::retryDownloadWithAuthentication called off the main thread";
    configureDownloaderForCurrentSourceAndIndex();
    if (const auto delegate = m_downloadDelegate.lock()) {
        m_downloadDelegate = delegate;
        // Usually no change, since the state stays downloading while credentials are asked for;
        // the delegate hears of it only if the state had moved on, for instance through cancel().
        setDownloadState(DownloadStateCode::downloading);
        startDownloadTask();
    } else {
        setDownloadState(DownloadStateCode::downloadError);
    }
}

// Changes the state only. An exchange under way is not stopped, and its answer is still read.
void PuzzleDownloader::cancel()
{
    setDownloadState(DownloadStateCode::canceledDownload);
}

void PuzzleDownloader::fail()
{
    setDownloadState(DownloadStateCode::downloadError);
}

// Allows HTTPS, and any scheme when the host is this machine. The leading dot in the suffix test
// matters: "puzzles.localhost" passes, "mylocalhost" does not. Of the numeric addresses, just the
// two written here count.
bool PuzzleDownloader::mayCarryCredential(const QUrl &url)
{
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QString host = url.host().toLower();
    return host == u"127.0.0.1"_s || host == u"::1"_s || host == u"localhost"_s || host.endsWith(u".localhost"_s);
}

void PuzzleDownloader::refuseInsecureCredential(const QUrl &)
{
    qCWarning(lcVantrelFoundation).noquote() << u"Not sending the sign-in for source "_s + m_source->sourceName()
            + u" over an unencrypted connection; its download address must use https"_s;
    fail();
}

void PuzzleDownloader::startDownloadTask()
{
    if (!m_puzzleURL) {
        fail();
        return;
    }
    const auto request = KTHTTPRequest::requestWithURL(*m_puzzleURL);
    // With redirects followed, readAnswer() would not see the 303 that it takes as a request to
    // sign in.
    if (PuzzleSource::isNYTSource(*m_source))
        request->setFollowsRedirects(false);
    request->setUsesSharedCookieStorage(false);
    const bool authenticationApplied = m_authentication && m_authentication->applyAuthentication(*request);
    // Credentials can travel in the URL or be added to the request by the authentication, so the
    // check comes after both are settled and before anything is sent.
    if ((m_puzzleURLCarriesCredential || authenticationApplied) && !mayCarryCredential(request->URL())) {
        refuseInsecureCredential(request->URL());
        return;
    }
    const auto exchange = std::make_shared<CoreDownloader>(request);
    // The strong reference keeps the downloader alive until the answer has been read, even if its
    // owner lets go of it.
    exchange->performRequest([self = shared_from_this()](const std::shared_ptr<KTHTTPRequest> &finished) { self->readAnswer(finished); });
}

// Sorts the answer; the order of the tests matters. Only 200 can lead to a puzzle: a 206, for
// example, ends in fail(). Errors that count as unreachable are handled before the rules for each
// kind of source, because such an error can come together with a status code.
void PuzzleDownloader::readAnswer(const std::shared_ptr<KTHTTPRequest> &request)
{
    const qint64 status = request->responseStatusCode();
    const std::optional<KTNetworkingError> networkingError = request->networkingError();
    const std::optional<QByteArray> body = request->responseData();
    m_lastDownloadResponseStatusCode = status;

    const PuzzleSource &source = *m_source;
    const bool newYorkTimes = PuzzleSource::isNYTSource(source);
    const bool orluneCrosswords = PuzzleSource::isOrluneCrosswordsSource(source);
    const bool subscriptionGroup = isSubscriptionGroupSource(source);
    const bool unreachable = networkingError && errorIndicatesUnreachableServer(*networkingError);

    if (status == 200) {
        // A 2xx answer carries no HTTP error, so an error here is the transport's: the body stopped short of
        // what was announced or the connection was lost, and what arrived is not the puzzle.
        if (networkingError) {
            m_error = *networkingError;
            fail();
            return;
        }
        if (!body || body->isEmpty()) {
            fail();
            return;
        }
        makePuzzle(*body);
        return;
    }
    if (status == 204) {
        // Set before failing, so that a delegate told of the error can distinguish "nothing
        // published" from a broken download.
        m_lastDownloadIndicatedNoPuzzleAvailable = true;
        fail();
        return;
    }
    if (unreachable) {
        // Stored before the branches, so that fail() keeps this error instead of the general one.
        // A 404 from a subscription source still gets a probe here, with the flag that makes it
        // less ready to ask for credentials.
        m_error = *networkingError;
        if (status == 404 && subscriptionGroup)
            probe(true);
        else if ((status == 400 || status == 401) && orluneCrosswords)
            askForCredentials();
        else
            fail();
        return;
    }
    // With index 3, a 303 or 403 asks for credentials; with index 0 the same answer is a plain
    // failure, as is a 500 with any index.
    if (newYorkTimes) {
        if ((status == 303 || (status >= 400 && status <= 499)) && m_puzzleHistoryIndex >= 1)
            askForCredentials();
        else
            fail();
        return;
    }
    if (subscriptionGroup && (status == 400 || status == 401)) {
        askForCredentials();
        return;
    }
    if (subscriptionGroup && status == 404) {
        probe(false);
        return;
    }
    fail();
}

// The source decides on the first two readers without a look at the bytes, so a web page sent
// instead of a puzzle reaches them and comes back as no puzzle. For other sources the bytes must
// look like Across Lite, or the download fails at once.
void PuzzleDownloader::makePuzzle(const QByteArray &body)
{
    Reader reader;
    if (m_source->puzzleFileFormat() == 1)
        reader = Reader::uclickXML;
    else if (PuzzleSource::isNYTSource(*m_source))
        reader = Reader::nytJSON;
    else if (AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(body))
        reader = Reader::acrossLite;
    else {
        fail();
        return;
    }
    // Only the decoding leaves the main thread: it is handed the bytes and gives back a puzzle or nothing, and
    // the readers lay out no clue text.
    platform::WorkerPool::shared().run([self = shared_from_this(), body, reader](std::stop_token) {
        std::shared_ptr<CrosswordPuzzle> puzzle;
        switch (reader) {
        case Reader::uclickXML:
            puzzle = UclickXMLReader::makePuzzle(body, nullptr);
            break;
        case Reader::nytJSON:
            puzzle = NYTJSONReader::makePuzzle(body, nullptr);
            break;
        case Reader::acrossLite:
            puzzle = CrosswordPuzzle::fromAcrossLiteData(body, nullptr);
            break;
        }
        // Back to the main queue, because the state, the error and the authentication are handled
        // there and not on the worker.
        platform::MainQueue::async([self, puzzle] {
            if (!puzzle) {
                // A page that is no puzzle in place of the New York Times' JSON is its sign-in wall.
                if (PuzzleSource::isNYTSource(*self->m_source))
                    self->askForCredentials();
                else
                    self->fail();
                return;
            }
            // The puzzle is published from the continuation, so the delegate does not hear of a
            // finished download before this step is through.
            downloadOverlayImages(puzzle, [self, puzzle] { self->finishWithPuzzle(puzzle); });
        });
    });
}

void PuzzleDownloader::finishWithPuzzle(const std::shared_ptr<CrosswordPuzzle> &puzzle)
{
    // Makes downloadProgress() give 1 when a total is known; with a total of 0 it stays 0.
    m_bytesDownloaded = m_bytesToDownload;
    if (PuzzleSource::isOrluneMinisCrosswordsSource(*m_source)) {
        if (const std::optional<KTCalendarDate> date = puzzleDate())
            puzzle->setTitle(KTLegacyDateFormatter(u"%m/%d/%Y"_s).stringFromDate(date->date(), offsetFromUTC(*date)));
    }
    puzzle->setPuzzleSourceUniqueIdentifier(m_source->uniqueIdentifier());
    // The puzzle is in place before the state says finished, so whoever reacts to the state finds
    // it. An error recorded in the meantime is not overwritten.
    m_downloadedPuzzle = puzzle;
    // Also replaces canceledDownload when cancel() came during the exchange.
    if (m_downloadState != DownloadStateCode::downloadError)
        setDownloadState(DownloadStateCode::finishedDownload);
}

// Asks for a second puzzle under a fixed id to interpret a 404. If that one is missing too, the
// sign-in is the likely cause and credentials are asked for; if the server answers otherwise, only
// the wanted puzzle is missing. With `unreachable` set, a 404 on the probe ends in failure. Orlune
// Crosswords sources ask for credentials whatever the probe says.
void PuzzleDownloader::probe(bool unreachable)
{
    const bool orluneCrosswords = PuzzleSource::isOrluneCrosswordsSource(*m_source);
    // The outcome when no probe can be built: credentials are asked for, unless the server counted
    // as unreachable and the source is not Orlune Crosswords.
    const auto skipped = [&] {
        if (!unreachable || orluneCrosswords)
            askForCredentials();
        else
            fail();
    };
    const URLResult latest = makeURL(*m_source, 0, std::nullopt);
    if (!latest.url) {
        skipped();
        return;
    }
    const QString latestText = latest.url->toString(QUrl::FullyEncoded);
    // Everything from the last "id=" on is replaced: "get?key=k&id=15&x=1" becomes
    // "get?key=k&id=20200227". Parameters before it, credentials included, are kept.
    const qsizetype idAt = latestText.lastIndexOf(u"id="_s);
    if (idAt < 0) {
        skipped();
        return;
    }
    const QUrl probeURL(latestText.left(idAt) + u"id=20200227"_s, QUrl::StrictMode);
    if (!probeURL.isValid()) {
        skipped();
        return;
    }
    // The probe skips applyAuthentication(), so the URL is the one place where it can carry a
    // credential.
    if (latest.carriesCredential && !mayCarryCredential(probeURL)) {
        refuseInsecureCredential(probeURL);
        return;
    }
    const auto request = KTHTTPRequest::requestWithURL(probeURL);
    // The status alone is of interest, so no body is requested.
    request->setHTTPMethod(u"HEAD"_s);
    const auto exchange = std::make_shared<CoreDownloader>(request);
    exchange->performRequest([self = shared_from_this(), unreachable, orluneCrosswords](const std::shared_ptr<KTHTTPRequest> &finished) {
        const qint64 probeStatus = finished->responseStatusCode();
        // Only an answer confirms anything: a probe that never reached the server (status 0) says nothing.
        if (probeStatus > 0 && probeStatus != 404)
            self->m_lastDownloadConfirmedPuzzleNotFound = true;
        // Without `unreachable`, and for a source other than Orlune Crosswords: 404 asks for
        // credentials, 200 marks the puzzle as not found and fails, and 0 fails without the mark.
        if ((probeStatus == 404 && !unreachable) || orluneCrosswords)
            self->askForCredentials();
        else
            self->fail();
    });
}

void PuzzleDownloader::askForCredentials()
{
    // The state stays downloading while the question is open.
    const std::shared_ptr<KTAuthentication> authentication = m_authentication;
    // Without an authentication there is nobody to ask, and the download counts as canceled, not
    // as failed.
    if (!authentication) {
        setDownloadState(DownloadStateCode::canceledDownload);
        return;
    }
    // Set before the question is put, so that an early answer finds it. The authentication is
    // owned by this downloader and keeps the handler; a strong reference in it would tie the two
    // together for good.
    authentication->setRetryHandler([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->retryDownloadWithAuthentication();
    });
    // Handles only the refusal. Given credentials take the other way, through the retry handler
    // and retryDownloadWithAuthentication().
    authentication->requestUsernamePasswordCredential(
        authentication->currentCredential(), [weak = weak_from_this()](std::shared_ptr<KTAuthenticationCredential>, bool canceled) {
            const auto self = weak.lock();
            if (self && canceled)
                self->setDownloadState(DownloadStateCode::canceledDownload);
        });
}
