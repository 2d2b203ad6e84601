/*
 * Creates a controller's view lazily and decides who deletes it. view() calls loadView() when
 * there is none, which asks LayoutRegistry for a widget and passes it to setView(), and
 * viewDidLoad() follows once a view exists. The view sits in a QPointer, so one deleted by its
 * widget tree reads as null and the next view() builds another.
 */
#include "ViewController.h"

#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QWidget>

namespace platform
{

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{
}

ViewController::ViewController(const QString &nibName, const QString &nibLibrary, QObject *parent)
    : QObject(parent)
    , m_nibName(nibName)
    , m_nibLibrary(nibLibrary)
{
}

ViewController::~ViewController()
{
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

QWidget *ViewController::view()
{
    checkMainThread("ViewController::view");
    // While m_loading is set, a nested call from inside loadView() gets the current pointer,
    // possibly null, instead of starting a second load.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        m_loading = false;
        if (m_view)
            viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(QWidget *view)
{
    checkMainThread("ViewController::setView");
    if (view == m_view)
        return;
    if (m_view && !m_view->parentWidget())
        m_view->deleteLater();
    m_view = view;
    if (view)
        Q_EMIT viewLoaded(view);
}

QString ViewController::nibLibrary() const
{
    return m_nibLibrary.isEmpty() ? LayoutRegistry::libraryForClass(*metaObject()) : m_nibLibrary;
}

void ViewController::loadView()
{
    const QString name = nibName();
    QWidget *loaded = name.isEmpty() ? nullptr : LayoutRegistry::load(nibLibrary(), name, this);
    if (!loaded) {
        qCWarning(lcPlatformUI, "%s could not load its view (layout \"%ls\"); using an empty one", metaObject()->className(), qUtf16Printable(name));
        loaded = new QWidget;
    }
    // A view already set during the load is kept.
    if (!m_view)
        setView(loaded);
}

} // namespace platform
