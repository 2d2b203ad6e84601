#pragma once

// What the launch tests share: the recorded start-up steps and a delegate that records the open panel and the
// welcome window (which it cancels, as a user closing it does).

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/Welcome/WelcomeViewController.h>
#include <Vantrel/Welcome/WelcomeWindowController.h>

#include <QStringList>
#include <QTimer>

#include <functional>

/** Every start-up step in order, from the application object on. */
extern QStringList g_launchSteps;

class RecordingDelegate : public AppDelegate
{
    Q_OBJECT
public:
    int openPanels = 0;
    int welcomeWindows = 0;
    /** When set, each welcome window really runs and this is called once it shows, in place of cancelling it. */
    std::function<void(WelcomeWindowController &controller)> whileWelcomeWindowShows;

protected:
    void runOpenPanel() override
    {
        ++openPanels;
        g_launchSteps.append(QStringLiteral("open panel"));
    }
    void runWelcomeWindow(WelcomeWindowController &controller) override
    {
        ++welcomeWindows;
        g_launchSteps.append(QStringLiteral("welcome window"));
        if (whileWelcomeWindowShows) {
            QTimer::singleShot(0, &controller, [this, &controller] { whileWelcomeWindowShows(controller); });
            AppDelegate::runWelcomeWindow(controller);
            return;
        }
        controller.welcomeViewController()->stopModalAndCancel();
    }
};

inline RecordingDelegate &recordingDelegate()
{
    return *static_cast<RecordingDelegate *>(AppDelegate::shared());
}
