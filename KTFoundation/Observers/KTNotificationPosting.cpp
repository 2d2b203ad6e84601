/*
 * Routes both posting calls to the process-wide default centre, the short form through the full
 * one without user info.
 */
#include <KTFoundation/Observers/KTNotificationPosting.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

void ktPostNotification(const void *sender, const QString &name, const QVariantMap &userInfo)
{
    platform::NotificationCenter::defaultCenter().post(name, sender, userInfo);
}

void ktSendNotification(const void *sender, const QString &name)
{
    ktPostNotification(sender, name);
}
