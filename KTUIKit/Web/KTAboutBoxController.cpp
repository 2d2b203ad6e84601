/*
 * Puts the about box's view into a window and shows that window centred. The constructor either
 * adopts the window it is given or builds one around the view, so the other methods work on a
 * window that is already set.
 */
#include "KTAboutBoxController.h"

#include "KTAboutBoxViewController.h"

#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Windows/WindowFunctions.h>

#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

KTAboutBoxController::KTAboutBoxController(QWidget *window, QMap<QString, QString> creditsLocalizedStrings, QObject *parent)
    : platform::WindowController(parent)
    , m_aboutBoxViewController(new KTAboutBoxViewController(std::move(creditsLocalizedStrings), this))
{
    if (window) {
        setWindow(window);
        return;
    }
    // Titled and closable only: the window's size follows its content.
    window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(u"KTAboutBoxWindow"_s);
    // The localized text carries a "%@" placeholder, which QString::arg() would not recognise, so
    // it is replaced by hand.
    window->setWindowTitle(KTUIKitLocalizedString(u"About %@"_s).replace(u"%@"_s, ktApplicationName()));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds the window to its layout's size hint, so it resizes by itself when the credits area
    // changes size and the layout is activated.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_aboutBoxViewController->view());
    setWindow(window);
}

KTAboutBoxController::~KTAboutBoxController()
{
    // The window (and the view in it) goes with the base; the view controller first, while its views exist.
    delete m_aboutBoxViewController.data();
}

void KTAboutBoxController::showAboutBox()
{
    if (!isWindowLoaded())
        return;
    platform::centerWindow(window());
    showWindow();
}

void KTAboutBoxController::preloadWindow()
{
    (void)window();
}

bool KTAboutBoxController::isWindowVisible() const
{
    // The loaded check comes first, so window() is not called without a window; the cast is there
    // because this method is const.
    return isWindowLoaded() && const_cast<KTAboutBoxController *>(this)->window()->isVisible();
}
