/*
 * Loads a controller's view and answers which window shows it without causing that load:
 * loadView() raises a flag, and window() checks it before going near view().
 */
#include "KTViewController.h"

#include <QWidget>

KTViewController::KTViewController(QObject *parent)
    : platform::ViewController(parent)
{
}

KTViewController::KTViewController(const QString &nibName, const QString &nibLibrary, QObject *parent)
    : platform::ViewController(nibName, nibLibrary, parent)
{
}

KTViewController::~KTViewController() = default;

QWidget *KTViewController::window() const
{
    if (!m_viewIsLoaded)
        return nullptr;
    QWidget *view = const_cast<KTViewController *>(this)->isViewLoaded() ? const_cast<KTViewController *>(this)->view() : nullptr;
    if (!view)
        return nullptr;
    // A hidden view without a parent counts as its own window in Qt, so view->window() would
    // return the view itself instead of null.
    if (!view->parentWidget() && !view->isVisible())
        return nullptr;
    return view->window();
}

void KTViewController::loadView()
{
    if (!nibName().isEmpty())
        platform::ViewController::loadView();
    else
        setView(new QWidget);
    m_viewIsLoaded = true;
}
