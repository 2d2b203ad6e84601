#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDBusConnection;
class QDBusMessage;

namespace platform
{

/** What a notification says. */
struct UserNotificationContent
{
    QString title;
    QString body;
    bool operator==(const UserNotificationContent &) const = default;
};

/** The person's answer to a delivered notification. */
struct UserNotificationResponse
{
    QString requestIdentifier;
    QString actionIdentifier;
    bool operator==(const UserNotificationResponse &) const = default;
};

/**
 * Notifications shown by the desktop's notification service (org.freedesktop.Notifications, session bus).
 *
 * Notification servers keep no per-application permission, so authorisation is granted exactly when the
 * service answers. A request identifier names one notification: adding another request with it replaces the
 * one shown. A click on the notification is the default action; closing it by hand is the dismiss action;
 * both reach the response handler. Main thread only; handlers run on the main thread.
 */
class PLATFORMUI_EXPORT UserNotificationCenter : public QObject
{
    Q_OBJECT
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString Interface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString DefaultActionIdentifier = QStringLiteral("default");
    static inline const QString DismissActionIdentifier = QStringLiteral("dismiss");
    /** Authorisation options; accepted as asked, since the service has no notion of them. */
    enum AuthorizationOption : int { Badge = 1, Sound = 2, Alert = 4 };

    using AuthorizationHandler = std::function<void(bool granted, const std::optional<Error> &error)>;
    using CompletionHandler = std::function<void(const std::optional<Error> &error)>;
    using ResponseHandler = std::function<void(const UserNotificationResponse &response)>;

    /** The application's centre, on the session bus. */
    static UserNotificationCenter &current();

    explicit UserNotificationCenter(const QDBusConnection &bus, QObject *parent = nullptr);
    ~UserNotificationCenter() override;

    void requestAuthorization(int options, AuthorizationHandler handler);
    /** Shows a notification now, replacing one delivered under the same identifier. */
    void add(const QString &identifier, const UserNotificationContent &content, CompletionHandler handler = {});
    /** Closes the delivered notifications with these identifiers. */
    void removeDeliveredNotifications(const QStringList &identifiers);
    /** The identifiers of the notifications shown now. */
    QStringList deliveredIdentifiers() const { return m_delivered.keys(); }
    void setResponseHandler(ResponseHandler handler) { m_responseHandler = std::move(handler); }

private Q_SLOTS:
    void actionInvoked(const QDBusMessage &message);
    void notificationClosed(const QDBusMessage &message);

private:
    static Error errorFromReply(const QDBusMessage &reply);

    std::unique_ptr<QDBusConnection> m_bus; // held through a pointer so users of this header need no QtDBus
    QHash<QString, uint> m_delivered;
    ResponseHandler m_responseHandler;
};

} // namespace platform
