#pragma once

#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QList>

class KTColorPicker;
class PuzzleView;
class PuzzleSourcesOutlineView;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

/**
 * The controls of the settings window and of its source sheet, as the "Preferences" layout makes them. The
 * window owns them (the sheet is a window of its own, owned by the settings window); these pointers own nothing.
 * Every pointer is set once the layout has been loaded.
 */
struct PreferencesOutlets
{
    QTabWidget *tabView = nullptr;

    /** @name Behaviour and navigation
     * @{ */
    QCheckBox *loadLastSavedButton = nullptr;
    QCheckBox *autoIncorrectButton = nullptr;
    QCheckBox *afterGoToNewWordButton = nullptr;
    QCheckBox *moveToNewWordAfterFillButton = nullptr;
    QCheckBox *pauseOnDirectionButton = nullptr;
    QCheckBox *autoShowTimerButton = nullptr;
    QCheckBox *autoShowPuzzleNotesButton = nullptr;
    QCheckBox *advanceFocusAfterEntryButton = nullptr;
    QCheckBox *showPuzzleCompletionCheckbox = nullptr;
    QCheckBox *closeWindowAfterSolvingCheckbox = nullptr;
    /** Each group's buttons carry their cell tags as ids (the skip choices: their index). */
    QButtonGroup *clueListLocationMatrix = nullptr;
    QButtonGroup *oNewPuzzlesMethodMatrix = nullptr;
    QButtonGroup *advanceFocusMatrix = nullptr;
    QButtonGroup *spacebarBehaviorMatrix = nullptr;
    /** The container of the skip choices, below the advance-after-entry checkbox. */
    QWidget *advanceFocusMatrixView = nullptr;
    /** "skip choices leading = checkbox leading + constant": the constant is kept at the checkbox's title offset. */
    platform::LayoutConstraintPtr advanceFocusMatrixLeadingConstraint;
    QLineEdit *puzzleFolderField = nullptr;
    QPushButton *choosePuzzleFolderButton = nullptr;
    /** @} */

    /** @name Appearance
     * @{ */
    QRadioButton *showBySymbolRadioButton = nullptr;
    QRadioButton *showByColorRadioButton = nullptr;
    KTColorPicker *correctedColorPicker = nullptr;
    KTColorPicker *incorrectColorPicker = nullptr;
    KTColorPicker *revealedColorPicker = nullptr;
    QLabel *correctedColorLabel = nullptr;
    QLabel *incorrectColorLabel = nullptr;
    QLabel *revealedColorLabel = nullptr;
    QPushButton *resetColorsButton = nullptr;
    PuzzleView *oCellStateDemoView = nullptr;
    /** Items tagged (item data) 0 system, 1 light, 2 dark. */
    QComboBox *colorSchemePopUpButton = nullptr;
    /** @} */

    /** @name Syncing
     * @{ */
    QCheckBox *syncPuzzlesCheckbox = nullptr;
    /** Below the checkbox, lined up with its title: why syncing cannot be used now (hidden while it can). */
    QLabel *cloudAccountStatusField = nullptr;
    /** The sync server: its address, the user name on it and a password to store in the keyring. */
    QLineEdit *syncServerField = nullptr;
    QLineEdit *syncUserNameField = nullptr;
    QLineEdit *syncPasswordField = nullptr;
    QPushButton *syncConnectButton = nullptr;
    QPushButton *syncSignOutButton = nullptr;
    /** What the last Connect found, or why it could not connect. */
    QLabel *syncResultField = nullptr;
    /** @} */

    /** @name Sources
     * @{ */
    PuzzleSourcesOutlineView *sourcesTable = nullptr;
    QPushButton *addSourceButton = nullptr;
    QPushButton *editSourceButton = nullptr;
    QPushButton *duplicateSourceButton = nullptr;
    QPushButton *removeSourceButton = nullptr;
    /** @} */

    /** @name The source sheet
     * @{ */
    QDialog *httpSourcePanel = nullptr;
    QLineEdit *httpNameField = nullptr;
    QLineEdit *httpURLField = nullptr;
    /** Under the address: why the address is refused; hidden while it is not. */
    QLabel *httpURLMessageField = nullptr;
    QCheckBox *httpSunButton = nullptr;
    QCheckBox *httpMonButton = nullptr;
    QCheckBox *httpTueButton = nullptr;
    QCheckBox *httpWedButton = nullptr;
    QCheckBox *httpThuButton = nullptr;
    QCheckBox *httpFriButton = nullptr;
    QCheckBox *httpSatButton = nullptr;
    /** Items tagged (item data) with the source's file format: 0 Across Lite, 1 Uclick XML. */
    QComboBox *oWebSourcePuzzleFormatButton = nullptr;
    QPushButton *httpOKButton = nullptr;
    QPushButton *httpCancelButton = nullptr;
    /** @} */
};
