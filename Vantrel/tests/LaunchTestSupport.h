#pragma once

// What the launch tests share: the recorded start-up steps and a delegate that records the open panel.

#include <Vantrel/App/AppDelegate.h>

#include <QStringList>

/** Every start-up step in order, from the application object on. */
extern QStringList g_launchSteps;

class RecordingDelegate : public AppDelegate
{
    Q_OBJECT
public:
    int openPanels = 0;

protected:
    void runOpenPanel() override
    {
        ++openPanels;
        g_launchSteps.append(QStringLiteral("open panel"));
    }
};

inline RecordingDelegate &recordingDelegate()
{
    return *static_cast<RecordingDelegate *>(AppDelegate::shared());
}
