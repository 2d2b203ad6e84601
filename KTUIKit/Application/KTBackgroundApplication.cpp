/*
 * Ties the shared activation object into an application's launch and its modal sessions.
 */
#include "KTBackgroundApplication.h"

#include <KTUIKit/Application/KTBackgroundAppActivation.h>

#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/WindowFunctions.h>

KTBackgroundApplication::~KTBackgroundApplication() = default;

void KTBackgroundApplication::finishLaunching()
{
    // Started first, so that notifications posted during the base class's launch are already
    // observed.
    KTBackgroundAppActivation::shared().start();
    KTApplication::finishLaunching();
}

int KTBackgroundApplication::runModalForWindow(QWidget *window)
{
    KTBackgroundAppActivation &activation = KTBackgroundAppActivation::shared();
    const int level = platform::windowLevel(window);
    activation.activateTransiently();
    platform::setWindowLevel(window, platform::WindowLevel::Floating);
    platform::makeKeyAndOrderFront(window);
    const int code = platform::runModal(window);
    // The window is used again after the session, so it must outlive it.
    platform::setWindowLevel(window, level);
    activation.releaseModalReason();
    return code;
}
