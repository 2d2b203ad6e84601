#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>

/**
 * The secrets the live objects of the networking layer hold (passwords, tokens, URL passwords), kept in memory
 * only so the network log can blank them out of what it shows. An object adds its secrets under its own address
 * and removes them when it goes; nothing here is written or logged. Thread-safe.
 */
class KTFOUNDATION_EXPORT KTSecretsInUse
{
public:
    KTSecretsInUse() = delete;

    /** Records `secret` for `owner`; an empty text is ignored. */
    static void add(const void *owner, const QString &secret);
    /** Replaces every secret of `owner` of one purpose (`slot`) with `secret` (none when empty). */
    static void set(const void *owner, int slot, const QString &secret);
    /** Forgets every secret of `owner`. */
    static void removeOwner(const void *owner);
    /** Every distinct secret recorded now, longest first (so a redaction replaces a longer one before its parts). */
    static QStringList all();
};
