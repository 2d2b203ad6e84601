#pragma once

#include <Gridscape/gridscape_export.h>

#include <QString>

/**
 * The user-defaults keys, notification names and identifiers the grid library exports, spelled once for
 * the application, the puzzle window and the preview extension. Each constant holds exactly the text the
 * system stores or posts; several are stored forms (user defaults written by earlier versions), so the
 * texts never change.
 */
namespace gridscape
{

/** @name Notifications
 * @{ */
/** The check-mark colours or the application's appearance changed (sender: the preferences). */
GRIDSCAPE_EXPORT extern const QString LetterColorsChangedNotification;
/** "CellState" changed (posted by the preferences window). */
GRIDSCAPE_EXPORT extern const QString CellStateIndicationChangedNotification;
/** "ClueListLocation" changed. */
GRIDSCAPE_EXPORT extern const QString ClueListLocationChangedNotification;
/** The same name under the constant the puzzle window uses. */
GRIDSCAPE_EXPORT extern const QString kClueListLocationChangedNotification;
/** The user's list of puzzle sources changed. */
GRIDSCAPE_EXPORT extern const QString kUserPuzzleSourceListChangedNote;
/** A grid selected a square or changed its active word (sender: the grid view; no user info). */
GRIDSCAPE_EXPORT extern const QString PuzzleViewSelectionChangedNotification;
/** A grid's typing direction changed with its active word, or it gained or lost an active word (sender: the grid view). */
GRIDSCAPE_EXPORT extern const QString PuzzleViewFocusDirectionChangedNotification;
/** @} */

/** @name Colour keys (keyed-archive colour data; the dark appearance's value lives under the key plus "ForDarkMode")
 * @{ */
GRIDSCAPE_EXPORT extern const QString CorrectedColorPreferenceKey;
GRIDSCAPE_EXPORT extern const QString IncorrectColorPreferenceKey;
GRIDSCAPE_EXPORT extern const QString RevealedColorPreferenceKey;
GRIDSCAPE_EXPORT extern const QString CorrectedSymbolColorPreferenceKey;
GRIDSCAPE_EXPORT extern const QString IncorrectSymbolColorPreferenceKey;
GRIDSCAPE_EXPORT extern const QString RevealedSymbolColorPreferenceKey;
/** @} */

/** @name Defaults keys
 * @{ */
GRIDSCAPE_EXPORT extern const QString CellState;
GRIDSCAPE_EXPORT extern const QString kClueListLocationDefaultKey;
GRIDSCAPE_EXPORT extern const QString LoadLastSaved;
GRIDSCAPE_EXPORT extern const QString AutoIncorrect;
GRIDSCAPE_EXPORT extern const QString AfterGoToNewWord;
GRIDSCAPE_EXPORT extern const QString PauseOnDirection;
GRIDSCAPE_EXPORT extern const QString SpacebarSwitchesDirection;
/** "SkipAfterEntering". */
GRIDSCAPE_EXPORT extern const QString AdvanceFocusAfterEntry;
/** "SkipToNext". */
GRIDSCAPE_EXPORT extern const QString AdvanceFocusSkipBehavior;
GRIDSCAPE_EXPORT extern const QString AdvanceWordAfterCompletingWord;
GRIDSCAPE_EXPORT extern const QString AfterSwitchDirection;
/** "AutoStartTimer". */
GRIDSCAPE_EXPORT extern const QString AutoShowTimer;
GRIDSCAPE_EXPORT extern const QString AutoShowPuzzleNotes;
GRIDSCAPE_EXPORT extern const QString ShowPuzzleCompletionMessage;
GRIDSCAPE_EXPORT extern const QString CloseWindowAfterSolving;
GRIDSCAPE_EXPORT extern const QString SelectedPuzzleSource;
GRIDSCAPE_EXPORT extern const QString PuzzleFolder;
/** "PuzzleSources". */
GRIDSCAPE_EXPORT extern const QString kStoredPuzzleSourcesPropertyListKey;
/** "SourceArray", the list earlier versions stored. */
GRIDSCAPE_EXPORT extern const QString kLegacyStoredPuzzleSourcesPropertyListKey;
/** "PuzzleAutoOpenBehavior", holding one of the three option values below. */
GRIDSCAPE_EXPORT extern const QString kNewPuzzleAutoOpenBehavior;
GRIDSCAPE_EXPORT extern const QString kNewPuzzleAutoOpenPuzzleChooserOption;
GRIDSCAPE_EXPORT extern const QString kNewPuzzleAutoOpenStandardFileOption;
GRIDSCAPE_EXPORT extern const QString kNewPuzzleAutoOpenNoneOption;
/** @} */

/** @name Preferences-window tab identifiers and a scheme prefix
 * @{ */
GRIDSCAPE_EXPORT extern const QString AppearanceTabId;
GRIDSCAPE_EXPORT extern const QString NavigationTabId;
GRIDSCAPE_EXPORT extern const QString BehaviorTabId;
GRIDSCAPE_EXPORT extern const QString SourcesTabId;
GRIDSCAPE_EXPORT extern const QString HTTPPrefix;
/** @} */

} // namespace gridscape
