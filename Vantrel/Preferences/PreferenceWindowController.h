#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <Vantrel/Preferences/LegacyPreferenceWindowController.h>

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Sources/PuzzleSourceHierarchy.h>

#include <QSet>

#include <optional>

#include <memory>

class KTButtonTitleAlignment;
namespace platform
{
class CloudDatabase;
}
class PuzzleSourcesOutlineModel;
class QMimeData;
class QModelIndex;
class VantrelPreferences;

/**
 * The settings window's controller: the base class's controls plus the check-mark colours with their sample
 * grid, the application's appearance, syncing and the state of the cloud account, the completion and space-bar
 * settings, and the outline of puzzle sources (switching them on and off, reordering top-level sources by
 * dragging). Made once as LegacyPreferenceWindowController::sharedInstance(). Main thread only.
 */
class VANTRELAPP_EXPORT PreferenceWindowController : public LegacyPreferenceWindowController
{
    Q_OBJECT
public:
    using SourceHierarchy = PuzzleSourceHierarchy<PuzzleSourceUI>;
    using SourcePointer = std::shared_ptr<PuzzleSourceUI>;

    /**
     * A controller of its own, owned by the application object. The application uses sharedInstance(), which is
     * the first one made; any other (a test's) is independent of it.
     */
    PreferenceWindowController();
    ~PreferenceWindowController() override;

    static PreferenceWindowController &sharedInstance();

    void updateUserInterface() override;

    /** @name Colours and appearance
     * @{ */
    /** Sets the pickers and their labels for the current way of showing check marks (only while the window is loaded). */
    void updateColorPreferencesUserInterface();
    void showBySymbolOrColorChanged();
    void correctedColorSet();
    void incorrectColorSet();
    void revealedColorSet();
    void resetAllColorPreferences();
    void colorSchemePopupSelected();
    /** @} */

    /** @name Solving
     * @{ */
    void showPuzzleCompletionChanged();
    void closeWindowAfterSolvingChanged();
    void spacebarBehaviorChanged();
    /** @} */

    /** @name Syncing
     * @{ */
    void syncPuzzlesChanged();
    VTCloudCoordinator::AccountAvailability cloudAccountAvailability() const { return m_cloudAccountAvailability; }
    /** Asks the cloud account's state; the answer is applied on the main thread when it differs from the last one. */
    void refreshCloudAccountAvailability();
    /** Sets the sync checkbox and the explanation below it from the account's state (only while the window is loaded). */
    void updateCloudAccountStatusDisplay();
    /**
     * Checks the address and user name typed, stores them, stores a typed password in the keyring (and empties its
     * field), tells that the account changed and shows what the server says of the account.
     */
    void connectSyncServer();
    /** Deletes the stored password and user name and tells that the account changed. */
    void signOutOfSyncServer();
    /** Shows the stored server and user name, and whether a password is stored. */
    void updateSyncServerFields();
    /** @} */

    /** @name The source outline
     * @{ */
    const SourceHierarchy &sourceHierarchy() const { return m_sourceHierarchy; }
    /**
     * The outline's top level, in list order: the hierarchy's top-level sources and, as plain rows, the group
     * sources none of whose members is in the list.
     */
    const QList<SourcePointer> &outlineTopLevelSources() const { return m_outlineTopLevelSources; }
    /** The aggregator's list after moving the top-level \a moved, with its members, to \a targetIndex of the top level. */
    QList<SourcePointer> sourcesMovingTopLevelSource(const SourcePointer &moved, qsizetype targetIndex) const;
    const QSet<QString> &collapsedGroupIdentifiers() const { return m_collapsedGroupIdentifiers; }
    void reloadSourcesOutline() override;
    std::shared_ptr<PuzzleSourceUI> selectedPuzzleSource() const override;
    /**
     * The checkbox of \a source was clicked: a group whose members are all on turns them all off, any other
     * group turns them all on, and a plain source is switched over. Stored at once.
     */
    void toggleActive(const SourcePointer &source);
    /** The outline's source model (null until the window is loaded). */
    PuzzleSourcesOutlineModel *sourcesModel() const { return m_sourcesModel; }
    /**
     * Where a drop of a top-level source lands among the top-level sources, for a drop on \a parent (the root when
     * null) before its child \a childIndex (-1: on \a parent itself); nothing when it cannot land there.
     */
    std::optional<qsizetype> topLevelDropIndex(const PuzzleSourceUI *parent, int childIndex) const;
    /** Whether \a data, dragged from this window's outline, may be dropped there. */
    bool validateDrop(const QMimeData *data, const PuzzleSourceUI *parent, int childIndex) const;
    /** Moves the top-level source named in \a data to the drop's place and selects it; false when the drop is refused. */
    bool acceptDrop(const QMimeData *data, const PuzzleSourceUI *parent, int childIndex);
    /** @} */

protected:
    void windowDidLoad() override;

private:
    friend class LegacyPreferenceWindowController;

    void syncPasswordStored(bool stored);
    /** After the account answered: whether its sync database is there (made when missing) and may be read. */
    void checkSyncDatabase(const std::shared_ptr<platform::CloudDatabase> &database, const QString &connectedText);
    void showSyncResult(const QString &text);
    void refreshStoredPasswordHint();
    void rebuildSourceHierarchy();
    void outlineViewSelectionDidChange();
    void selectSource(const SourcePointer &source);

    VantrelPreferences &m_prefs;
    SourceHierarchy m_sourceHierarchy {QList<SourcePointer>()};
    QList<SourcePointer> m_outlineTopLevelSources;
    QSet<QString> m_collapsedGroupIdentifiers;
    std::unique_ptr<KTButtonTitleAlignment> m_advanceFocusMatrixAlignment;
    VTCloudCoordinator::AccountAvailability m_cloudAccountAvailability = VTCloudCoordinator::AccountAvailability::available;
    /** The newest availability question: an older answer arriving after it is out of date. */
    quint64 m_cloudAvailabilityQuestion = 0;
    PuzzleSourcesOutlineModel *m_sourcesModel = nullptr;
    platform::ObserverToken m_letterColorsObservation;
    platform::ObserverToken m_accountChangedObservation;
    bool m_reloadingSources = false;
};
