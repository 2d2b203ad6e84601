#include "TabView.h"

#include <Platform/UI/Events/KeyEvent.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QTabBar>

#include <utility>

namespace platform
{

TabView::TabView(QWidget *parent)
    : QTabWidget(parent)
{
    // A click on a tab reaches Qt's current index first; it is then taken as a selection of that item, so that
    // a subclass's override runs for the user's choices too.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_quiet || index < 0)
            return;
        selectTabViewItemAtIndex(index);
    });
    // The tab bar takes arrow keys for itself; key equivalents are offered to the tab view first.
    tabBar()->installEventFilter(this);
}

bool TabView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabBar() && event->type() == QEvent::KeyPress && performKeyEquivalent(KeyEvent::fromQKeyEvent(*static_cast<QKeyEvent *>(event))))
        return true;
    return QTabWidget::eventFilter(watched, event);
}

TabView::~TabView() = default;

void TabView::addTabViewItem(const QString &identifier, const QString &label, QWidget *view)
{
    const bool quiet = std::exchange(m_quiet, true);
    const int index = addTab(view, label);
    tabBar()->setTabData(index, identifier);
    m_quiet = quiet;
}

void TabView::removeTabViewItemAtIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    const bool quiet = std::exchange(m_quiet, true);
    QWidget *view = widget(index);
    removeTab(index);
    delete view;
    m_quiet = quiet;
}

QString TabView::identifierOfTabViewItemAtIndex(int index) const
{
    return tabBar()->tabData(index).toString();
}

int TabView::indexOfTabViewItemWithIdentifier(const QString &identifier) const
{
    for (int index = 0; index < count(); ++index) {
        if (identifierOfTabViewItemAtIndex(index) == identifier)
            return index;
    }
    return NotFound;
}

int TabView::indexOfSelectedTabViewItem() const
{
    return count() == 0 ? NotFound : currentIndex();
}

void TabView::selectTabViewItemAtIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    const bool quiet = std::exchange(m_quiet, true);
    setCurrentIndex(index);
    m_quiet = quiet;
}

bool TabView::performKeyEquivalent(const KeyEvent &)
{
    return false;
}

void TabView::keyPressEvent(QKeyEvent *event)
{
    if (performKeyEquivalent(KeyEvent::fromQKeyEvent(*event))) {
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

} // namespace platform
