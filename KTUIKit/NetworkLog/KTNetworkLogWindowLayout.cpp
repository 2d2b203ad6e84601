// The network log window's layout, registered by name in the kit: the console filling the window above a row
// of buttons (Clear on the left; Scroll to End and Save… on the right).

#include "KTNetworkLogConsoleView.h"
#include "KTNetworkLogWindowController.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Windows/Window.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

// The button joins its parent at once, so the caller only has to place it. The title goes through
// the kit's localization, while the object name stays the same in every language.
QPushButton *logButton(const QString &title, const QString &name, KTNetworkLogWindowController *controller,
    void (KTNetworkLogWindowController::*action)(QObject *), QWidget *parent)
{
    auto *button = new QPushButton(KTUIKitLocalizedString(title), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    // The enabled state is read once, while the window is built; nothing here follows a later
    // change of it.
    button->setEnabled(controller->buttonsEnabled());
    // The controller is the connection's context object, so a click can't reach a controller that
    // has been destroyed. The action receives the button itself as its sender.
    QObject::connect(button, &QPushButton::clicked, controller, [controller, action, button] { (controller->*action)(button); });
    return button;
}

// An owner of another class gives null before anything is created. The window has no parent here
// and passes to the caller through the return value; the console and buttons are its children and
// go with it.
QWidget *buildNetworkLogWindow(QObject *owner)
{
    auto *controller = qobject_cast<KTNetworkLogWindowController *>(owner);
    if (!controller)
        return nullptr;
    auto *window = new platform::Window;
    // Its first size fits small screens and large scales too; later the size the user chose comes back.
    QSize size(720, 520);
    // With 640 x 480 available the window opens at 576 x 432; without a screen it keeps 720 x 520.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    window->resize(size);
    window->setMinimumSize(360, 200);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(10);
    auto *console = new KTNetworkLogConsoleView(window);
    console->setObjectName(u"console"_s);
    console->setFrameShape(QFrame::NoFrame);
    // The console alone has a stretch factor, so it takes the extra height when the window grows.
    column->addWidget(console, 1);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(logButton(u"Clear"_s, u"clearButton"_s, controller, &KTNetworkLogWindowController::clearConsole, window));
    row->addStretch(1);
    row->addWidget(logButton(u"Scroll to End"_s, u"scrollToEndButton"_s, controller, &KTNetworkLogWindowController::scrollToEndOfDocument, window));
    row->addWidget(logButton(u"Save…"_s, u"saveButton"_s, controller, &KTNetworkLogWindowController::saveToFile, window));
    column->addLayout(row);
    window->setInitialFirstResponder(console);
    controller->setConsoleTextView(console);
    return window;
}

} // namespace

void KTNetworkLogWindowController::registerLayout()
{
    static std::once_flag once;
    // Later calls do nothing, and a call made while the first is still running waits for it, so
    // both registrations are done when any call returns.
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTNetworkLogWindowController::staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), u"KTNetworkLogWindowController"_s, &buildNetworkLogWindow);
    });
}
