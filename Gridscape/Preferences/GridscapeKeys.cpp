/*
 * Defines the shared texts for notifications, defaults keys, option values and tab identifiers,
 * one object per constant. The header must be included here: a const at namespace scope is
 * otherwise local to its source file, and its extern declarations give these external linkage. C++
 * sets no order between initialisers of different source files, so static initialisers elsewhere
 * must not read these constants.
 */
#include <Gridscape/Preferences/GridscapeKeys.h>

namespace gridscape
{

const QString LetterColorsChangedNotification = QStringLiteral("LetterColorsChangedNotification");
const QString CellStateIndicationChangedNotification = QStringLiteral("CellStateIndicationChangedNotification");
const QString ClueListLocationChangedNotification = QStringLiteral("ClueListLocationChangedNotification");
// Equal text to the constant above, so an observer registered under one name matches a post under
// the other; change both or neither.
const QString kClueListLocationChangedNotification = QStringLiteral("ClueListLocationChangedNotification");
// Here the leading k is part of the text, unlike in the constant above.
const QString kUserPuzzleSourceListChangedNote = QStringLiteral("kUserPuzzleSourceListChangedNote");
const QString PuzzleViewSelectionChangedNotification = QStringLiteral("PuzzleViewSelectionChangedNotification");
const QString PuzzleViewFocusDirectionChangedNotification = QStringLiteral("PuzzleViewFocusDirectionChangedNotification");

// The constant says Corrected where the stored text says Checked, so search for both. The text is
// also the stem of the dark key: this one becomes "KTColor_CheckedColorForDarkMode".
const QString CorrectedColorPreferenceKey = QStringLiteral("KTColor_CheckedColor");
const QString IncorrectColorPreferenceKey = QStringLiteral("KTColor_IncorrectColor");
const QString RevealedColorPreferenceKey = QStringLiteral("KTColor_RevealedColor");
const QString CorrectedSymbolColorPreferenceKey = QStringLiteral("KTColor_CheckedSymbolColor");
const QString IncorrectSymbolColorPreferenceKey = QStringLiteral("KTColor_IncorrectSymbolColor");
const QString RevealedSymbolColorPreferenceKey = QStringLiteral("KTColor_RevealedSymbolColor");

const QString CellState = QStringLiteral("CellState");
const QString kClueListLocationDefaultKey = QStringLiteral("ClueListLocation");
const QString LoadLastSaved = QStringLiteral("LoadLastSaved");
const QString AutoIncorrect = QStringLiteral("AutoIncorrect");
const QString AfterGoToNewWord = QStringLiteral("AfterGoToNewWord");
const QString PauseOnDirection = QStringLiteral("PauseOnDirection");
const QString SpacebarSwitchesDirection = QStringLiteral("SpacebarSwitchesDirection");
// This key and the next are stored under Skip names; deriving a key from the constant's name would
// miss the saved value.
const QString AdvanceFocusAfterEntry = QStringLiteral("SkipAfterEntering");
const QString AdvanceFocusSkipBehavior = QStringLiteral("SkipToNext");
const QString AdvanceWordAfterCompletingWord = QStringLiteral("AdvanceWordAfterCompletingWord");
const QString AfterSwitchDirection = QStringLiteral("AfterSwitchDirection");
// Stored as a start setting although the constant says show.
const QString AutoShowTimer = QStringLiteral("AutoStartTimer");
const QString AutoShowPuzzleNotes = QStringLiteral("AutoShowPuzzleNotes");
const QString ShowPuzzleCompletionMessage = QStringLiteral("ShowPuzzleCompletionMessage");
const QString CloseWindowAfterSolving = QStringLiteral("CloseWindowAfterSolving");
const QString SelectedPuzzleSource = QStringLiteral("SelectedPuzzleSource");
const QString PuzzleFolder = QStringLiteral("PuzzleFolder");
const QString kStoredPuzzleSourcesPropertyListKey = QStringLiteral("PuzzleSources");
// Must stay different from the key above, so that the older list and the current one can be told
// apart.
const QString kLegacyStoredPuzzleSourcesPropertyListKey = QStringLiteral("SourceArray");
const QString kNewPuzzleAutoOpenBehavior = QStringLiteral("PuzzleAutoOpenBehavior");
// This and the next two are values stored under the key above, not keys themselves.
const QString kNewPuzzleAutoOpenPuzzleChooserOption = QStringLiteral("PuzzleChooser");
const QString kNewPuzzleAutoOpenStandardFileOption = QStringLiteral("StandardFileChooser");
const QString kNewPuzzleAutoOpenNoneOption = QStringLiteral("None");

const QString AppearanceTabId = QStringLiteral("Appearance");
const QString NavigationTabId = QStringLiteral("Navigation");
const QString BehaviorTabId = QStringLiteral("Behavior");
const QString SourcesTabId = QStringLiteral("Sources");
// Includes the colon and slashes, so a text beginning with "https" does not match it as a prefix.
const QString HTTPPrefix = QStringLiteral("http://");

} // namespace gridscape
