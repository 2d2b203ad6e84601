/*
 * Shows desktop notifications over D-Bus and turns the service's signals into answers for one
 * response handler. m_delivered ties the two directions together: add() stores the number the
 * service returns under the caller's identifier, and the signal slots look that number up to find
 * the identifier again. An entry goes away with the first action, closing or removal, so one shown
 * notification gives at most one answer. Calls are asynchronous, and their handlers run when the
 * reply arrives.
 */
#include "UserNotificationCenter.h"

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

namespace platform
{

namespace
{

const QString NotificationErrorDomain = u"PlatformUserNotificationErrorDomain"_s;
// NotificationClosed's reason for a notification the person closed.
constexpr uint ClosedByUser = 2;

} // namespace

UserNotificationCenter &UserNotificationCenter::current()
{
    // Lives as long as the process: handlers of delivered notifications may answer at any time.
    static auto *center = new UserNotificationCenter(QDBusConnection::sessionBus());
    return *center;
}

UserNotificationCenter::UserNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::make_unique<QDBusConnection>(bus))
{
    // The slots are connected by name, so renaming them or changing their QDBusMessage parameter
    // breaks delivery at run time without a compile error.
    m_bus->connect(Service, Path, Interface, u"ActionInvoked"_s, this, SLOT(actionInvoked(QDBusMessage)));
    m_bus->connect(Service, Path, Interface, u"NotificationClosed"_s, this, SLOT(notificationClosed(QDBusMessage)));
}

UserNotificationCenter::~UserNotificationCenter()
{
    m_bus->disconnect(Service, Path, Interface, u"ActionInvoked"_s, this, SLOT(actionInvoked(QDBusMessage)));
    m_bus->disconnect(Service, Path, Interface, u"NotificationClosed"_s, this, SLOT(notificationClosed(QDBusMessage)));
}

Error UserNotificationCenter::errorFromReply(const QDBusMessage &reply)
{
    // The description is fixed text, and the bus's own message goes along as the further detail.
    return Error::withDescription(NotificationErrorDomain, 1, u"The desktop's notification service is not available."_s, reply.errorMessage());
}

void UserNotificationCenter::requestAuthorization(int options, AuthorizationHandler handler)
{
    (void)options;
    // Serves as a probe: the content of the reply is not read, only whether one came.
    const QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"GetServerInformation"_s);
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    // The watcher is a child of this object, which is also the connection's context, so a centre
    // destroyed before the reply never calls the handler.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, handler = std::move(handler)] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (!handler)
            return;
        if (reply.type() == QDBusMessage::ReplyMessage)
            handler(true, std::nullopt);
        else
            handler(false, errorFromReply(reply));
    });
}

void UserNotificationCenter::add(const QString &identifier, const UserNotificationContent &content, CompletionHandler handler)
{
    QVariantMap hints;
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(u"desktop-entry"_s, entry);
    // The second argument is the number of the notification to replace, and 0 asks for a new one.
    // If "sync" was delivered as 7, adding "sync" again sends 7 and the text changes in place.
    // Actions are listed as pairs of key and label, and the final -1 leaves the display time to
    // the server.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"Notify"_s);
    // The "default" action is what a click on the notification sends.
    call << QGuiApplication::applicationDisplayName() << m_delivered.value(identifier, 0u) << QString() << content.title << content.body
         << QStringList {DefaultActionIdentifier, content.title} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier, handler = std::move(handler)] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // A reply without arguments carries no number to remember, so it counts as a failure; an
        // earlier entry for the identifier then stays unchanged.
        const bool delivered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        if (delivered)
            m_delivered.insert(identifier, reply.arguments().constFirst().toUInt());
        if (handler)
            handler(delivered ? std::nullopt : std::optional(errorFromReply(reply)));
    });
}

void UserNotificationCenter::removeDeliveredNotifications(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        const auto found = m_delivered.constFind(identifier);
        // Unknown identifiers, and repeats within the list, are skipped without a call to the
        // service.
        if (found == m_delivered.constEnd())
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"CloseNotification"_s);
        call << found.value();
        (void)m_bus->asyncCall(call);
        // Removed at once: the closing the service then announces is not the person's answer.
        m_delivered.erase(found);
    }
}

void UserNotificationCenter::actionInvoked(const QDBusMessage &message)
{
    const uint id = message.arguments().value(0).toUInt();
    const QString action = message.arguments().value(1).toString();
    // The signals also announce notifications of other programs. A number not in the table gives
    // an empty identifier and is ignored, so a request needs a non-empty identifier for its answer
    // to arrive.
    const QString identifier = m_delivered.key(id);
    if (identifier.isEmpty())
        return;
    // Servers close a notification after its action; that closing is no second answer.
    m_delivered.remove(identifier);
    // The entry is already gone here, so a handler that adds the same identifier again gets a new
    // notification rather than replacing the answered one.
    if (m_responseHandler)
        m_responseHandler({identifier, action});
}

void UserNotificationCenter::notificationClosed(const QDBusMessage &message)
{
    const uint id = message.arguments().value(0).toUInt();
    const uint reason = message.arguments().value(1).toUInt();
    const QString identifier = m_delivered.key(id);
    if (identifier.isEmpty())
        return;
    // Forgotten whatever the reason, since the number no longer names a visible notification and
    // must not be sent as one to replace.
    m_delivered.remove(identifier);
    // Only a closing by hand is an answer: reason 2 reports the dismiss action, while any other,
    // such as expiry, just drops the entry.
    if (reason == ClosedByUser && m_responseHandler)
        m_responseHandler({identifier, DismissActionIdentifier});
}

} // namespace platform
