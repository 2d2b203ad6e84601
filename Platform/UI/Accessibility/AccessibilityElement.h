#pragma once

#include <PlatformUI/platformui_export.h>

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class QAccessibleInterface;

namespace platform
{

class AccessibilityCustomAction;

/**
 * An accessibility element standing for a part of a custom-drawn view (a grid square, a word): what screen
 * readers see in place of the view's pixels. Its parent is a view (which lists it through
 * AccessibilityContainer) or another element; its frame is given in the parent's space (the coordinates of
 * the nearest view above it) and turned into a screen rectangle through that view.
 *
 * Elements are owned by std::shared_ptr: a parent element holds its children, a parent is held weakly. Each
 * element is offered to QAccessible by a QAccessibleInterface made on first use (accessibleInterface()),
 * which goes when the element goes. Every accessor is virtual, so a subclass may compute any of them.
 *
 * Qt 6.4 has no selection interface: selected children are reported through each child's `selected` state.
 * Main thread only.
 */
class PLATFORMUI_EXPORT AccessibilityElement : public std::enable_shared_from_this<AccessibilityElement>
{
public:
    AccessibilityElement();
    virtual ~AccessibilityElement();
    AccessibilityElement(const AccessibilityElement &) = delete;
    AccessibilityElement &operator=(const AccessibilityElement &) = delete;

    static std::shared_ptr<AccessibilityElement> create() { return std::make_shared<AccessibilityElement>(); }

    /** The role; NoRole stands for none. */
    virtual QAccessible::Role role() const { return m_role; }
    virtual void setRole(QAccessible::Role role) { m_role = role; }
    /** The label (the accessible name); a null string stands for none. */
    virtual QString label() const { return m_label; }
    virtual void setLabel(const QString &label) { m_label = label; }
    /** The value: any variant; the accessible value text is its string form. */
    virtual QVariant value() const { return m_value; }
    virtual void setValue(const QVariant &value) { m_value = value; }
    /** The identifier; a null string stands for none. */
    virtual QString identifier() const { return m_identifier; }
    virtual void setIdentifier(const QString &identifier) { m_identifier = identifier; }

    virtual QRectF frameInParentSpace() const { return m_frameInParentSpace; }
    virtual void setFrameInParentSpace(const QRectF &frame) { m_frameInParentSpace = frame; }
    /** The frame on the screen: one set explicitly, else the parent-space frame mapped through the containing view. */
    virtual QRectF screenFrame() const;
    virtual void setScreenFrame(const std::optional<QRectF> &frame) { m_screenFrame = frame; }

    virtual bool isFocused() const { return m_focused; }
    virtual void setFocused(bool focused);
    /** Whether the element can take the focus (a square of a grid can, a group of them cannot). */
    virtual bool isFocusable() const { return isFocused(); }
    /**
     * The text a screen reader reads as the element's content (through QAccessibleTextInterface), for an element
     * that stands for a text field; none for other elements.
     */
    virtual std::optional<QString> contentText() const { return std::nullopt; }

    /** The parent view, when the parent is a view. */
    virtual QWidget *parentView() const { return m_parentView; }
    /** The parent element, when the parent is an element. */
    virtual std::shared_ptr<AccessibilityElement> parentElement() const { return m_parentElement.lock(); }
    void setParentView(QWidget *view);
    void setParentElement(const std::shared_ptr<AccessibilityElement> &parent);
    void clearParent();
    /** The nearest view above the element (its own parent view, or its parent element's), or null. */
    QWidget *containingView() const;

    virtual QList<std::shared_ptr<AccessibilityElement>> children() const { return m_children; }
    /** Sets the children (held strongly); each child's parent becomes this element. */
    virtual void setChildren(const QList<std::shared_ptr<AccessibilityElement>> &children);
    /** The selected children; none selected and no selection at all are both empty. */
    virtual QList<std::shared_ptr<AccessibilityElement>> selectedChildren() const;
    virtual void setSelectedChildren(const QList<std::shared_ptr<AccessibilityElement>> &children);
    /** Whether the parent lists this element among its selected children. */
    bool isSelected() const;
    /** Whether selected children were ever set (the children are then selectable). */
    bool tracksSelection() const { return m_hasSelection; }

    virtual QList<std::shared_ptr<AccessibilityCustomAction>> customActions() const { return m_customActions; }
    virtual void setCustomActions(const QList<std::shared_ptr<AccessibilityCustomAction>> &actions) { m_customActions = actions; }

    /** The interface QAccessible knows this element by, registered on first use. */
    QAccessibleInterface *accessibleInterface() const;

private:
    QAccessible::Role m_role = QAccessible::NoRole;
    QString m_label;
    QVariant m_value;
    QString m_identifier;
    QRectF m_frameInParentSpace;
    std::optional<QRectF> m_screenFrame;
    bool m_focused = false;
    QPointer<QWidget> m_parentView;
    std::weak_ptr<AccessibilityElement> m_parentElement;
    QList<std::shared_ptr<AccessibilityElement>> m_children;
    QList<std::weak_ptr<AccessibilityElement>> m_selectedChildren;
    bool m_hasSelection = false;
    QList<std::shared_ptr<AccessibilityCustomAction>> m_customActions;
    mutable QAccessible::Id m_interfaceId = 0;
};

} // namespace platform
