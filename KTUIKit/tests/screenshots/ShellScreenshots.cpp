// Screenshots of the application shell's windows: a simple alert, a choice alert and the save alert in the
// light and the dark appearance, a choice alert as a sheet on a window, and the notification panel over a
// window. Run under Xvfb by scripts/screenshots (once per scale); the PNGs go to the folder given with --output.

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Application/KTPackageUpdateAlerts.h>
#include <KTUIKit/Panels/KTNotificationPanel.h>

#include <Platform/UI/Windows/Sheets.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <memory>

#include "KitScreenshotSupport.h"

using namespace Qt::StringLiterals;

namespace
{

// Each alert is a local that lives until the function returns, and save is handed the widget
// itself, so an alert that is still open does not get in the way of the next picture.
void alerts(const QString &appearance)
{
    auto simple = ktStandardSimpleAlert(u"Puzzle Answers Unavailable"_s, u"This puzzle does not include its answers, so it cannot be checked or revealed."_s);
    // This alert is made without a button title, so its buttons are asked for before it is shown
    // and grabbed.
    simple->ensureButtons();
    simple->show();
    kitshots::save(simple.get(), u"alert-simple-"_s + appearance);

    auto choice = ktStandardSimpleAlert(u"Reveal the whole puzzle?"_s, u"Revealing fills in every square. Your solving time will not count."_s, u"Reveal"_s,
        std::nullopt, u"Cancel"_s, std::nullopt);
    choice->show();
    kitshots::save(choice.get(), u"alert-choice-"_s + appearance);

    auto saveAlert = standardSaveAlertWithHeadlineMessage(u"Do you want to save the changes made to “Sunday Stumper”?"_s);
    saveAlert->show();
    kitshots::save(saveAlert.get(), u"alert-save-"_s + appearance);
}

// The three alerts of a package update check, each with its window frame.
void updateAlerts(const QString &appearance)
{
    const platform::PackageUpdate update {u"vantrel"_s, u"1.4.2-1"_s, u"1.5.0-1"_s};
    // The pairs hold unique_ptr and cannot be copied, so they are built in place and the loop
    // below binds them by reference. The array owns the alerts until the function returns.
    const std::pair<std::unique_ptr<KTAlertPanel>, QString> shots[] = {
        {KTPackageUpdateAlerts::upToDateAlert(u"vantrel"_s, u"1.4.2-1"_s), u"update-up-to-date-"_s},
        {KTPackageUpdateAlerts::updateAvailableAlert(update, true), u"update-available-"_s},
        {KTPackageUpdateAlerts::updateAvailableAlert(update, false), u"update-available-no-centre-"_s},
        {KTPackageUpdateAlerts::checkFailedAlert(u"The system’s package service (PackageKit) is not available."_s), u"update-failed-"_s},
    };
    for (const auto &[alert, name] : shots) {
        alert->ensureButtons();
        alert->show();
        // frameGeometry includes the window manager's frame only once the window has been framed,
        // so pending events are dealt with before it is read.
        kitshots::settle();
        // The rectangle grows by 10 on every side: a frame of 400 by 150 is saved as 420 by 170.
        kitshots::saveScreenArea(alert->frameGeometry().adjusted(-10, -10, 10, 10), name + appearance);
        // The picture is cut from the screen, so an alert left visible could show up in the next
        // one.
        alert->hide();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kitshots::readArguments(app);

    // The appearance is switched before the calls that build the alerts, so each set is made under
    // the appearance its file names carry.
    switchToLightAppearance();
    alerts(u"light"_s);
    updateAlerts(u"light"_s);
    switchToDarkAppearance();
    alerts(u"dark"_s);
    updateAlerts(u"dark"_s);

    // The calls above leave the dark appearance on, so the loop has to set the light one again for
    // its first pass.
    for (const QString &appearance : {u"light"_s, u"dark"_s}) {
        if (appearance == u"light"_s)
            switchToLightAppearance();
        else
            switchToDarkAppearance();
        std::unique_ptr<QWidget> window(kitshots::documentWindow(420));
        window->show();
        kitshots::settle();
        // The alert's answer goes to the callback, which ignores it; control comes back here with
        // the sheet still up, ready to be grabbed.
        ktRunContinueOrCancelAlert(u"Check the whole puzzle?"_s, u"Incorrect letters will be marked."_s, u"Check"_s, std::nullopt, window.get(), [](bool) {});
        kitshots::settle();
        kitshots::saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), u"alert-sheet-"_s + appearance);
        // No one presses a button, so the sheet is ended from code, before the panel is shown and
        // before the window under it is destroyed.
        if (QWidget *sheet = platform::attachedSheet(window.get()))
            platform::endSheet(sheet, KTAlertSecondButtonReturn);

        KTNotificationPanel panel(u"The puzzle “Sunday Stumper” was added to your library."_s);
        // Set before the panel is presented, because the panel must still be on screen when the
        // area is grabbed; closePanel takes it down afterwards.
        panel.setAutodismissInterval(0);
        panel.presentNotification();
        kitshots::settle();
        // The wider margin of 40 takes in what lies around the panel, including the document
        // window, which stays open until the end of the pass.
        kitshots::saveScreenArea(panel.frameGeometry().adjusted(-40, -40, 40, 40), u"notification-panel-"_s + appearance);
        panel.closePanel();
    }
    return 0;
}
