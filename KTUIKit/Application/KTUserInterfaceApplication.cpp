#include "KTUserInterfaceApplication.h"

#include "KTAppearanceStyle.h"
#include "KTApplicationInfo.h"
#include "KTUserInterfaceApplicationDelegate.h"

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <Platform/UI/Application/Application.h>

KTUserInterfaceApplication::KTUserInterfaceApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    KTHTTPRequest::setDefaultUserAgent(ktDefaultUserAgentString());
    m_appearanceObservation = std::make_unique<KTApplicationAppearanceObservation>();
}

KTUserInterfaceApplication::~KTUserInterfaceApplication() = default;

KTUserInterfaceApplication *KTUserInterfaceApplication::ktSharedApplication()
{
    return qobject_cast<KTUserInterfaceApplication *>(QCoreApplication::instance());
}

KTUserInterfaceApplicationDelegate *KTUserInterfaceApplication::ktDelegate()
{
    return qobject_cast<KTUserInterfaceApplicationDelegate *>(platform::Application::delegate());
}
