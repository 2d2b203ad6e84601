#include "KTUserInterfaceApplicationDelegate.h"

namespace
{
QPointer<KTUserInterfaceApplicationDelegate> &sharedControllerSlot()
{
    static QPointer<KTUserInterfaceApplicationDelegate> controller;
    return controller;
}
} // namespace

KTUserInterfaceApplicationDelegate::KTUserInterfaceApplicationDelegate(QObject *parent)
    : QObject(parent)
{
    setSharedController(this);
}

KTUserInterfaceApplicationDelegate::~KTUserInterfaceApplicationDelegate() = default;

KTUserInterfaceApplicationDelegate *KTUserInterfaceApplicationDelegate::sharedController()
{
    return sharedControllerSlot();
}

void KTUserInterfaceApplicationDelegate::setSharedController(KTUserInterfaceApplicationDelegate *controller)
{
    sharedControllerSlot() = controller;
}
