#pragma once

// What the launch tests share: the recorded start-up steps, a delegate that records the open panel and the
// welcome window (which it cancels, as a user closing it does), the outside fixtures' folder, letting queued work
// run, and answering alerts.

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/Welcome/WelcomeViewController.h>
#include <Vantrel/Welcome/WelcomeWindowController.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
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

namespace launchtest
{

/** Runs what is queued: background work, the main queue and posted events. */
inline void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    QCoreApplication::processEvents();
}

/** The outside fixtures' folder: VANTREL_FIXTURES_DIR of the environment (scripts/test passes it on), else the build's. */
inline QString fixturesFolder()
{
    const QString overridden = qEnvironmentVariable("VANTREL_FIXTURES_DIR");
    return overridden.isEmpty() ? QStringLiteral(VANTREL_FIXTURES_DIR) : overridden;
}

/** Answers every alert that shows while it lives (as Return does) and keeps their headlines and messages. */
class AlertAnswerer : public QObject
{
public:
    AlertAnswerer()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *alert = qobject_cast<KTAlertPanel *>(platform::modalWindow())) {
                headlines.append(alert->messageText());
                messages.append(alert->informativeText());
                QTest::keyClick(alert, Qt::Key_Return);
            } else if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                headlines.append(box->text());
                messages.append(box->informativeText());
                box->accept();
            }
        });
        m_timer.start();
    }
    QStringList headlines;
    QStringList messages;

private:
    QTimer m_timer;
};

/** The welcome window's row of the source shown as \a name, or -1. */
inline int rowOfSource(WelcomeViewController &view, const QString &name)
{
    for (int row = 0; row < view.puzzleSourcesOutlineView()->numberOfRows(); ++row)
        if (const auto source = view.sourceItem(row); source && source->displayName() == name)
            return row;
    return -1;
}

} // namespace launchtest
