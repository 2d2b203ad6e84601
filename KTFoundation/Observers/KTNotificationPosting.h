#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QVariantMap>

/**
 * Posts the notification `name` with `sender` as its object and `userInfo` on the default centre,
 * synchronously on the calling thread. Main-thread observers still receive it on the main thread.
 */
KTFOUNDATION_EXPORT void ktPostNotification(const void *sender, const QString &name, const QVariantMap &userInfo = {});

/** Posts `name` with `sender` as its object and no user info on the default centre. */
KTFOUNDATION_EXPORT void ktSendNotification(const void *sender, const QString &name);
