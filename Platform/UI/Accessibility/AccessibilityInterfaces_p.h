#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleWidget>

#include <memory>

namespace platform
{
class AccessibilityElement;
}

namespace platform::detail
{

/** The interface QAccessible sees for one AccessibilityElement; it holds the element weakly. */
class ElementInterface : public QAccessibleInterface, public QAccessibleActionInterface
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

private:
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

/** Installs the factory that gives container views their interface (once). */
void installAccessibilityFactory();

} // namespace platform::detail
