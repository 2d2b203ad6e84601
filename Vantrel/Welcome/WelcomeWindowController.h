#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include "WelcomePanel.h"
#include "WelcomeViewController.h"

#include <QObject>
#include <QPointer>

#include <memory>

class PuzzleArchive;

/**
 * One showing of the welcome window: its frameless panel with the welcome view as content. The application
 * delegate makes one, gives it the library and the enabled sources, centres and runs it, then reads
 * wasCancelled() and closes it. Main thread only.
 */
class VANTRELAPP_EXPORT WelcomeWindowController : public QObject
{
    Q_OBJECT
public:
    using SourcePointer = WelcomeViewController::SourcePointer;

    explicit WelcomeWindowController(QObject *parent = nullptr);
    ~WelcomeWindowController() override;

    WelcomeViewController *welcomeViewController() const { return m_welcomeViewController; }
    /** The panel; its content view is the welcome view (so the outline exists before any sources arrive). */
    WelcomePanel *window() const { return m_window; }

    const QList<SourcePointer> &puzzleSources() const { return m_puzzleSources; }
    /** Stores the sources here and in the view controller, which reloads its outline. */
    void setPuzzleSources(const QList<SourcePointer> &sources);
    bool wasCancelled() const { return m_wasCancelled; }
    void setWasCancelled(bool cancelled) { m_wasCancelled = cancelled; }
    std::shared_ptr<PuzzleArchive> puzzleArchive() const { return m_welcomeViewController->puzzleArchive(); }
    void setPuzzleArchive(const std::shared_ptr<PuzzleArchive> &archive) { m_welcomeViewController->setPuzzleArchive(archive); }

    /** Centres the panel on its screen and brings it to the front with the keyboard. */
    void showCentred();
    /**
     * Shows the panel and waits until a button, the calendar or Escape ends it, answering its result. The panel
     * is not modal: the windows its menu opens come in front of it and take input meanwhile.
     */
    int runModal();
    void close();

private:
    WelcomeViewController *m_welcomeViewController = nullptr;
    QPointer<WelcomePanel> m_window;
    QList<SourcePointer> m_puzzleSources;
    bool m_wasCancelled = false;
};
