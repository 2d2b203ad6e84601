#include "NetworkLogPresenter.h"

#include "VantrelMainMenu.h"

#include <KTUIKit/NetworkLog/KTNetworkLogWindowController.h>

#include <Platform/UI/Windows/WindowFunctions.h>

namespace
{
NetworkLogPresenter *s_shared = nullptr;

/** Shows the kit's shared log window, key and in front. */
class KitNetworkLogPresenter : public NetworkLogPresenter
{
public:
    void showWindow(QObject *sender) override
    {
        KTNetworkLogWindowController *controller = KTNetworkLogWindowController::shared();
        controller->showWindow(sender);
        if (QWidget *window = controller->window()) {
            // The log window carries the application's menus, as the puzzle and settings windows do, so that Close
            // and Quit and their keys work while it is in front.
            installMainMenuBar(window);
            platform::makeKeyAndOrderFront(window);
        }
    }
};
} // namespace

NetworkLogPresenter::~NetworkLogPresenter()
{
    if (s_shared == this)
        s_shared = nullptr;
}

NetworkLogPresenter *NetworkLogPresenter::shared()
{
    return s_shared;
}

void NetworkLogPresenter::setShared(NetworkLogPresenter *presenter)
{
    s_shared = presenter;
}

void NetworkLogPresenter::installKitNetworkLog()
{
    if (s_shared)
        return;
    // Made now, so the log holds every exchange from the launch on when the user first opens it.
    KTNetworkLogWindowController::shared();
    static KitNetworkLogPresenter presenter;
    s_shared = &presenter;
}
