#include "KTNewsWindowController.h"

using namespace Qt::StringLiterals;

KTNewsWindowController::~KTNewsWindowController() = default;

KTNewsPresentationViewController::~KTNewsPresentationViewController() = default;

QString KTNewsWindowController::windowNibName() const
{
    return u"KTNewsWindowController"_s;
}

void KTNewsWindowController::loadWindow()
{
    KTWebWindowController::loadWindow();
    if (QWidget *loaded = window())
        loaded->setObjectName(windowNibName());
}
