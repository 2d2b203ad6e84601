#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Responders/ActionResponder.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>

class QMenu;

/**
 * Vantrel's application delegate: the launch hooks, the no-documents choice, the Sources menu, the
 * application's own menu commands (Open as New, Close, Quit) and the puzzle window's routing after a solve.
 * Main thread only.
 */
class VANTRELAPP_EXPORT AppDelegate : public KTApplicationDelegate, public PuzzleApplicationRouting, public platform::UserInterfaceValidations
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;

    /**
     * With no document open after launching: the open panel (there is no welcome window yet), once; a launch
     * that asked for files or addresses presents nothing.
     */
    void presentUIForNoDocumentsRestored(bool launchOpenedSomething);
    bool didPresentNoDocumentsUI() const { return m_didPresentNoDocumentsUI; }

    /**
     * Rebuilds \a menu (the Sources menu) from the enabled sources of the application's aggregator, its items
     * sending to the application's puzzle-opening actions. Done at did-finish-launching and again whenever
     * kUserPuzzleSourceListChangedNote is posted; nothing without a VantrelApp that has its aggregator.
     */
    void updateSourcesMenu(QMenu *menu);
    void userPuzzleSourceListChanged();

    /** PuzzleApplicationRouting: the source's next unfinished puzzle, through the application's puzzle-opening actions. */
    void openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier) override;
    void presentUIForUntitledDocument() override;

    /** Whether the application may quit now (nothing holds it back in this version). */
    virtual bool applicationShouldTerminate();
    /** Quits when applicationShouldTerminate() says so. */
    void terminate();

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(const platform::UserInterfaceItem &item) override;

protected:
    /** Shows the open panel for the no-documents choice (tests replace it). */
    virtual void runOpenPanel();

private:
    bool m_didPresentNoDocumentsUI = false;
    platform::ObserverToken m_sourceListObserver;
};
