#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>

class QObject;

/**
 * Adopted by a document or a window (through multiple inheritance) that redirects action messages while its
 * window is key. The application asks the key window's document first, then the key window.
 */
class KTUIKIT_EXPORT KTTargetActionOverrideHandler
{
public:
    virtual ~KTTargetActionOverrideHandler();
    /** The target to use instead of \a proposedTarget for \a action from \a sender, or null to leave it. */
    virtual QObject *overrideTarget(const QString &action, QObject *proposedTarget, QObject *sender) = 0;
};

/**
 * The target \a action goes to: the key window's document's override, else the key window's own override,
 * else \a proposedTarget. Without a key window, the proposed target.
 */
KTUIKIT_EXPORT QObject *ktEffectiveActionTarget(const QString &action, QObject *proposedTarget, QObject *sender);
