#include <Gridscape/View/PuzzleAlertPresenter.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>

#include <QWidget>

PuzzleAlertPresenter::~PuzzleAlertPresenter() = default;

void KitAlertPresenter::presentAlert(QWidget *window, const QString &title, const QString &message)
{
    // A widget always has a window; without one the kit would run the alert application-modally and block,
    // which this presenter promises not to do, so nothing is shown then.
    if (!window)
        return;
    ktRunSimpleInformationalPanel(title, message, {}, {}, window);
}
