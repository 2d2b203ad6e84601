/*
 * Parks one options view on a private holder widget and lends it to panels by plain reparenting,
 * so the view's current parent decides who deletes it.
 */
#include <VantrelUI/Printing/PageLayoutOwner.h>

#include <VantrelUI/Printing/MacPageSetupView.h>

#include <Platform/UI/Layouts/LayoutRegistry.h>

PageLayoutOwner::PageLayoutOwner(QObject *parent)
    : QObject(parent)
    , m_holder(new QWidget)
{
    MacPageSetupView::registerLayout();
}

PageLayoutOwner::~PageLayoutOwner()
{
    // The view goes with the holder unless a panel holds it now; then the panel's window takes it along.
    delete m_holder;
}

void PageLayoutOwner::loadPageSetupLayout()
{
    if (m_pageSetupView)
        return;
    QWidget *loaded = platform::LayoutRegistry::load(platform::LayoutRegistry::libraryForClass(staticMetaObject), MacPageSetupView::LayoutName, this);
    // A loaded view that did not become the outlet through setPageSetupView() would be left
    // without an owner, so it is deleted here.
    if (loaded && loaded != m_pageSetupView)
        delete loaded;
}

MacPageSetupView *PageLayoutOwner::pageSetupView() const
{
    return m_pageSetupView;
}

void PageLayoutOwner::setPageSetupView(MacPageSetupView *view)
{
    if (m_pageSetupView == view)
        return;
    // Must come before the assignment, which drops this object's pointer to the old view; a view
    // that sits in a panel is left to that panel.
    if (m_pageSetupView && m_pageSetupView->parentWidget() == m_holder)
        delete m_pageSetupView.data();
    m_pageSetupView = view;
    reclaimPageSetupView();
}

void PageLayoutOwner::reclaimPageSetupView()
{
    if (!m_pageSetupView || m_pageSetupView->parentWidget() == m_holder)
        return;
    m_pageSetupView->hide();
    m_pageSetupView->setParent(m_holder);
}
