/*
 * Gives custom-drawn views accessible parts that are not widgets. An element hangs under a view or
 * under another element, and its screen position and selected state are worked out through that
 * parent. Its accessible interface is made on first request, remembered by id and deleted with the
 * element. Elements have to be owned by a shared_ptr, since both the interface and the links from
 * children to their parent start from weak_from_this().
 */
#include "AccessibilityElement.h"

#include "AccessibilityContainer.h"
#include "AccessibilityCustomAction.h"
#include "AccessibilityInterfaces_p.h"

#include <QAccessible>
#include <QCoreApplication>

namespace platform
{

AccessibilityContainer::AccessibilityContainer()
{
    // A view that names itself while it is being built makes Qt build its interface then.
    detail::installAccessibilityFactory();
}

AccessibilityContainer::~AccessibilityContainer() = default;

AccessibilityCustomAction::AccessibilityCustomAction(QString name, Handler handler)
    : m_name(std::move(name))
    , m_handler(std::move(handler))
{
}

std::shared_ptr<AccessibilityCustomAction> AccessibilityCustomAction::create(const QString &name, Handler handler)
{
    return std::make_shared<AccessibilityCustomAction>(name, std::move(handler));
}

bool AccessibilityCustomAction::perform() const
{
    // Calling an empty std::function would throw, hence the test.
    return m_handler ? m_handler() : false;
}

AccessibilityElement::AccessibilityElement()
{
    // Views showing elements need the factory of container interfaces before anyone asks about them.
    detail::installAccessibilityFactory();
}

AccessibilityElement::~AccessibilityElement()
{
    // The interface is QAccessible's; it goes with the element (unless the application already tore the
    // accessibility cache down).
    if (m_interfaceId && QCoreApplication::instance() && QAccessible::accessibleInterface(m_interfaceId))
        QAccessible::deleteAccessibleInterface(m_interfaceId);
}

QRectF AccessibilityElement::screenFrame() const
{
    // A frame set explicitly in screen coordinates wins over the computed one.
    if (m_screenFrame)
        return *m_screenFrame;
    const QRectF frame = frameInParentSpace();
    const QWidget *view = containingView();
    if (!view)
        return frame;
    // Only the origin is mapped; the size is kept. A 50 by 30 frame at (10, 20) in a view whose
    // corner is at (100, 200) on screen gives (110, 220), still 50 by 30.
    return QRectF(view->mapToGlobal(frame.topLeft()), frame.size());
}

void AccessibilityElement::setFocused(bool focused)
{
    m_focused = focused;
}

// An element has one kind of parent at a time: setting a view drops the parent element, and
// setParentElement() does the reverse.
void AccessibilityElement::setParentView(QWidget *view)
{
    m_parentView = view;
    m_parentElement.reset();
}

void AccessibilityElement::setParentElement(const std::shared_ptr<AccessibilityElement> &parent)
{
    m_parentElement = parent;
    m_parentView = nullptr;
}

void AccessibilityElement::clearParent()
{
    m_parentElement.reset();
    m_parentView = nullptr;
}

// The element's own view comes first, then that of the nearest ancestor that has one; null when
// the chain ends without a view.
QWidget *AccessibilityElement::containingView() const
{
    if (QWidget *view = parentView())
        return view;
    // Walk up through parent elements; the loop bound guards against a cycle made by mistake.
    std::shared_ptr<AccessibilityElement> parent = parentElement();
    for (int depth = 0; parent && depth < 1000; ++depth) {
        if (QWidget *view = parent->parentView())
            return view;
        parent = parent->parentElement();
    }
    return nullptr;
}

void AccessibilityElement::setChildren(const QList<std::shared_ptr<AccessibilityElement>> &children)
{
    m_children = children;
    // Null while the element is not yet owned by a shared_ptr, as during its construction; the
    // children are then stored but not linked back to it.
    const auto self = weak_from_this().lock();
    for (const auto &child : children) {
        if (child && self)
            child->setParentElement(self);
    }
}

QList<std::shared_ptr<AccessibilityElement>> AccessibilityElement::selectedChildren() const
{
    QList<std::shared_ptr<AccessibilityElement>> result;
    // The selection does not keep children alive, so those destroyed since it was set drop out
    // here.
    for (const auto &weak : m_selectedChildren) {
        if (auto child = weak.lock())
            result.append(child);
    }
    return result;
}

void AccessibilityElement::setSelectedChildren(const QList<std::shared_ptr<AccessibilityElement>> &children)
{
    m_selectedChildren.clear();
    for (const auto &child : children)
        m_selectedChildren.append(child);
    // Set for an empty list as well, which tells a selection cleared on purpose from one never
    // given.
    m_hasSelection = true;
}

// The parent holds the selection, and a parent element takes precedence over the view. A view that
// is not an AccessibilityContainer fails the cast, leaving the list empty and the answer false.
bool AccessibilityElement::isSelected() const
{
    QList<std::shared_ptr<AccessibilityElement>> selected;
    if (const auto parent = parentElement())
        selected = parent->selectedChildren();
    else if (const auto *container = dynamic_cast<const AccessibilityContainer *>(parentView()))
        selected = container->selectedAccessibilityElements();
    return std::any_of(selected.begin(), selected.end(), [this](const auto &element) { return element.get() == this; });
}

QAccessibleInterface *AccessibilityElement::accessibleInterface() const
{
    // The id alone is not enough: QAccessible may have dropped the interface since, in which case
    // a new one is registered below and replaces the id.
    if (m_interfaceId) {
        if (QAccessibleInterface *existing = QAccessible::accessibleInterface(m_interfaceId))
            return existing;
    }
    // Only elements owned by a shared_ptr can be offered: the interface holds its element weakly.
    std::weak_ptr<AccessibilityElement> self = std::const_pointer_cast<AccessibilityElement>(weak_from_this().lock());
    if (self.expired())
        return nullptr;
    detail::installAccessibilityFactory();
    auto *interface = new detail::ElementInterface(std::move(self));
    // From here QAccessible owns the interface; the stored id lets later calls find it and the
    // destructor delete it.
    m_interfaceId = QAccessible::registerAccessibleInterface(interface);
    return interface;
}

} // namespace platform
