#pragma once

// An open-panel runner for tests: records each panel's window and options and answers it from a queue of
// choices (no choice left: cancelled), without showing anything.

#include <Platform/UI/Panels/OpenPanel.h>

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <memory>

namespace vantrel::test
{

class ScriptedOpenPanelRunner : public platform::OpenPanelRunner
{
public:
    struct Panel
    {
        QPointer<QWidget> window;
        platform::OpenPanelOptions options;
    };

    /** Installs a new runner for the scope of the returned pointer's owner (uninstall() puts the dialogs back). */
    static std::shared_ptr<ScriptedOpenPanelRunner> install()
    {
        auto runner = std::make_shared<ScriptedOpenPanelRunner>();
        platform::OpenPanelRunner::setCurrent(runner);
        return runner;
    }
    static void uninstall() { platform::OpenPanelRunner::setCurrent(nullptr); }

    /** The answers of the next panels, in order; an empty list is a cancelled panel. */
    std::deque<QList<QUrl>> choices;
    QList<Panel> panels;

    void beginSheet(QWidget *window, const platform::OpenPanelOptions &options, platform::OpenPanelCompletion completion) override
    {
        panels.append(Panel {window, options});
        QList<QUrl> urls;
        if (!choices.empty()) {
            urls = choices.front();
            choices.pop_front();
        }
        if (completion)
            completion(urls);
    }
};

} // namespace vantrel::test
