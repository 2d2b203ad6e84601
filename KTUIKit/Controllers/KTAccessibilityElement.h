#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>
#include <Platform/UI/Accessibility/AccessibilityElement.h>

#include <QAccessible>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QWidget;

/** An accessibility parent: none, a view, or another element. */
using KTAccessibilityParent = std::variant<std::monostate, QWidget *, std::shared_ptr<platform::AccessibilityElement>>;
using KTAccessibilityElements = QList<std::shared_ptr<platform::AccessibilityElement>>;

/**
 * The kit's base of accessibility elements for parts of custom-drawn views (the grid's words and squares).
 * It keeps nothing of its own: each property reads and writes the platform element's attribute through the
 * element's own (virtual) accessor, so a subclass that overrides an accessor is seen through the property.
 * Absent strings, lists and objects read as none; writing none clears the attribute.
 */
class KTUIKIT_EXPORT KTAccessibilityElement : public platform::AccessibilityElement
{
public:
    KTAccessibilityElement();
    ~KTAccessibilityElement() override;

    /** The frame in the parent's space (the containing view's coordinates). */
    QRectF accessibilityFrameInContainerSpace() const { return frameInParentSpace(); }
    void setAccessibilityFrameInContainerSpace(const QRectF &frame) { setFrameInParentSpace(frame); }
    std::optional<QAccessible::Role> accessibilityRole() const;
    void setAccessibilityRole(std::optional<QAccessible::Role> role) { setRole(role.value_or(QAccessible::NoRole)); }
    std::optional<QString> accessibilityLabel() const;
    void setAccessibilityLabel(const std::optional<QString> &label) { setLabel(label.value_or(QString())); }
    KTAccessibilityParent accessibilityParent() const;
    void setAccessibilityParent(const KTAccessibilityParent &parent);
    std::optional<KTAccessibilityElements> accessibilityChildren() const;
    void setAccessibilityChildren(const std::optional<KTAccessibilityElements> &children) { setChildren(children.value_or(KTAccessibilityElements())); }
    std::optional<KTAccessibilityElements> accessibilitySelectedChildren() const;
    void setAccessibilitySelectedChildren(const std::optional<KTAccessibilityElements> &children)
    {
        setSelectedChildren(children.value_or(KTAccessibilityElements()));
    }
    /** The value when it is a string; a value of any other kind reads as none. */
    std::optional<QString> accessibilityValue() const;
    void setAccessibilityValue(const std::optional<QString> &value) { setValue(value ? QVariant(*value) : QVariant()); }
    /** The frame on the screen. */
    QRectF accessibilityFrame() const { return screenFrame(); }
    void setAccessibilityFrame(const QRectF &frame) { setScreenFrame(frame); }
    bool ktIsAccessibilityFocused() const { return isFocused(); }
    void setKtIsAccessibilityFocused(bool focused) { setFocused(focused); }

    /** Always true: the element is offered to assistive applications. */
    bool isAccessibilityElement() const { return true; }
    /** The identifier, or "" when there is none. */
    QString accessibilityIdentifier() const;
};

/**
 * A custom action whose handler receives the action itself. The action and its handler do not keep each
 * other alive: performed after the last owner let the action go, it answers false without calling the
 * handler.
 */
KTUIKIT_EXPORT std::shared_ptr<platform::AccessibilityCustomAction> ktAccessibilityCustomAction(
    const QString &name, std::function<bool(platform::AccessibilityCustomAction &action)> handler);
