#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleObject>
#include <QAccessibleWidget>

#include <memory>

namespace platform
{
class AccessibilityElement;
}

namespace platform::detail
{

/**
 * The interface QAccessible sees for one AccessibilityElement; it holds the element weakly. An element with
 * content text offers it read-only through the text interface.
 */
class ElementInterface : public QAccessibleInterface, public QAccessibleActionInterface, public QAccessibleTextInterface
{
public:
    explicit ElementInterface(std::weak_ptr<AccessibilityElement> element);

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QString contentText() const;

    std::weak_ptr<AccessibilityElement> m_element;
};

/** The interface of a view that implements AccessibilityContainer: its child widgets, then its elements. */
class ContainerViewInterface : public QAccessibleWidget
{
public:
    explicit ContainerViewInterface(QWidget *view);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessible::Role role() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
};

/**
 * The application as Qt's bridge presents it, with the attached popovers that have the keyboard among its
 * windows: Qt leaves every pop-up window out, so a popover that takes the focus would be outside the tree.
 */
class ApplicationInterface : public QAccessibleApplication
{
public:
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
};

/** The interface of a popover: a window whose parent, while it is a pop-up, is the application. */
class PopoverInterface : public QAccessibleWidget
{
public:
    explicit PopoverInterface(QWidget *popover);
    QAccessibleInterface *parent() const override;
};

/** Installs the factory that gives container views their interface (once). */
void installAccessibilityFactory();

} // namespace platform::detail
