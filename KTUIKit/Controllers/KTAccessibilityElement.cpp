/*
 * Translates between the platform element's own marks of absence (NoRole, a null string, an empty
 * list) and optionals, and builds custom actions. Each getter calls the virtual accessor once and
 * tests that result, so the value checked is the value returned.
 */
#include "KTAccessibilityElement.h"

#include <QWidget>

KTAccessibilityElement::KTAccessibilityElement() = default;
KTAccessibilityElement::~KTAccessibilityElement() = default;

std::optional<QAccessible::Role> KTAccessibilityElement::accessibilityRole() const
{
    const QAccessible::Role value = role();
    if (value == QAccessible::NoRole)
        return std::nullopt;
    return value;
}

std::optional<QString> KTAccessibilityElement::accessibilityLabel() const
{
    const QString value = label();
    // Only a null string is absent: an empty but non-null label is returned as "".
    if (value.isNull())
        return std::nullopt;
    return value;
}

KTAccessibilityParent KTAccessibilityElement::accessibilityParent() const
{
    // An element parent takes precedence; the view is asked for only when there is none.
    if (auto element = parentElement())
        return element;
    if (QWidget *view = parentView())
        return view;
    return std::monostate();
}

void KTAccessibilityElement::setAccessibilityParent(const KTAccessibilityParent &parent)
{
    // A variant holding a null pointer fails both tests and clears the parent, just as monostate
    // does.
    if (const auto *view = std::get_if<QWidget *>(&parent); view && *view)
        setParentView(*view);
    else if (const auto *element = std::get_if<std::shared_ptr<platform::AccessibilityElement>>(&parent); element && *element)
        setParentElement(*element);
    else
        clearParent();
}

std::optional<KTAccessibilityElements> KTAccessibilityElement::accessibilityChildren() const
{
    const KTAccessibilityElements value = children();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<KTAccessibilityElements> KTAccessibilityElement::accessibilitySelectedChildren() const
{
    const KTAccessibilityElements value = selectedChildren();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> KTAccessibilityElement::accessibilityValue() const
{
    const QVariant raw = value();
    // The stored type is tested because toString() would also convert: a value holding the number
    // 5 gives none, not "5".
    if (raw.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return raw.toString();
}

QString KTAccessibilityElement::accessibilityIdentifier() const
{
    const QString value = identifier();
    return value.isNull() ? QStringLiteral("") : value;
}

std::shared_ptr<platform::AccessibilityCustomAction> ktAccessibilityCustomAction(
    const QString &name, std::function<bool(platform::AccessibilityCustomAction &action)> handler)
{
    auto action = platform::AccessibilityCustomAction::create(name);
    // The handler reaches the action through a weak reference, so the two do not keep each other alive.
    std::weak_ptr<platform::AccessibilityCustomAction> box = action;
    action->setHandler([box, handler = std::move(handler)]() {
        // The locked pointer keeps the action alive throughout the call, even if the handler drops
        // its last other owner. An empty handler answers false instead of throwing
        // std::bad_function_call.
        const auto alive = box.lock();
        if (!alive || !handler)
            return false;
        return handler(*alive);
    });
    return action;
}
