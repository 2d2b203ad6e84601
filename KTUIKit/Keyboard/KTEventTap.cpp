#include "KTEventTap.h"

#include "KTEventTap_p.h"

#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Keyboard/KTKeyboardState.h>
#include <KTUIKit/Logging.h>

using namespace Qt::Literals::StringLiterals;

QString ktEventFilterAuthorizationName(KTEventFilterAuthorization authorization)
{
    switch (authorization) {
    case KTEventFilterAuthorization::undetermined:
        return u"undetermined"_s;
    case KTEventFilterAuthorization::denied:
        return u"denied"_s;
    case KTEventFilterAuthorization::granted:
        return u"granted"_s;
    }
    return QString();
}

void ktLogEventTapFailure(KTEventFilterAuthorization authorization)
{
    qCWarning(lcKTUIKit, "%s", qUtf8Printable(u"KTEVENTTAP: Failed to create an event tap. Authorization: "_s + ktEventFilterAuthorizationName(authorization)));
}

KTEventFilterDelegate::~KTEventFilterDelegate() = default;

std::unique_ptr<KTEventFilter> KTEventFilter::make(quint64, KTEventFilterDelegate *)
{
    ktLogEventTapFailure(authorization());
    return nullptr;
}

KTEventFilterAuthorization KTEventFilter::authorization()
{
    return KTEventFilterAuthorization::denied;
}

QString ktEventString(const platform::KeyEvent &event)
{
    if (event.modifierFlags & (platform::ModifierCommand | platform::ModifierControl) || !event.virtualKeyCode)
        return QString();
    const std::shared_ptr<KTKeyboardState> state = KTKeyTranslator::shared().currentKeyboardState();
    if (!state)
        return QString();
    // A key that types nothing gives the empty string, never a string holding a NUL character.
    const std::optional<QString> typed = state->translate(*event.virtualKeyCode, event.modifierFlags & platform::ModifierShift);
    return typed && !typed->isEmpty() ? typed->left(1) : QString();
}
