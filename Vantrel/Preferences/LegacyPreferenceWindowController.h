#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <Vantrel/Preferences/PreferencesOutlets.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Windows/WindowController.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class PuzzleAggregator;
class PuzzleSourceUI;

/**
 * The settings window's base controller: the window (the layout "Preferences": tabs for behaviour, navigation,
 * appearance and sources), the behaviour and navigation controls with their user defaults, the choice of what
 * shows when no puzzle is open (with its one-time migration from two older keys), the puzzle folder, and the
 * source sheet's actions. PreferenceWindowController adds the rest; only that class is ever made, once, as
 * sharedInstance().
 *
 * Every control writes its user default at once; there is no Apply step and closing the window keeps
 * everything. Main thread only.
 */
class VANTRELAPP_EXPORT LegacyPreferenceWindowController : public platform::WindowController, public platform::ActionHandlers
{
    Q_OBJECT
public:
    /** The layout the window is made from. */
    static inline const QString LayoutName = QStringLiteral("Preferences");
    /** The user default holding the identifier of the tab shown last. */
    static inline const QString SelectedPreferencePaneKey = QStringLiteral("SelectedPreferencePaneKey");
    /** The two keys the no-documents choice replaced. */
    static inline const QString DisplayWelcomeDialogKey = QStringLiteral("DisplayWelcomeDialog");
    static inline const QString DisplayOpenDialogKey = QStringLiteral("DisplayOpenDialog");
    /** The drag type of a source row: the source's unique identifier as text. */
    static inline const QString SourceIdentifierDragType = QStringLiteral("com.fenwary.vantrel.puzzle-source-identifier");

    ~LegacyPreferenceWindowController() override;

    QString windowNibName() const override { return LayoutName; }

    /** The process's one controller (a PreferenceWindowController), made on first use and kept until the application object goes. */
    static LegacyPreferenceWindowController &sharedInstance();
    /** The shared controller when it has been made, else null. */
    static LegacyPreferenceWindowController *sharedInstanceIfMade();

    /** @name The puzzle folder
     * @{ */
    /** "$XDG_DATA_HOME/Vantrel/Puzzles": where the library lives. */
    static QString defaultPuzzlesFolderPath();
    /** Always defaultPuzzlesFolderPath(): the folder chosen here is stored but the library stays where it is. */
    QString puzzleFolder() const { return defaultPuzzlesFolderPath(); }
    /** Asks for a folder in a sheet on the window; on OK, updateUserSelectedPuzzleFolderPath(). */
    void choosePuzzleFolder();
    /** Shows \a path in the folder field and stores it under "PuzzleFolder". */
    void updateUserSelectedPuzzleFolderPath(const QString &path);
    /** @} */

    /** @name What shows when no puzzle is open
     * @{ */
    /**
     * The stored option ("PuzzleAutoOpenBehavior"). When either older key ("DisplayWelcomeDialog",
     * "DisplayOpenDialog") exists it is first turned into an option, stored, and both older keys removed.
     */
    static std::optional<QString> savedNewPuzzlesUserPreference();
    static bool shouldShowPuzzleChooserForAutoOpen();
    static bool shouldShowStandardFileDialogForAutoOpen();
    /** The matrix tag of the saved option: 0 welcome window, 1 open panel, 2 nothing; 0 for anything else. */
    static int tagForSavedNewPuzzlesOption();
    /** The option of a matrix tag; tags above 2 (and below 0) give the welcome window. */
    static QString optionForSavedNewPuzzlesTag(int tag);
    /** @} */

    /** @name Sources
     * @{ */
    std::shared_ptr<PuzzleAggregator> puzzleAggregator() const { return m_puzzleAggregator; }
    /** Takes the application's aggregator and follows its list changes (those of an earlier one no longer). */
    void setPuzzleAggregator(const std::shared_ptr<PuzzleAggregator> &aggregator);
    /** The aggregator's list (empty without one). */
    QList<std::shared_ptr<PuzzleSourceUI>> puzzleSources() const;
    QList<std::shared_ptr<PuzzleSourceUI>> sourceArray() const { return puzzleSources(); }
    /** The aggregator's sources, in order, that are switched on or are groups. */
    QList<std::shared_ptr<PuzzleSourceUI>> userEnabledPuzzleSources() const;
    /** Stores the aggregator's list under "PuzzleSources". */
    void writePuzzleSourcesToDefaults();
    /** The source of the outline's selected row, or null. */
    virtual std::shared_ptr<PuzzleSourceUI> selectedPuzzleSource() const;
    /** A source is selected, and it is neither a group nor a shipped source. */
    bool canEditSelectedSource() const;
    /** Shows the sources tab. */
    void selectSourcesTab();
    /** @} */

    /** @name The source sheet
     * @{ */
    /** Empties the sheet and shows it on the window to add a source. */
    void showAddHTTPSourcePanel();
    /** Fills the sheet from the selected source and shows it to edit that source (only with a changeable selection). */
    void edit();
    /** Appends a copy of the selected source named "Copy of …" (only with a changeable selection). */
    void duplicate();
    /** Asks in a sheet, then removes the selected source (only with a changeable selection). */
    void remove();
    /** Ends the sheet and adds or changes the source from its fields; nothing while they are incomplete. */
    void okHTTPSource();
    /**
     * Enables OK exactly when the sheet has a name, an http or https address (one without a scheme is taken as
     * http) and at least one day, and says under the address when it has another scheme. Runs at each change.
     */
    void validateHTTPSourceSheet();
    /** The address as it is saved (http:// put in front of one without a scheme), or nothing when it is no web address. */
    static std::optional<QString> webAddressTemplate(const QString &typed);
    void cancelHTTPSource();
    bool isEditing() const { return m_editing; }
    /** Turns each day checkbox on exactly when its bit of \a mask is set. */
    void setHTTPDaysForMask(qint64 mask);
    /** The sum of the bits of the day checkboxes that are on. */
    qint64 maskFromHTTPDays() const;
    void deselectHTTPDays();
    /** @} */

    /** @name Refresh
     * @{ */
    /** Sets every control from the stored settings (only while the window is loaded). */
    virtual void updateUserInterface();
    /** Rebuilds the source outline from the aggregator's list. */
    virtual void reloadSourcesOutline() { }
    /** @} */

    /** The user-defaults value of \a key. */
    QVariant objectForKey(const QString &key) const;
    /** Closes the window as its close button does. */
    void cancel();

    /** The window's controls (all null until the window is loaded). */
    const PreferencesOutlets &outlets() const { return m_outlets; }

    /** @name Control actions
     * @{ */
    void loadLastSavedPuzzleChanged();
    void autoIncorrectChanged();
    void goToNewWordChanged();
    void goToNewWordAfterFillChanged();
    void pauseOnDirectionChanged();
    void advanceFocusAfterEntryChanged();
    void skipToNextChanged();
    void autoStartTimerChanged();
    void autoShowPuzzleNotesChanged();
    void clueListLocationChanged();
    void newPuzzlesMethodMatrixChanged();
    void enableAdvanceFocusSkipBehaviorMatrix();
    void disableAdvanceFocusSkipBehaviorMatrix();
    void postClueListsLocationNotification();
    void postCellStateIndicationNotification();
    /** @} */

    /** Stores the shown tab's identifier (when \a index is a tab of the window's tab view). */
    void tabViewDidSelectTabViewItem(int index);

protected:
    explicit LegacyPreferenceWindowController(QObject *parent = nullptr);

    void windowDidLoad() override;
    /** Reacts to the aggregator's "PuzzleAggregatorConfigurationChanged": stores, reloads and tells the application. */
    virtual void puzzleAggregatorConfigurationDidChange();
    void postUserPuzzleSourceListChanged();
    /** Puts the sample puzzle in the appearance tab's grid. */
    void setUpCellStateDemoView();
    /** Enables the edit, duplicate and remove buttons exactly when the selection can change. */
    void updateSourceButtons();

    PreferencesOutlets m_outlets;

private:
    static QWidget *buildLayout(QObject *owner);
    static QWidget *buildBehaviorTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets);
    static QWidget *buildNavigationTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets);
    static QWidget *buildAppearanceTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets);
    static QWidget *buildSourcesTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets);
    static QDialog *buildSourceSheet(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets, QWidget *window);
    QList<QCheckBox *> httpDayButtons() const;
    void beginSourceSheet();
    void setBoolDefault(const QString &key, const QAbstractButton *button);

    std::shared_ptr<PuzzleAggregator> m_puzzleAggregator;
    platform::ObserverToken m_aggregatorObservation;
    bool m_editing = false;
};
