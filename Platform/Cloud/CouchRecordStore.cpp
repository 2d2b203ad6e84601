/*
 * Carries out the cloud database's operations as HTTP requests to a CouchDB server. The
 * asynchronous methods of CouchCloudDatabase start a promise, pass it to the shared private object
 * and return its future. Requests go through send, whose completion decodes the Reply or has
 * errorForReply make a cloud error of it. Operations of several steps send the next request from
 * the completion of the last. Those completions hold the private object, which keeps it alive
 * until they are done. The password is stored by checkAccount, so requests made before that carry
 * none; it and the task map are guarded by one mutex.
 */
#include <Platform/Cloud/CouchRecordStore.h>

#include <Platform/Cloud/CouchDocuments.h>
#include <Platform/Cloud/CouchRecordStore_p.h>
#include <Platform/Cloud/Logging.h>

#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/PropertyList/Json.h>
#include <Platform/Network/RetryAfter.h>
#include <Platform/Network/URLError.h>

#include <QPromise>

using namespace Qt::StringLiterals;

namespace platform
{

using namespace couch;

namespace
{

// Both the limit sent with a "_find" and the count at which performQuery takes a page as full. The
// two must stay the same number, or paging would stop early or never see a full page.
constexpr int QueryPageSize = 1000;
/** How many of the sessions' completions run now (main thread only). */
int s_completionDepth = 0;

// The future rethrows the error as an exception when its result is read. A promise is ended once,
// either here or by succeed.
template<typename T>
void fail(const std::shared_ptr<QPromise<T>> &promise, const Error &error)
{
    promise->setException(std::make_exception_ptr(ErrorException(error)));
    promise->finish();
}

// The result must go in before finish, since a finished promise takes no more results.
template<typename T>
void succeed(const std::shared_ptr<QPromise<T>> &promise, T value)
{
    promise->addResult(std::move(value));
    promise->finish();
}

// Shared, because a QPromise can only be moved while the std::function callbacks that capture it
// must be copyable.
template<typename T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// For an answer that is wrong as a whole. A single damaged record gets unreadableRecord instead,
// so the others of its answer can still be delivered.
Error unreadableAnswer()
{
    return cloudError(CloudErrorCode::internalError, u"The sync server's answer could not be read."_s);
}

/** One record of an answer that does not read as a record: the record's own failure, which asking again would repeat. */
Error unreadableRecord()
{
    return cloudError(CloudErrorCode::invalidArguments, u"The record on the sync server could not be read."_s);
}

/** The "_id" of a document's JSON text, empty when it has none. */
QString documentIdentifier(const QByteArray &document)
{
    // Used for a document that did not read as a record, so it asks for nothing but parseable
    // JSON.
    const auto parsed = parseJson(document);
    return parsed ? jsonString(*parsed, "_id").value_or(QString()) : QString();
}

// The texts are JSON already, so they are joined as they are rather than parsed again. No
// documents give {"docs":[]}.
QByteArray joinedDocuments(const QList<QByteArray> &documents)
{
    QByteArray body = "{\"docs\":[";
    for (qsizetype i = 0; i < documents.size(); ++i) {
        if (i > 0)
            body += ',';
        body += documents[i];
    }
    return body + "]}";
}

// The keys a and b give {"keys":["a","b"]}, the body "_all_docs" takes to answer for just these
// ids.
QByteArray keysBody(const QStringList &keys)
{
    Json array = Json::array();
    for (const QString &key : keys)
        array.push_back(toJson(key));
    return serializeJson(Json {{"keys", array}});
}

/** A fixed text, followed by the server's reason when it gave one (cut short: it is the server's text). */
Error describedError(CloudErrorCode code, const QString &text, const QString &reason)
{
    // A reason of 500 characters is cut to its first 200. The text "Refused" with the reason
    // "quota" reads "Refused: quota", and without a reason "Refused."
    const QString quoted = reason.left(MaximumReasonLength);
    return cloudError(code, quoted.isEmpty() ? QString(text + u'.') : QString(text + u": "_s + quoted));
}

/** The per-record error of a "_bulk_docs" entry that failed. */
Error bulkEntryError(const BulkResult &result)
{
    // The codes matter to callers: modifyRecords does not count serverRecordChanged as a failure
    // of the operation, but it does count each of the others.
    if (result.error == u"conflict"_s)
        return describedError(CloudErrorCode::serverRecordChanged, u"The record already exists on the sync server"_s, result.reason);
    if (result.error == u"forbidden"_s)
        return describedError(CloudErrorCode::permissionFailure, u"The sync server does not allow this account to save the record"_s, result.reason);
    if (result.error == u"unauthorized"_s)
        return describedError(CloudErrorCode::notAuthenticated, u"The sync server refused the user name or password"_s, result.reason);
    if (result.error == u"too_large"_s)
        return describedError(CloudErrorCode::limitExceeded, u"The record is too large for the sync server"_s, result.reason);
    return describedError(CloudErrorCode::serverRejectedRequest, u"The sync server rejected the record"_s, result.reason);
}

} // namespace

// MARK: - Requests

CouchCloudDatabasePrivate::CouchCloudDatabasePrivate(CouchServerConfiguration configuration)
    : m_configuration(std::move(configuration))
    , m_databaseName(cloudDatabaseNameForUser(m_configuration.userName))
{
    URLSessionConfiguration sessionConfiguration;
    // The default for requests that name no idle time of their own. The change listener passes a
    // longer one, since its poll may stay silent between heartbeats.
    sessionConfiguration.setTimeoutIntervalForRequest(60.0);
    // Each request identifies itself by its Authorization header, so no login state is carried
    // from one request to the next in a cookie.
    sessionConfiguration.setHTTPShouldSetCookies(false);
    sessionConfiguration.setAdditionalTrustedCertificatesForTesting(m_configuration.additionalTrustedCertificatesForTesting);
    // The session gets a plain pointer to this object for its delegate calls, so it has to be
    // invalidated before this object is gone.
    m_session = std::make_unique<URLSession>(sessionConfiguration, this);
}

CouchCloudDatabasePrivate::~CouchCloudDatabasePrivate()
{
    // The last reference may go inside one of the session's own completions: the session then goes a moment later,
    // once that has returned. It calls this object no more either way.
    m_session->invalidateAndCancel();
    // A depth above zero means that a completion is on the stack at this moment and will return
    // into a session's code. The counter is shared by all databases, so a completion of another
    // one defers the deletion too, which costs only a moment.
    if (s_completionDepth > 0) {
        // From here the queued lambda owns the session and is the one to delete it.
        URLSession *session = m_session.release();
        MainQueue::async([session] { delete session; });
    }
}

// With no new request given, the task ends with the 3xx as its response, and errorForReply tells
// the user to enter the other address.
void CouchCloudDatabasePrivate::willPerformHTTPRedirection(URLSession &, const std::shared_ptr<URLSessionDataTask> &, const HTTPURLResponse &,
    const URLRequest &, std::function<void(std::optional<URLRequest>)> completion)
{
    // A redirect would carry the password elsewhere: the 3xx is the answer.
    completion(std::nullopt);
}

// Offers no credentials in answer to a challenge: send has already put them in the header when a
// password is known, so repeating them would gain nothing.
void CouchCloudDatabasePrivate::didReceiveChallenge(
    URLSession &, const std::shared_ptr<URLSessionDataTask> &, const URLAuthenticationChallenge &, URLAuthenticationChallengeCompletion completion)
{
    completion(URLSessionAuthChallengeDisposition::RejectProtectionSpace, std::nullopt);
}

// Works on encoded bytes throughout. A "%2F" inside a document id has to reach the server as it
// is; decoded on the way, it would become a path separator. Path and query must therefore come
// percent-encoded from the caller.
QUrl CouchCloudDatabasePrivate::urlFor(const QByteArray &encodedPath, const QByteArray &query) const
{
    QByteArray text = normalizedCloudServerAddress(m_configuration.address).toEncoded() + '/' + encodedPath;
    if (!query.isEmpty())
        text += '?' + query;
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// An empty rest names the database itself, as saveZone needs it; "_changes" gives the encoded
// database name, a slash and "_changes". The rest must be encoded already.
QByteArray CouchCloudDatabasePrivate::databasePath(const QByteArray &rest) const
{
    QByteArray path = pathSegment(m_databaseName);
    if (!rest.isEmpty())
        path += '/' + rest;
    return path;
}

void CouchCloudDatabasePrivate::setPassword(std::optional<QString> password)
{
    // Setting nothing clears an earlier password, and later requests then go out without an
    // Authorization header.
    std::lock_guard lock(m_mutex);
    m_password = std::move(password);
}

// Returns a copy, so that the lock is not held while a request is built from it.
std::optional<QString> CouchCloudDatabasePrivate::password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

// Builds the request, starts its task and returns the identifier by which cancel finds it again.
// The outcome comes to `done` as a Reply, which holds either a status and body or a transport
// error. Callers test transportError before they look at the status. The object must be owned by a
// shared_ptr, as shared_from_this is used, so nothing can be sent from the constructor.
quint64 CouchCloudDatabasePrivate::send(const QString &method, const QByteArray &encodedPath, const QByteArray &query, std::optional<QByteArray> body,
    std::function<void(const Reply &)> done, qint64 maximumBytes, double idleTimeout, Encoding encoding)
{
    URLRequest request(urlFor(encodedPath, query));
    // Zero or less sets nothing here, so the session's timeout applies.
    if (idleTimeout > 0)
        request.setTimeoutInterval(idleTimeout);
    if (encoding == Encoding::Identity)
        request.setValueForHTTPHeaderField(u"identity"_s, u"Accept-Encoding"_s);
    request.setHTTPMethod(method);
    request.setValueForHTTPHeaderField(u"application/json"_s, u"Accept"_s);
    request.setValueForHTTPHeaderField(u"application/json"_s, u"Content-Type"_s);
    request.setHTTPShouldHandleCookies(false);
    if (const auto secret = password()) {
        // Basic authentication is the Base64 of name, colon and password in UTF-8: "a" and "b"
        // give "YTpi". A request without a password is still sent, and the server decides what it
        // may do.
        const QByteArray credentials = (m_configuration.userName + u':' + *secret).toUtf8().toBase64();
        request.setValueForHTTPHeaderField(u"Basic "_s + QString::fromLatin1(credentials), u"Authorization"_s);
    }
    request.setHTTPBody(std::move(body));
    // Held weakly, since the completion needs this object only to remove its task from the map. A
    // caller whose continuation needs the object captures it in `done`.
    const std::weak_ptr<CouchCloudDatabasePrivate> weakSelf = shared_from_this();
    // The identifier is known only once dataTask has returned, but the completion, made before
    // that, needs it. Both share this slot, which is filled before the task starts.
    auto taskSlot = std::make_shared<quint64>(0);
    auto task = m_session->dataTask(request,
        [weakSelf, taskSlot, done = std::move(done)](
            std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) mutable {
            // The lock ends with this block, before `done` runs, because a continuation may send
            // the next request and so take the same mutex.
            if (const auto self = weakSelf.lock()) {
                std::lock_guard lock(self->m_mutex);
                self->m_tasks.erase(*taskSlot);
            }
            Reply reply;
            reply.transportError = error;
            if (response) {
                reply.status = response->statusCode();
                reply.retryAfter = response->valueForHTTPHeaderField(u"Retry-After"_s);
            } else if (!error) {
                // Without a response and without an error there would be neither a status nor a
                // reason, so one is made up: a Reply without transportError then has a real
                // status.
                reply.transportError = urlError(URLErrorCode::CannotParseResponse);
            }
            reply.body = data.value_or(QByteArray());
            // Raised while `done` and its captures are used and destroyed. The destructor reads it
            // to learn whether the session may be deleted at once.
            ++s_completionDepth;
            done(reply);
            // What the continuation held (this object among them) goes here, where it is known to be inside a
            // completion of the session, not later inside the session's own code.
            done = nullptr;
            --s_completionDepth;
        });
    *taskSlot = task->taskIdentifier();
    // Set before resume, so that the limit holds from the first byte received.
    task->setMaximumResponseBytes(maximumBytes);
    {
        // Entered before resume: a completion that ran first would find nothing to erase, and the
        // entry would stay in the map for good.
        std::lock_guard lock(m_mutex);
        m_tasks[*taskSlot] = task;
    }
    task->resume();
    return *taskSlot;
}

void CouchCloudDatabasePrivate::cancel(quint64 request)
{
    // The task is looked up under the lock but cancelled after it is released, because its
    // completion takes the same mutex to remove the entry. An identifier that is unknown or
    // already finished is ignored.
    std::shared_ptr<URLSessionDataTask> task;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_tasks.find(request); found != m_tasks.end())
            task = found->second.lock();
    }
    if (task)
        task->cancel();
}

void CouchCloudDatabasePrivate::cancelAll()
{
    // The map is emptied in one step and the tasks are cancelled without the lock, so a completion
    // can take it meanwhile. A completion that comes later finds its entry gone, and erasing a
    // missing key does nothing.
    std::map<quint64, std::weak_ptr<URLSessionDataTask>> tasks;
    {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
    }
    for (const auto &[identifier, weakTask] : tasks) {
        if (const auto task = weakTask.lock())
            task->cancel();
    }
}

// Meant for a reply that is not the success its caller wanted. It does not test for success
// itself: a 201 where only 200 was accepted would come out as a rejected request with status 201.
Error CouchCloudDatabasePrivate::errorForReply(const Reply &reply, Target target) const
{
    if (reply.transportError) {
        // The transport error goes first, as the status says nothing without a response. A
        // cancelled request keeps a code of its own, so callers can tell it from a lost
        // connection, and being offline is told apart from other network failures.
        const long code = reply.transportError->code();
        if (code == static_cast<long>(URLErrorCode::Cancelled))
            return cloudError(CloudErrorCode::operationCancelled, u"The request to the sync server was cancelled."_s);
        const CloudErrorCode cloudCode
            = code == static_cast<long>(URLErrorCode::NotConnectedToInternet) ? CloudErrorCode::networkUnavailable : CloudErrorCode::networkFailure;
        return cloudError(cloudCode, u"The sync server could not be reached: "_s + reply.transportError->localizedDescription())
            .withUnderlyingError(*reply.transportError);
    }
    // The server's reason is added to the fixed texts below, and for a 404 it also helps to choose
    // the code.
    const ErrorBody body = decodeErrorBody(reply.body);
    const auto described = [&body](CloudErrorCode code, const QString &text) { return describedError(code, text, body.reason); };
    const int status = reply.status;
    if (status >= 300 && status < 400)
        return cloudError(CloudErrorCode::serverRejectedRequest, u"The sync server redirected the request; enter the address it names instead."_s);
    switch (status) {
    case 400:
        return described(CloudErrorCode::invalidArguments, u"The sync server refused the request as invalid"_s);
    case 401:
        return described(CloudErrorCode::notAuthenticated, u"The sync server refused the user name or password"_s);
    case 403:
        return described(CloudErrorCode::permissionFailure, u"The sync server does not allow this account to do that"_s);
    case 404:
        // A 404 means a missing record only if a document was asked for and CouchDB gives one of
        // these two reasons. With another reason or none, or for another target, the database
        // itself is taken as missing.
        if (target == Target::Document && (body.reason == u"missing"_s || body.reason == u"deleted"_s))
            return described(CloudErrorCode::unknownItem, u"The record is not on the sync server"_s);
        return described(CloudErrorCode::zoneNotFound, u"The sync database was not found on the sync server"_s);
    case 409:
        // saveOne looks for this code to learn that the record exists and its server version
        // should be fetched.
        return described(CloudErrorCode::serverRecordChanged, u"The record already exists on the sync server"_s);
    case 413:
        return described(CloudErrorCode::limitExceeded, u"The request is too large for the sync server"_s);
    case 429:
    case 502:
    case 503:
    case 504: {
        // These four may pass by waiting. 429 is the server's own request to slow down, while the
        // other three mean that it, or a gateway before it, is unavailable for now.
        Error error = status == 429 ? described(CloudErrorCode::requestRateLimited, u"The sync server asks to wait before more requests"_s)
                                    : described(CloudErrorCode::serviceUnavailable, u"The sync server is unavailable right now"_s);
        if (reply.retryAfter) {
            // Retry-After holds seconds or an HTTP date, which is why the current time is needed.
            // A date that has passed would give a negative wait, so a date 5 seconds ago yields
            // 0.0. A header that cannot be read leaves the error without a waiting time.
            if (const auto seconds = retryAfterInterval(*reply.retryAfter, Clock::current()->now()))
                error = error.withUserInfoValue(CloudRetryAfterKey, std::max(0.0, *seconds));
        }
        return error;
    }
    case 500:
        return described(CloudErrorCode::internalError, u"The sync server failed to handle the request"_s);
    default:
        return described(CloudErrorCode::serverRejectedRequest, u"The sync server rejected the request (status "_s + QString::number(status) + u')');
    }
}

// MARK: - Account

void CouchCloudDatabasePrivate::checkAccount(std::function<void(CloudAccountCheck)> done)
{
    // Without a usable address and user name there is no account to check, so neither the keyring
    // nor the server is asked.
    if (!isAcceptableCloudServerAddress(m_configuration.address) || m_configuration.userName.isEmpty()) {
        done({CloudAccountStatus::noAccount, std::nullopt});
        return;
    }
    // The keyring may block (or ask the desktop to unlock it): never on the main thread. The worker holds this
    // object only weakly, so it is never released there.
    const std::weak_ptr<CouchCloudDatabasePrivate> weakSelf = shared_from_this();
    // The password provider and `done` go into the job by value, so the worker reads no member of
    // this object, which may be gone by then.
    m_keyringPool.run([weakSelf, provider = m_configuration.passwordProvider, done = std::move(done)](std::stop_token) {
        std::optional<QString> secret = provider ? provider() : std::nullopt;
        // An empty password counts as none and leads to noAccount instead of a login that would be
        // refused.
        if (secret && secret->isEmpty())
            secret.reset();
        // Back on the main thread the object may be locked again. If it is gone, `done` still gets
        // an answer, so that no future is left waiting.
        MainQueue::async([weakSelf, secret = std::move(secret), done] {
            const auto self = weakSelf.lock();
            if (!self) {
                done({CloudAccountStatus::couldNotDetermine, cloudError(CloudErrorCode::operationCancelled, u"The account check was cancelled."_s)});
                return;
            }
            // Stored before the session check, which needs it for its header. When the keyring has
            // none, this also drops the password of an earlier check.
            self->setPassword(secret);
            if (!secret) {
                done({CloudAccountStatus::noAccount, std::nullopt});
                return;
            }
            self->sendSessionCheck(done);
        });
    });
}

void CouchCloudDatabasePrivate::sendSessionCheck(std::function<void(CloudAccountCheck)> done)
{
    // Asks the server whom it takes the sender for. The status alone does not settle it: CouchDB
    // also answers an anonymous request with 200, so the name in the answer is compared below.
    send(u"GET"_s, "_session", {}, std::nullopt, [self = shared_from_this(), done](const Reply &reply) {
        if (reply.transportError || reply.status != 200) {
            const Error error = self->errorForReply(reply, Target::Other);
            // 401 and 403 mean the account was refused, 429 and 503 that it is worth asking again
            // later. Everything else, a transport error or a 502 for instance, says nothing about
            // the account and stays undetermined.
            CloudAccountStatus status = CloudAccountStatus::couldNotDetermine;
            if (!reply.transportError && (reply.status == 401 || reply.status == 403))
                status = CloudAccountStatus::restricted;
            else if (!reply.transportError && (reply.status == 429 || reply.status == 503))
                status = CloudAccountStatus::temporarilyUnavailable;
            done({status, error});
            return;
        }
        const auto name = decodeSessionUserName(reply.body);
        // An anonymous session has an empty name. It never equals the configured one, which
        // checkAccount has found not to be empty, so it ends as restricted.
        if (!name)
            done({CloudAccountStatus::couldNotDetermine, unreadableAnswer()});
        else if (*name != self->m_configuration.userName)
            done({CloudAccountStatus::restricted, cloudError(CloudErrorCode::notAuthenticated, u"The sync server refused the user name or password."_s)});
        else
            done({CloudAccountStatus::available, std::nullopt});
    });
}

// MARK: - The database

void CouchCloudDatabasePrivate::ensureIndex(std::function<void()> done)
{
    // exchange sets the flag and returns its old value in one step, so a single request is sent in
    // this object's life, whether it succeeds or not. Later callers go on at once, even while that
    // request is still under way.
    if (m_indexRequested.exchange(true)) {
        done();
        return;
    }
    // Covers the two fields performQuery compares when steps are looked up by puzzle. Asking for
    // an index that exists already is no error in CouchDB, so a new object may ask again.
    const Json index = {{"index", {{"fields", Json::array({"recordType", "puzzleContentHash"})}}}, {"name", "recordType-puzzleContentHash"}, {"type", "json"}};
    send(u"POST"_s, databasePath("_index"), {}, serializeJson(index), [self = shared_from_this(), done = std::move(done)](const Reply &reply) {
        // The index only makes queries faster, so a refusal is logged and the caller goes on as if
        // it had worked.
        if (reply.transportError || reply.status < 200 || reply.status >= 300)
            qCWarning(lcPlatformCloud).noquote() << u"The sync server refused the query index; queries of steps by puzzle may be slow:"_s
                                                 << self->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database).localizedDescription();
        done();
    });
}

// A zone is the whole database here. A GET finds out whether it is there, and only a 404 leads to
// the PUT that creates it. Any other failure is reported as it is, so a server in trouble is not
// asked to create anything.
void CouchCloudDatabasePrivate::saveZone(const CloudRecordZone &zone, const std::shared_ptr<QPromise<CloudRecordZone>> &promise)
{
    auto self = shared_from_this();
    // The common end for a database that was found and one just created: the index is requested,
    // then the promise gets the zone as the caller passed it.
    const auto created = [self, zone, promise] { self->ensureIndex([zone, promise] { succeed(promise, zone); }); };
    send(u"GET"_s, databasePath(), {}, std::nullopt, [self, zone, promise, created](const Reply &check) {
        if (!check.transportError && check.status == 200) {
            created();
            return;
        }
        if (check.transportError || check.status != 404) {
            fail(promise, self->errorForReply(check, Target::Database));
            return;
        }
        self->send(u"PUT"_s, self->databasePath(), {}, QByteArray(), [self, promise, created](const Reply &reply) {
            // CouchDB answers 201 when the database is created and 202 when fewer nodes than
            // wanted have confirmed it so far. Both count.
            if (!reply.transportError && (reply.status == 201 || reply.status == 202)) {
                created();
            } else if (!reply.transportError && reply.status == 412) {
                // The GET said 404 but the PUT finds the database there, so another client made it
                // in between. The user info value lets the caller tell this from other rejections.
                fail(promise,
                    cloudError(CloudErrorCode::serverRejectedRequest, u"The sync database exists already."_s)
                        .withUserInfoValue(CloudZoneAlreadyExistsKey, true));
            } else if (!reply.transportError && (reply.status == 401 || reply.status == 403)) {
                // Using a database and creating one are separate rights. The message names the
                // database, so that somebody who has the right can create it.
                fail(promise,
                    cloudError(CloudErrorCode::permissionFailure,
                        u"The sync database "_s + self->m_databaseName + u" does not exist and this account may not create it."_s));
            } else {
                fail(promise, self->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database));
            }
        });
    });
}

// MARK: - Saving

void CouchCloudDatabasePrivate::saveOne(const CloudRecord &record, const std::shared_ptr<QPromise<CloudRecord>> &promise)
{
    Error error;
    // Encoding comes first: an asset that cannot be read fails the promise before a request is
    // made.
    const auto document = documentForRecord(record, &error);
    if (!document) {
        fail(promise, error);
        return;
    }
    auto self = shared_from_this();
    const QByteArray path = databasePath(pathSegment(documentIDForRecordName(record.recordID().recordName)));
    // The document carries no "_rev", so the PUT can only create. For an id already in use,
    // CouchDB answers 409 and leaves the stored document as it is.
    send(u"PUT"_s, path, {}, *document, [self, record, path, promise](const Reply &reply) {
        // Any success status is read as one: a 200 page from a proxy is an unreadable answer, not a rejection.
        if (!reply.transportError && reply.status >= 200 && reply.status < 300) {
            const auto rev = decodeSaveRevision(reply.body);
            if (!rev) {
                fail(promise, unreadableAnswer());
                return;
            }
            // What the caller gets back is its own record with the new revision as change tag;
            // nothing is read from the server again.
            CloudRecord saved = record;
            saved.setRecordChangeTag(*rev);
            succeed(promise, saved);
            return;
        }
        const Error error = self->errorForReply(reply, Target::Document);
        // Only a conflict goes on to the second request. Every other error is final here.
        if (error.code() != static_cast<long>(CloudErrorCode::serverRecordChanged)) {
            fail(promise, error);
            return;
        }
        // The record exists: hand the caller the server's version, when it can be read.
        self->send(u"GET"_s, path, {}, std::nullopt, [self, record, error, promise](const Reply &current) {
            std::optional<CloudRecord> serverRecord;
            // If this request fails or its document does not read as a record, the conflict is
            // still what is reported, only without CloudServerRecordKey. The fetched version may
            // carry a puzzle file as an asset without bytes, as attachments are not fetched for
            // it.
            if (!current.transportError && current.status == 200)
                serverRecord = recordForDocument(current.body, record.recordID().zoneID);
            fail(promise, serverRecord ? error.withUserInfoValue(CloudServerRecordKey, QVariant::fromValue(*serverRecord)) : error);
        });
    });
}

// Sends the batch as one "_bulk_docs" request and collects the outcome in `state`: a result per
// record, or result.error when the answer as a whole failed. Each path ends in `done`, which may
// be the sending of another half, so the halves follow one another.
void CouchCloudDatabasePrivate::saveBatch(QList<PendingDocument> batch, const std::shared_ptr<ModifyState> &state, std::function<void()> done)
{
    // Reached when modifyRecords was given no records or none of them could be encoded.
    if (batch.isEmpty()) {
        done();
        return;
    }
    QList<QByteArray> documents;
    QSet<QString> sentIDs;
    for (const PendingDocument &pending : batch) {
        // `documents` and `sentIDs` are built together: the ids are what decodeBulkResults accepts
        // entries for.
        documents.append(pending.document);
        sentIDs.insert(pending.documentID);
    }
    auto self = shared_from_this();
    send(u"POST"_s, databasePath("_bulk_docs"), {}, joinedDocuments(documents), [self, batch, sentIDs, state, done](const Reply &reply) {
        if (!reply.transportError && reply.status == 413) {
            // A single document cannot be split further, so the refusal is that record's own
            // result and not an error of the whole operation.
            if (batch.size() == 1) {
                state->result.perRecord.append({batch.front().record.recordID(), std::nullopt,
                    cloudError(CloudErrorCode::limitExceeded, u"The record is too large for the sync server."_s)});
                done();
                return;
            }
            // Too large as a whole: each half on its own, down to single documents.
            const qsizetype half = batch.size() / 2;
            // Five documents go as two and three, and either part may be split again; with at
            // least two in the batch, both halves are smaller than it, so this ends. The second
            // half waits for the first and is not sent if that left an error for the whole, such
            // as a lost connection.
            self->saveBatch(batch.first(half), state, [self, batch, half, state, done] {
                if (state->result.error) {
                    done();
                    return;
                }
                self->saveBatch(batch.sliced(half), state, done);
            });
            return;
        }
        // An error for the whole answer leaves this batch's records without results. Results of an
        // earlier half stay in `state`.
        if (reply.transportError || reply.status < 200 || reply.status >= 300) {
            state->result.error = self->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database);
            done();
            return;
        }
        // A success status only says that the batch was processed. Whether a document was saved
        // stands in its own entry.
        const auto results = decodeBulkResults(reply.body, sentIDs);
        if (!results) {
            state->result.error = unreadableAnswer();
            done();
            return;
        }
        QHash<QString, BulkResult> byID;
        for (const BulkResult &result : *results)
            byID.insert(result.id, result);
        QStringList conflictedPuzzles;
        for (const PendingDocument &pending : batch) {
            // A document without an entry gets no result here; `finish` notices it by the count.
            const auto found = byID.constFind(pending.documentID);
            if (found == byID.constEnd())
                continue;
            if (found->rev) {
                // The change tag is set on a copy, and that copy is what the caller receives as
                // the saved record.
                CloudRecord saved = pending.record;
                saved.setRecordChangeTag(*found->rev);
                state->result.perRecord.append({saved.recordID(), saved, std::nullopt});
            } else if (found->error == u"conflict"_s && pending.record.recordType() == QLatin1StringView(PuzzleRecordType)) {
                // A conflicted puzzle gets its result later, from attachServerRevisions, which
                // looks up the server's revision. Conflicts of other record types are reported at
                // once without one.
                conflictedPuzzles.append(pending.documentID);
            } else {
                state->result.perRecord.append({pending.record.recordID(), std::nullopt, bulkEntryError(*found)});
            }
        }
        // Three documents and two usable entries give 2 < 3 and so an error for the whole, while
        // the two results stay. The counts are copied, because this may run after another request,
        // when the local containers are gone. An error set before is not replaced.
        const auto finish = [state, done, batchSize = batch.size(), answered = byID.size()] {
            // A record without a well-formed answer is unconfirmed: the answer as a whole could not be read.
            if (answered < batchSize && !state->result.error)
                state->result.error = unreadableAnswer();
            done();
        };
        if (conflictedPuzzles.isEmpty()) {
            finish();
            return;
        }
        self->attachServerRevisions(batch, conflictedPuzzles, state, finish);
    });
}

void CouchCloudDatabasePrivate::attachServerRevisions(
    const QList<PendingDocument> &batch, const QStringList &documentIDs, const std::shared_ptr<ModifyState> &state, std::function<void()> done)
{
    // Asks "_all_docs" without "include_docs", so only revisions come back and no document
    // contents. Nothing here fails the batch: without a usable answer each conflict is reported
    // without a server record.
    auto self = shared_from_this();
    send(u"POST"_s, databasePath("_all_docs"), {}, keysBody(documentIDs), [self, batch, documentIDs, state, done](const Reply &reply) {
        QHash<QString, QString> revisions;
        if (!reply.transportError && reply.status == 200) {
            const QSet<QString> keys(documentIDs.begin(), documentIDs.end());
            // A deleted document also has a revision, but its row carries the error "deleted" and
            // is left out, as there is no current version to point to.
            for (const AllDocsRow &row : decodeAllDocs(reply.body, keys).value_or(QList<AllDocsRow>()))
                if (row.rev && row.error.isEmpty())
                    revisions.insert(row.key, *row.rev);
        }
        for (const PendingDocument &pending : batch) {
            if (!documentIDs.contains(pending.documentID))
                continue;
            // Only the ids were passed on, not the server's entries, so the conflict is put
            // together again to give the same kind of error as in saveBatch.
            Error error = bulkEntryError({pending.documentID, std::nullopt, u"conflict"_s, u"Document update conflict."_s});
            if (const auto rev = revisions.constFind(pending.documentID); rev != revisions.constEnd()) {
                // Holds the type, id and change tag but no fields. A caller can learn which
                // revision is on the server, not what it contains.
                CloudRecord serverRecord(pending.record.recordType(), pending.record.recordID());
                serverRecord.setRecordChangeTag(*rev);
                error = error.withUserInfoValue(CloudServerRecordKey, QVariant::fromValue(serverRecord));
            }
            state->result.perRecord.append({pending.record.recordID(), std::nullopt, error});
        }
        done();
    });
}

// MARK: - Reading

namespace
{

/**
 * Whether an attachment's answer says its file cannot be had, for good: the server has no such attachment (a 404
 * that does not say the whole database is gone), or it is larger than any puzzle file.
 */
bool isUnreadableAttachment(const Reply &reply)
{
    // The size limit that fetchAttachments passes to send shows up as this transport error. Other
    // transport errors may pass, so they do not count as a file lost for good.
    if (reply.transportError)
        return reply.transportError->code() == static_cast<long>(URLErrorCode::DataLengthExceedsMaximum);
    // With this reason the database itself is missing, which has to fail the whole fetch instead
    // of stripping the files from its records one by one.
    return reply.status == 404 && decodeErrorBody(reply.body).reason != u"Database does not exist."_s;
}

} // namespace

// Fetches missing files one after another: it finds the first asset without bytes, requests it,
// and the completion calls this again with the updated list. Records before `next` are finished.
// `done` gets the list in its old order and length, on which fetchRecords relies, or an error at
// the first failure that is not the file's own.
void CouchCloudDatabasePrivate::fetchAttachments(QList<CloudRecord> records, qsizetype next, AttachmentsFetched done)
{
    // The next record field that names an attachment whose bytes have not come yet.
    for (; next < records.size(); ++next) {
        const CloudRecord &record = records[next];
        // Plain members, not a structured binding: clang before 16 cannot capture a binding in the lambda.
        for (const auto &field : record.fields()) {
            // Copied, because the field belongs to this call's list while the completion works on
            // a list of its own.
            const QString key = field.first;
            const auto *asset = std::get_if<CloudAsset>(&field.second);
            // An asset with bytes came inline or was fetched in an earlier round. This test is
            // what moves the repeated search forward.
            if (!asset || asset->data)
                continue;
            // Record and field are encoded separately and joined by a plain slash: the record
            // "a/b" gives "a%2Fb/puzzleData" behind the database.
            const QByteArray path = databasePath(pathSegment(documentIDForRecordName(record.recordID().recordName)) + '/' + pathSegment(key));
            send(
                u"GET"_s, path, {}, std::nullopt,
                [self = shared_from_this(), records, next, key, done](const Reply &reply) mutable {
                    if (!reply.transportError && reply.status == 200) {
                        // From now on the asset holds its bytes, so the next round passes over it.
                        records[next].setValue(key, CloudAsset {QString(), reply.body});
                    } else if (isUnreadableAttachment(reply)) {
                        // The record comes without that file, as one whose file cannot be read; asking again would
                        // get the same answer.
                        qCWarning(lcPlatformCloud).noquote()
                            << u"The sync server has no readable file \""_s + key + u"\" for the record "_s + records[next].recordID().recordName.left(100);
                        // The field has to go: left in place without bytes, it would be found
                        // again in the next round and requested without end.
                        records[next].removeValue(key);
                    } else {
                        done(std::move(records), self->errorForReply(reply, Target::Document));
                        return;
                    }
                    // Goes on with the same index, since the record may have another file to
                    // fetch.
                    self->fetchAttachments(std::move(records), next, std::move(done));
                },
                MaximumAssetBytes);
            return;
        }
    }
    done(std::move(records), std::nullopt);
}

// MARK: - The database object

CouchCloudDatabase::CouchCloudDatabase(QString containerIdentifier, CouchServerConfiguration configuration)
    : CloudDatabase(std::move(containerIdentifier), Scope::Private)
    , d(std::make_shared<CouchCloudDatabasePrivate>(std::move(configuration)))
{
}

CouchCloudDatabase::~CouchCloudDatabase()
{
    // Completions under way may hold the private object beyond this point. Cancelling the requests
    // lets them end soon instead of running to their timeouts.
    d->cancelAll();
    // The URL session goes on the main thread, where it was made.
    if (!MainQueue::isMainThread())
        MainQueue::async([keep = std::move(d)] {});
}

QString CouchCloudDatabase::databaseName() const
{
    return d->m_databaseName;
}

// Stops what is under way and nothing more: the database stays usable, and requests may follow.
void CouchCloudDatabase::cancelAllRequests()
{
    d->cancelAll();
}

QFuture<CloudAccountCheck> CouchCloudDatabase::checkAccount()
{
    auto promise = startedPromise<CloudAccountCheck>();
    // An account that cannot be used is a result here, not an exception: the future succeeds, and
    // the status and error inside it say what is wrong.
    d->checkAccount([promise](CloudAccountCheck check) { succeed(promise, std::move(check)); });
    return promise->future();
}

QFuture<QString> CouchCloudDatabase::fetchUserRecordName()
{
    auto promise = startedPromise<QString>();
    // The user's record name is the configured user name, but it is handed out only once the
    // server has confirmed it. A check that ends as noAccount brings no error of its own, hence
    // the default below.
    d->checkAccount([promise, name = d->m_configuration.userName](const CloudAccountCheck &check) {
        if (check.status == CloudAccountStatus::available)
            succeed(promise, name);
        else
            fail(promise, check.error.value_or(cloudError(CloudErrorCode::notAuthenticated, u"No sync account is signed in."_s)));
    });
    return promise->future();
}

QFuture<CloudRecordZone> CouchCloudDatabase::saveRecordZone(const CloudRecordZone &zone)
{
    auto promise = startedPromise<CloudRecordZone>();
    d->saveZone(zone, promise);
    return promise->future();
}

QFuture<CloudRecordZone> CouchCloudDatabase::fetchRecordZone(const CloudRecordZoneID &zoneID)
{
    auto promise = startedPromise<CloudRecordZone>();
    // The database stands for any zone asked about. If it exists, the zone comes back with the
    // very id that was passed in.
    d->send(u"GET"_s, d->databasePath(), {}, std::nullopt, [self = d, zoneID, promise](const Reply &reply) {
        if (!reply.transportError && reply.status == 200) {
            CloudRecordZone zone;
            zone.zoneID = zoneID;
            succeed(promise, zone);
        } else {
            fail(promise, self->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database));
        }
    });
    return promise->future();
}

QFuture<CloudRecord> CouchCloudDatabase::saveRecord(const CloudRecord &record)
{
    auto promise = startedPromise<CloudRecord>();
    d->saveOne(record, promise);
    return promise->future();
}

// Saves the records in one batch where the server allows it. The future succeeds even if records
// failed, so callers must look at the result's error and at each record's own.
QFuture<CloudModifyRecordsResult> CouchCloudDatabase::modifyRecords(const QList<CloudRecord> &recordsToSave)
{
    auto promise = startedPromise<CloudModifyRecordsResult>();
    auto state = std::make_shared<ModifyState>();
    QList<PendingDocument> batch;
    for (const CloudRecord &record : recordsToSave) {
        Error error;
        // A record that cannot be encoded gets its failure at once, and the others are still sent.
        if (const auto document = documentForRecord(record, &error))
            batch.append({record, documentIDForRecordName(record.recordID().recordName), *document});
        else
            state->result.perRecord.append({record.recordID(), std::nullopt, error});
    }
    d->saveBatch(batch, state, [state, promise] {
        // An error for the whole set by saveBatch is kept as it is; the records' own errors are
        // summed up only when there is none.
        if (!state->result.error) {
            QVariantMap partialErrors;
            // Two conflicts and nothing else leave the result without an overall error. One
            // conflict and one record refused as forbidden give partialFailure, with both listed
            // under their record names.
            bool onlyExisting = true;
            for (const CloudRecordResult &result : state->result.perRecord) {
                if (!result.error)
                    continue;
                partialErrors.insert(result.recordID.recordName, QVariant::fromValue(*result.error));
                onlyExisting = onlyExisting && result.error->code() == static_cast<long>(CloudErrorCode::serverRecordChanged);
            }
            // A record that exists already is what a create-only save expects; anything else fails the operation in part.
            if (!onlyExisting)
                state->result.error = cloudError(CloudErrorCode::partialFailure, u"Some records could not be saved to the sync server."_s)
                                          .withUserInfoValue(CloudPartialErrorsByItemIDKey, partialErrors);
        }
        succeed(promise, state->result);
    });
    return promise->future();
}

QFuture<QList<CloudRecordResult>> CouchCloudDatabase::fetchRecords(const QList<CloudRecordID> &recordIDs)
{
    auto promise = startedPromise<QList<CloudRecordResult>>();
    // Filled in the order of `recordIDs`, so that keys[i] belongs to recordIDs[i] when the rows
    // are matched below.
    QStringList keys;
    for (const CloudRecordID &recordID : recordIDs)
        keys.append(documentIDForRecordName(recordID.recordName));
    // The documents name their attachments without the contents, so the puzzle files are fetched
    // afterwards.
    d->send(u"POST"_s, d->databasePath("_all_docs"), "include_docs=true", keysBody(keys), [self = d, recordIDs, keys, promise](const Reply &reply) {
        if (reply.transportError || reply.status != 200) {
            fail(promise, self->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database));
            return;
        }
        const auto rows = decodeAllDocs(reply.body, QSet<QString>(keys.begin(), keys.end()));
        if (!rows) {
            fail(promise, unreadableAnswer());
            return;
        }
        QHash<QString, AllDocsRow> byKey;
        for (const AllDocsRow &row : *rows)
            byKey.insert(row.key, row);
        QList<CloudRecordResult> results;
        // Walks the ids asked for rather than the rows, so the results follow the caller's order
        // and an id asked twice gets two results.
        for (qsizetype i = 0; i < recordIDs.size(); ++i) {
            const auto row = byKey.constFind(keys[i]);
            // CouchDB answers each key, a missing document with an error row. A key without any
            // usable row therefore makes the answer unreadable and does not mean that the record
            // is absent.
            if (row == byKey.constEnd()) {
                fail(promise, unreadableAnswer());
                return;
            }
            // Not found, deleted and any other row error come out the same to the caller: there is
            // no such record.
            if (!row->error.isEmpty() || !row->document) {
                results.append({recordIDs[i], std::nullopt, cloudError(CloudErrorCode::unknownItem, u"The record is not on the sync server."_s)});
                continue;
            }
            const auto record = recordForDocument(*row->document, recordIDs[i].zoneID);
            if (!record) {
                // One damaged document spoils no other record of the answer; it fails alone, and asking again
                // would read the same.
                results.append({recordIDs[i], std::nullopt, unreadableRecord()});
                continue;
            }
            results.append({recordIDs[i], record, std::nullopt});
        }
        // Only records that were read go to fetchAttachments. Failed ones keep their place in
        // `results`.
        QList<CloudRecord> found;
        for (const CloudRecordResult &result : std::as_const(results)) {
            if (result.record)
                found.append(*result.record);
        }
        self->fetchAttachments(std::move(found), 0, [results, promise](QList<CloudRecord> withFiles, std::optional<Error> error) mutable {
            if (error) {
                fail(promise, *error);
                return;
            }
            // Puts the completed records back by counting only results that have one: with record,
            // error, record, the first takes withFiles[0] and the third withFiles[1].
            qsizetype next = 0;
            for (CloudRecordResult &result : results) {
                if (result.record)
                    result.record = withFiles[next++];
            }
            succeed(promise, std::move(results));
        });
    });
    return promise->future();
}

QFuture<CloudZoneChanges> CouchCloudDatabase::fetchZoneChanges(const CloudRecordZoneID &zoneID, const std::optional<QByteArray> &token, int resultsLimit)
{
    auto promise = startedPromise<CloudZoneChanges>();
    // The token is the JSON of the last sequence: CouchDB's opaque text, or a number from other servers.
    // Without a token the feed starts at its beginning: no "since" at all.
    QByteArray query = "limit=" + QByteArray::number(resultsLimit) + "&include_docs=true";
    if (token) {
        const QByteArray since = couch::sinceParameter(*token);
        // The sequence is opaque and may hold characters with a meaning in a query, so it is
        // encoded. The token "5-ab" in JSON quotes and a limit of 100 give
        // since=5-ab&limit=100&include_docs=true.
        query = "since=" + QUrl::toPercentEncoding(QString::fromUtf8(since)) + '&' + query;
    }
    d->send(u"GET"_s, d->databasePath("_changes"), query, std::nullopt, [self = d, zoneID, resultsLimit, promise](const Reply &reply) {
        // Tested before errorForReply, which would call it an invalid argument. Here a 400 is read
        // as a sequence the server cannot use, so the caller learns that its token no longer
        // serves.
        if (!reply.transportError && reply.status == 400) {
            fail(promise, cloudError(CloudErrorCode::changeTokenExpired, u"The sync server no longer knows the last change seen."_s));
            return;
        }
        if (reply.transportError || reply.status != 200) {
            fail(promise, self->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database));
            return;
        }
        const auto page = decodeChanges(reply.body);
        if (!page) {
            fail(promise, unreadableAnswer());
            return;
        }
        CloudZoneChanges changes;
        for (const QByteArray &document : page->documents) {
            // Deleted documents do not get this far: decodeChanges has left them out, so this page
            // reports no deletions.
            if (auto record = recordForDocument(document, zoneID)) {
                changes.changedRecords.append(std::move(*record));
                continue;
            }
            // The query index's design document is no record; any other document that does not read as one is
            // passed over (asking again would read the same) and named for a support request.
            const QString id = documentIdentifier(document);
            if (!id.startsWith(u"_design/"_s))
                qCWarning(lcPlatformCloud).noquote() << u"Skipped a document of the sync database that is no readable record: "_s + id.left(100);
        }
        // Taken over even if documents were skipped above, so the next fetch starts behind them
        // and does not meet them again.
        changes.serverChangeToken = page->lastSequence;
        // "pending" counts the changes left after this page. Where a server does not send it, a
        // full page means more may come: with a limit of 100, 100 rows do and 99 do not. Rows are
        // counted, not documents, because deleted ones use up the limit too.
        changes.moreComing = page->pending ? *page->pending > 0 : page->rowCount >= resultsLimit;
        // The puzzles' files come with the page: a page whose files could not be read is no page.
        self->fetchAttachments(std::move(changes.changedRecords), 0, [changes, promise](QList<CloudRecord> withFiles, std::optional<Error> error) mutable {
            if (error) {
                fail(promise, *error);
                return;
            }
            // Whatever list the captured copy held is replaced by the one with the files in it.
            changes.changedRecords = std::move(withFiles);
            succeed(promise, std::move(changes));
        });
    });
    return promise->future();
}

QFuture<CloudQueryResult> CouchCloudDatabase::performQuery(
    const CloudQuery &query, const CloudRecordZoneID &zoneID, const std::optional<QByteArray> &cursor, const QStringList &desiredKeys)
{
    auto promise = startedPromise<CloudQueryResult>();
    bool ok = true;
    // The cursor is the number of documents already delivered, written in decimal, as this method
    // itself hands it out. Text that is no number and a negative one are both refused before a
    // request is made.
    const qint64 skip = cursor ? cursor->toLongLong(&ok) : 0;
    if (!ok || skip < 0) {
        fail(promise, cloudError(CloudErrorCode::invalidArguments, u"The query's cursor is not valid."_s));
        return promise->future();
    }
    // The server returns only the members named here. recordForDocument needs "_id" and the record
    // type to build a record at all, and "_rev" becomes its change tag.
    Json fields = Json::array({"_id", "_rev", RecordTypeMember});
    for (const QString &key : desiredKeys)
        fields.push_back(toJson(key));
    // Both members must be equal to the given values, as a selector with several members requires
    // all of them to match.
    Json selector = Json::object();
    selector[RecordTypeMember] = toJson(query.recordType);
    selector[toJsonKey(query.fieldName)] = toJson(query.value);
    const Json body = {{"selector", selector}, {"fields", fields}, {"limit", QueryPageSize}, {"skip", skip}};
    d->send(u"POST"_s, d->databasePath("_find"), {}, serializeJson(body), [self = d, zoneID, skip, promise](const Reply &reply) {
        if (reply.transportError || reply.status != 200) {
            fail(promise, self->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database));
            return;
        }
        const auto documents = decodeFind(reply.body);
        if (!documents) {
            fail(promise, unreadableAnswer());
            return;
        }
        // The cursor stays unset unless the page is full: a skip of 1000 and 1000 more documents
        // give "2000", while 400 documents end the query.
        CloudQueryResult result;
        for (const QByteArray &document : *documents) {
            auto record = recordForDocument(document, zoneID);
            // One unreadable document fails the whole query, unlike in fetchZoneChanges, where it
            // is passed over.
            if (!record) {
                fail(promise, unreadableAnswer());
                return;
            }
            result.records.append(std::move(*record));
        }
        // The server keeps no cursor: the next page skips what came so far, while pages come back full.
        if (documents->size() >= QueryPageSize)
            result.cursor = QByteArray::number(skip + documents->size());
        succeed(promise, result);
    });
    return promise->future();
}

// MARK: - The container

CouchCloudContainer::CouchCloudContainer(QString containerIdentifier, CouchServerConfiguration configuration)
    : CloudContainer(containerIdentifier)
    , m_database(std::make_shared<CouchCloudDatabase>(containerIdentifier, std::move(configuration)))
{
}

CouchCloudContainer::~CouchCloudContainer() = default;

// Hands out the same database on each call. As it is shared, a caller may keep it after the
// container is gone.
std::shared_ptr<CloudDatabase> CouchCloudContainer::privateCloudDatabase()
{
    return m_database;
}

} // namespace platform
