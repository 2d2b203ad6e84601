// The change listener of the CouchDB record store: one long poll of the database's "_changes" at a time, kept open by
// the server's heartbeat, each answer continuing from its "last_seq".

#include <Platform/Cloud/CouchRecordStore.h>

#include <Platform/Cloud/CouchDocuments.h>
#include <Platform/Cloud/CouchRecordStore_p.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/PropertyList/Json.h>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

/** The server sends an empty line this often (milliseconds) while nothing changes. */
constexpr const char *HeartbeatMilliseconds = "30000";
/** Three heartbeats missed: the connection is taken for lost. */
constexpr double IdleTimeout = 90.0;

/** One listener's state, shared with its request's completion and its timer. Main thread only. */
class ListenerLoop : public std::enable_shared_from_this<ListenerLoop>
{
public:
    ListenerLoop(std::weak_ptr<CouchCloudDatabasePrivate> store, CloudChangeListenerHandlers handlers)
        : m_store(std::move(store))
        , m_handlers(std::move(handlers))
    {
    }

    /** Sends the next poll once the server's pause is over. */
    void poll()
    {
        if (m_ended)
            return;
        const double deferral = m_handlers.deferral ? m_handlers.deferral() : 0.0;
        if (deferral > 0) {
            wait(deferral);
            return;
        }
        const auto store = m_store.lock();
        if (!store) {
            m_ended = true;
            return;
        }
        const QByteArray query = "feed=longpoll&since=" + QUrl::toPercentEncoding(QString::fromUtf8(m_since)) + "&heartbeat=" + HeartbeatMilliseconds;
        const std::weak_ptr<ListenerLoop> weak = weak_from_this();
        m_request = store->send(
            u"GET"_s, store->databasePath("_changes"), query, std::nullopt,
            [weak](const Reply &reply) {
                if (const auto self = weak.lock())
                    self->answered(reply);
            },
            // Uncompressed: a compressing server holds each heartbeat back, and the poll would seem silent.
            URLSessionConfiguration::DefaultMaximumResponseBytes, IdleTimeout, CouchCloudDatabasePrivate::Encoding::Identity);
    }

    /** Ends the loop: the request in flight is cancelled and nothing more is sent or told. */
    void end()
    {
        m_ended = true;
        if (m_timer)
            m_timer->invalidate();
        if (const auto store = m_store.lock(); store && m_request)
            store->cancel(*m_request);
        m_request.reset();
    }

private:
    void answered(const Reply &reply)
    {
        m_request.reset();
        if (m_ended)
            return;
        const auto store = m_store.lock();
        if (!store) {
            m_ended = true;
            return;
        }
        if (reply.transportError || reply.status != 200) {
            failed(store->errorForReply(reply, CouchCloudDatabasePrivate::Target::Database));
            return;
        }
        const auto page = couch::decodeChanges(reply.body);
        if (!page) {
            failed(cloudError(CloudErrorCode::internalError, u"The sync server's answer could not be read."_s));
            return;
        }
        // Opaque text from CouchDB, a number from other servers: sent back as the text it came as.
        m_since = couch::sinceParameter(page->lastSequence);
        if (m_handlers.answered)
            m_handlers.answered(page->rowCount > 0);
        poll();
    }

    void failed(const Error &error)
    {
        const std::optional<double> delay = m_handlers.failed ? m_handlers.failed(error) : std::nullopt;
        if (!delay || m_ended) {
            m_ended = true;
            return;
        }
        wait(*delay);
    }

    void wait(double seconds)
    {
        if (m_timer)
            m_timer->invalidate();
        const std::weak_ptr<ListenerLoop> weak = weak_from_this();
        if (!(seconds > 0)) {
            MainQueue::async([weak] {
                if (const auto self = weak.lock())
                    self->poll();
            });
            return;
        }
        m_timer = Timer::scheduledTimer(seconds, false, [weak](Timer &) {
            if (const auto self = weak.lock())
                self->poll();
        });
    }

    const std::weak_ptr<CouchCloudDatabasePrivate> m_store;
    const CloudChangeListenerHandlers m_handlers;
    // The first poll reports only what changes after it: what came before is the fetch's.
    QByteArray m_since = "now";
    std::optional<quint64> m_request;
    std::shared_ptr<Timer> m_timer;
    bool m_ended = false;
};

class CouchChangeListener : public CloudChangeListener
{
public:
    explicit CouchChangeListener(std::shared_ptr<ListenerLoop> loop)
        : m_loop(std::move(loop))
    {
    }
    ~CouchChangeListener() override { m_loop->end(); }

private:
    std::shared_ptr<ListenerLoop> m_loop;
};

} // namespace

std::unique_ptr<CloudChangeListener> CouchCloudDatabase::listenForChanges(const CloudRecordZoneID &, CloudChangeListenerHandlers handlers)
{
    auto loop = std::make_shared<ListenerLoop>(d, std::move(handlers));
    loop->poll();
    return std::make_unique<CouchChangeListener>(std::move(loop));
}

} // namespace platform
