/*
 * Builds a small view with one push button and places it in a band at the top of a window. The
 * first controller constructed registers the layout; loading the view runs buildLayout(), which
 * hands the button to its controller, and viewDidLoad() then copies the stored title, target and
 * action into it. Setters store their value first and touch the button only when it exists, so
 * they work before and after loading. ktAddTitlebarAccessoryViewController() loads the view and
 * hangs it in an existing menu bar or in a new strip.
 */
#include "KTWindowTitleButtonViewController.h"

#include <KTUIKit/Logging.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString LayoutName = u"KTWindowTitleButtonViewController"_s;

QWidget *buildLayout(QObject *owner)
{
    // An owner of another class still gets the view, but no controller learns of the button.
    auto *controller = qobject_cast<KTWindowTitleButtonViewController *>(owner);
    auto *view = new QWidget;
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(4, 2, 4, 2);
    auto *button = new platform::Button(view);
    row->addWidget(button);
    if (controller)
        controller->setButton(button);
    return view;
}

} // namespace

KTWindowTitleButtonViewController::KTWindowTitleButtonViewController(QObject *parent)
    : KTWindowTitleButtonViewController(LayoutName, KTUIKitBundleName(), parent)
{
}

KTWindowTitleButtonViewController::KTWindowTitleButtonViewController(const QString &, const QString &, QObject *parent)
    : KTViewController(LayoutName, KTUIKitBundleName(), parent)
{
    // The registry has to know the layout before a view is first loaded, and the constructor runs
    // ahead of that; the flag lets later controllers skip the registration.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), LayoutName, &buildLayout);
    });
}

KTWindowTitleButtonViewController::~KTWindowTitleButtonViewController() = default;

QString KTWindowTitleButtonViewController::nibName() const
{
    return LayoutName;
}

QString KTWindowTitleButtonViewController::nibLibrary() const
{
    return KTUIKitBundleName();
}

void KTWindowTitleButtonViewController::setButtonTitle(const QString &title)
{
    platform::checkMainThread("KTWindowTitleButtonViewController::setButtonTitle");
    m_buttonTitle = title;
    // The layout pass stays inside this check because it asks for view(), which would build the
    // view just to store a title.
    if (m_button) {
        m_button->setText(title);
        layOutView();
    }
}

void KTWindowTitleButtonViewController::setButtonTarget(QObject *target)
{
    platform::checkMainThread("KTWindowTitleButtonViewController::setButtonTarget");
    m_buttonTarget = target;
    if (m_button)
        m_button->setTarget(target);
}

void KTWindowTitleButtonViewController::setButtonAction(const QString &action)
{
    platform::checkMainThread("KTWindowTitleButtonViewController::setButtonAction");
    m_buttonAction = action;
    if (m_button)
        m_button->setAction(action);
}

void KTWindowTitleButtonViewController::viewDidLoad()
{
    KTViewController::viewDidLoad();
    if (m_button) {
        m_button->setText(m_buttonTitle);
        m_button->setTarget(m_buttonTarget);
        m_button->setAction(m_buttonAction);
    }
    layOutView();
}

// The row is activated first so that the size hint read below already reflects the new title;
// updateGeometry() then tells a surrounding layout, if there is one, that the hint changed.
void KTWindowTitleButtonViewController::layOutView()
{
    QWidget *view = this->view();
    if (QLayout *layout = view->layout())
        layout->activate();
    view->updateGeometry();
    // Outside any layout (not placed yet) the view takes its natural size itself.
    if (!view->parentWidget() || !view->parentWidget()->layout())
        view->resize(view->sizeHint());
    platform::layoutSubtreeIfNeeded(view);
}

bool ktAddTitlebarAccessoryViewController(QWidget *window, KTViewController *controller)
{
    platform::checkMainThread("ktAddTitlebarAccessoryViewController");
    if (!window || !controller)
        return false;
    QWidget *view = controller->view();
    QMenuBar *bar = nullptr;
    auto *mainWindow = qobject_cast<QMainWindow *>(window);
    // Asks for menuWidget() because QMainWindow::menuBar() would create an empty bar when there is
    // none. The cast gives null for a menu widget of another class.
    if (mainWindow)
        bar = qobject_cast<QMenuBar *>(mainWindow->menuWidget());
    else if (window->layout())
        bar = qobject_cast<QMenuBar *>(window->layout()->menuBar());
    if (bar) {
        bar->setCornerWidget(view, Qt::TopRightCorner);
        view->show();
        return true;
    }
    if (!mainWindow && !window->layout()) {
        qCWarning(lcKTUIKit, "A title-bar accessory needs a window with a layout or a menu bar; it is not shown");
        return false;
    }
    auto *strip = new QWidget;
    strip->setObjectName(u"KTTitlebarAccessoryStrip"_s);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch takes up the spare width and so pushes the view to the trailing end of the
    // strip.
    row->addStretch();
    row->addWidget(view);
    if (mainWindow) {
        mainWindow->setMenuWidget(strip);
    } else {
        strip->setParent(window);
        window->layout()->setMenuBar(strip);
    }
    // Widgets added to a window that is already visible stay hidden until they are shown
    // explicitly.
    strip->show();
    view->show();
    return true;
}
