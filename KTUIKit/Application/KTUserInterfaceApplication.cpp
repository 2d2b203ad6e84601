/*
 * Sets up process-wide state when the application object is built, and gives typed access to that
 * object and its delegate. The login methods keep no state: each call goes to the autostart entry
 * of the running program, after a main-thread check.
 */
#include "KTUserInterfaceApplication.h"

#include "KTAppearanceStyle.h"
#include "KTApplicationInfo.h"
#include "KTAutostartEntry.h"
#include "KTUserInterfaceApplicationDelegate.h"

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

KTUserInterfaceApplication::KTUserInterfaceApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    KTHTTPRequest::setDefaultUserAgent(ktDefaultUserAgentString());
    // Owned by the application, so the observation ends before the QApplication base is torn down.
    m_appearanceObservation = std::make_unique<KTApplicationAppearanceObservation>();
}

KTUserInterfaceApplication::~KTUserInterfaceApplication() = default;

KTUserInterfaceApplication *KTUserInterfaceApplication::ktSharedApplication()
{
    return qobject_cast<KTUserInterfaceApplication *>(QCoreApplication::instance());
}

KTUserInterfaceApplicationDelegate *KTUserInterfaceApplication::ktDelegate()
{
    // Null both when no delegate is set and when it is of another class, so callers must check.
    return qobject_cast<KTUserInterfaceApplicationDelegate *>(platform::Application::delegate());
}

bool KTUserInterfaceApplication::launchesAtLogin() const
{
    platform::checkMainThread("KTUserInterfaceApplication::launchesAtLogin");
    return KTAutostartEntry::forRunningApplication().launchesAtLogin();
}

void KTUserInterfaceApplication::setLaunchesAtLogin(bool launch)
{
    platform::checkMainThread("KTUserInterfaceApplication::setLaunchesAtLogin");
    // The current state comes from the virtual launchesAtLogin(), so a subclass that overrides it
    // also affects whether the entry is changed.
    KTAutostartEntry::forRunningApplication().setLaunchesAtLogin(launch, launchesAtLogin());
}

bool KTUserInterfaceApplication::_launchesAtLogin() const
{
    platform::checkMainThread("KTUserInterfaceApplication::_launchesAtLogin");
    return KTAutostartEntry::forRunningApplication().legacyLaunchesAtLogin();
}

void KTUserInterfaceApplication::_setLaunchesAtLogin(bool launch)
{
    platform::checkMainThread("KTUserInterfaceApplication::_setLaunchesAtLogin");
    KTAutostartEntry::forRunningApplication().setLegacyLaunchesAtLogin(launch);
}
