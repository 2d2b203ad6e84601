/*
 * Drives the settings window: it loads the stored settings into the controls and writes a
 * control's value back to the user defaults as soon as its action runs. windowDidLoad() fills the
 * window once through updateUserInterface(), and after that the "…Changed" methods carry values
 * the other way, from m_outlets to the defaults. The outlets stay null until the window is loaded,
 * so methods that can run earlier test for that first. The choice of what shows when no puzzle is
 * open passes through savedNewPuzzlesUserPreference(), which also converts the two older keys. One
 * controller serves the process, and its constructor records it.
 */
#include <Vantrel/Preferences/LegacyPreferenceWindowController.h>

#include <Vantrel/App/VantrelMainMenu.h>
#include <Vantrel/App/VantrelStrings.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>
#include <Vantrel/Preferences/PuzzleSourcesOutlineModel.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTUIKit/Alerts/KTDefaultAlerts.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcVantrelPreferences, "vantrel.app.preferences")

namespace
{

// A QPointer becomes null by itself when the controller is destroyed, so sharedInstanceIfMade()
// cannot return a dangling pointer and sharedInstance() would make a new controller.
QPointer<LegacyPreferenceWindowController> &sharedController()
{
    static QPointer<LegacyPreferenceWindowController> controller;
    return controller;
}

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// A null button counts as off.
bool isOn(const QAbstractButton *button)
{
    return button && button->isChecked();
}

// An id without a button in the group changes nothing: the button checked before stays checked.
void checkButton(QButtonGroup *group, int id)
{
    if (!group)
        return;
    if (QAbstractButton *button = group->button(id))
        button->setChecked(true);
}

} // namespace

LegacyPreferenceWindowController::LegacyPreferenceWindowController(QObject *parent)
    : platform::WindowController(parent)
{
    // The static initialiser runs once per process, at the first construction, so the layout is
    // registered before a controller can load its window and is not registered again by later
    // ones.
    static const bool registered = [] {
        platform::LayoutRegistry::registerLayout(platform::LayoutRegistry::libraryForClass(LegacyPreferenceWindowController::staticMetaObject), LayoutName,
            &LegacyPreferenceWindowController::buildLayout);
        return true;
    }();
    (void)registered;
    // The first controller made becomes the shared one. sharedInstance() depends on this: it
    // constructs an object without storing it, then reads the pointer set here.
    if (!sharedController())
        sharedController() = this;
    setActionHandler(u"cancel:"_s, [this](QObject *) { cancel(); });
    // The character palette item has no place in this application's Edit menu.
    defaults().setValue(u"NSDisabledCharacterPaletteMenuItem"_s, true);
}

// A source sheet still attached to the window is ended here, before the controller its buttons act
// on is gone. The result 0 is QDialog::Rejected.
LegacyPreferenceWindowController::~LegacyPreferenceWindowController()
{
    if (isWindowLoaded() && m_outlets.httpSourcePanel && platform::sheetParent(m_outlets.httpSourcePanel))
        platform::endSheet(m_outlets.httpSourcePanel, 0);
}

// Making the PreferenceWindowController runs this class's constructor, which fills
// sharedController(), so the dereference at the end has an object to refer to.
LegacyPreferenceWindowController &LegacyPreferenceWindowController::sharedInstance()
{
    if (!sharedController())
        // Kept for the process: owned by the application object when there is one.
        new PreferenceWindowController();
    return *sharedController();
}

LegacyPreferenceWindowController *LegacyPreferenceWindowController::sharedInstanceIfMade()
{
    return sharedController();
}

QString LegacyPreferenceWindowController::defaultPuzzlesFolderPath()
{
    return PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile();
}

// MARK: Window

void LegacyPreferenceWindowController::windowDidLoad()
{
    platform::WindowController::windowDidLoad();
    QWidget *window = this->window();
    // The settings window carries the application's menus, as the puzzle windows do.
    installMainMenuBar(window);
    // The controls are filled before the window is sized and centred below, so that their contents
    // count towards its size.
    updateUserInterface();
    setUpCellStateDemoView();

    // The stored pane is found by its "identifier" property and not by its position, so tabs can
    // be reordered without breaking the setting. An unknown identifier leaves the current tab. The
    // handler is then called directly, because setCurrentIndex() emits no change signal when the
    // index stays the same.
    if (m_outlets.tabView) {
        if (const auto identifier = defaults().stringForKey(SelectedPreferencePaneKey))
            for (int index = 0; index < m_outlets.tabView->count(); ++index)
                if (m_outlets.tabView->widget(index)->property("identifier").toString() == *identifier)
                    m_outlets.tabView->setCurrentIndex(index);
        tabViewDidSelectTabViewItem(m_outlets.tabView->currentIndex());
    }
    // The item data, not the row, is the file format: showAddHTTPSourcePanel() and edit() look it
    // up with findData(), and okHTTPSource() reads it back with currentData(). The count test
    // keeps the two entries from being added twice.
    if (m_outlets.oWebSourcePuzzleFormatButton && m_outlets.oWebSourcePuzzleFormatButton->count() == 0) {
        m_outlets.oWebSourcePuzzleFormatButton->addItem(VantrelLocalizedString(u"Across Lite"_s), 0);
        m_outlets.oWebSourcePuzzleFormatButton->addItem(VantrelLocalizedString(u"Uclick XML"_s), 1);
    }
    // The size must be settled before the centre is computed. For example, a 600 by 400 frame on
    // an available area of 1920 by 1040 starting at 0,0 has its centre moved to 959,519, which
    // puts its top left corner at 660,320.
    window->adjustSize();
    if (QScreen *screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void LegacyPreferenceWindowController::tabViewDidSelectTabViewItem(int index)
{
    // QTabWidget reports index -1 when it has no current tab. The range check also guarantees that
    // widget(index) below is not null.
    if (!m_outlets.tabView || index < 0 || index >= m_outlets.tabView->count())
        return;
    defaults().setValue(SelectedPreferencePaneKey, m_outlets.tabView->widget(index)->property("identifier").toString());
    if (m_outlets.sourcesTable)
        m_outlets.sourcesTable->viewport()->update();
}

// Does nothing until the window is loaded, since the tab view is null before that; callers have to
// load the window first.
void LegacyPreferenceWindowController::selectSourcesTab()
{
    if (!m_outlets.tabView)
        return;
    for (int index = 0; index < m_outlets.tabView->count(); ++index)
        if (m_outlets.tabView->widget(index)->property("identifier").toString() == gridscape::SourcesTabId)
            m_outlets.tabView->setCurrentIndex(index);
}

void LegacyPreferenceWindowController::cancel()
{
    // Without a loaded window there is nothing to close, and window() is not asked for one.
    if (isWindowLoaded())
        window()->close();
}

QVariant LegacyPreferenceWindowController::objectForKey(const QString &key) const
{
    return defaults().objectForKey(key);
}

// Fills the appearance tab's grid with the bundled sample. A missing resource and unreadable data
// both leave the puzzle null and end in the warning, with the view left without a puzzle; the rest
// of the window still works.
void LegacyPreferenceWindowController::setUpCellStateDemoView()
{
    PuzzleView *view = m_outlets.oCellStateDemoView;
    if (!view)
        return;
    view->configureForViewingMode();
    // Read straight from the bytes: the sample is no document, so nothing reaches the library.
    platform::Error error;
    std::shared_ptr<CrosswordPuzzle> puzzle;
    if (const auto data = platform::Bundle::mainBundle().resourceData(u"Preview"_s, u"puz"_s))
        puzzle = CrosswordPuzzle::fromAcrossLiteData(*data, &error);
    if (!puzzle) {
        qCWarning(lcVantrelPreferences, "The sample puzzle could not be read: %ls", qUtf16Printable(error.localizedDescription()));
        return;
    }
    // Switched off before the view gets the puzzle, so that the sample does not announce changes
    // as an open puzzle would.
    puzzle->setNotificationsEnabled(false);
    view->setPuzzle(puzzle);
    // The outer grid line sits half outside the squares: the view grows by one line width to show all of it.
    const double lineWidth = view->puzzleGridLineWidth();
    // With a cell size of 20 and a line width of 1.5, for instance, a 15 by 15 puzzle gives 300 by
    // 300 for the squares, and the line width rounded up adds 2, so the view is fixed at 302 by
    // 302.
    const QSize squares(int(puzzle->gridWidth() * PuzzleView::referenceCellDimensionSize), int(puzzle->gridHeight() * PuzzleView::referenceCellDimensionSize));
    view->setFixedSize(squares + QSize(int(std::ceil(lineWidth)), int(std::ceil(lineWidth))));
}

// MARK: Refresh

void LegacyPreferenceWindowController::updateUserInterface()
{
    // The checkboxes below are used without null tests; this return is what protects them while
    // the outlets are still null.
    if (!isWindowLoaded())
        return;
    const VantrelPreferences &preferences = VantrelPreferences::sharedInstance();
    // The colour controls belong to the derived class, so they are refreshed only when this object
    // is one.
    if (auto *full = qobject_cast<PreferenceWindowController *>(this))
        full->updateColorPreferencesUserInterface();
    // Any location other than 0 selects button 1.
    checkButton(m_outlets.clueListLocationMatrix, int(preferences.clueListLocation()) == 0 ? 0 : 1);
    // Reading the tag can write to the defaults: it converts the older keys if they are still
    // there.
    checkButton(m_outlets.oNewPuzzlesMethodMatrix, tagForSavedNewPuzzlesOption());
    m_outlets.loadLastSavedButton->setChecked(preferences.loadLastSaved());
    m_outlets.autoIncorrectButton->setChecked(preferences.autoIndicateIncorrectLetter());
    m_outlets.afterGoToNewWordButton->setChecked(preferences.jumpToBlankAfterNewWord());
    m_outlets.moveToNewWordAfterFillButton->setChecked(preferences.advanceToNextWordAfterCompletingWord());
    m_outlets.pauseOnDirectionButton->setChecked(preferences.pauseOnDirectionSwitchViaArrowKeys());
    m_outlets.autoShowTimerButton->setChecked(preferences.autoShowTimer());
    m_outlets.autoShowPuzzleNotesButton->setChecked(preferences.autoShowPuzzleNotes());
    m_outlets.advanceFocusAfterEntryButton->setChecked(preferences.advanceFocusAfterEntry());
    // Matches advanceFocusAfterEntryChanged(): the skip choices can be used only while focus
    // advances after an entry.
    if (preferences.advanceFocusAfterEntry())
        enableAdvanceFocusSkipBehaviorMatrix();
    else
        disableAdvanceFocusSkipBehaviorMatrix();
    checkButton(m_outlets.advanceFocusMatrix, int(defaults().integerForKey(gridscape::AdvanceFocusSkipBehavior)));
    reloadSourcesOutline();
    // The field stays empty when no folder has been stored, although choosePuzzleFolder() then
    // opens at the default folder.
    m_outlets.puzzleFolderField->setText(defaults().stringForKey(gridscape::PuzzleFolder).value_or(QString()));
    // Comes after the outline is rebuilt, because rebuilding can change the selection that the
    // buttons depend on.
    updateSourceButtons();
}

void LegacyPreferenceWindowController::updateSourceButtons()
{
    const bool changeable = canEditSelectedSource();
    for (QPushButton *button : {m_outlets.editSourceButton, m_outlets.duplicateSourceButton, m_outlets.removeSourceButton})
        if (button)
            button->setEnabled(changeable);
}

// MARK: Behaviour controls

void LegacyPreferenceWindowController::setBoolDefault(const QString &key, const QAbstractButton *button)
{
    // With a null button the key is written as false, not left as it was.
    defaults().setValue(key, isOn(button));
}

void LegacyPreferenceWindowController::loadLastSavedPuzzleChanged()
{
    setBoolDefault(gridscape::LoadLastSaved, m_outlets.loadLastSavedButton);
}

void LegacyPreferenceWindowController::autoIncorrectChanged()
{
    setBoolDefault(gridscape::AutoIncorrect, m_outlets.autoIncorrectButton);
}

void LegacyPreferenceWindowController::goToNewWordChanged()
{
    setBoolDefault(gridscape::AfterGoToNewWord, m_outlets.afterGoToNewWordButton);
}

void LegacyPreferenceWindowController::goToNewWordAfterFillChanged()
{
    setBoolDefault(gridscape::AdvanceWordAfterCompletingWord, m_outlets.moveToNewWordAfterFillButton);
}

void LegacyPreferenceWindowController::pauseOnDirectionChanged()
{
    setBoolDefault(gridscape::PauseOnDirection, m_outlets.pauseOnDirectionButton);
}

void LegacyPreferenceWindowController::advanceFocusAfterEntryChanged()
{
    setBoolDefault(gridscape::AdvanceFocusAfterEntry, m_outlets.advanceFocusAfterEntryButton);
    if (isOn(m_outlets.advanceFocusAfterEntryButton))
        enableAdvanceFocusSkipBehaviorMatrix();
    else
        disableAdvanceFocusSkipBehaviorMatrix();
}

void LegacyPreferenceWindowController::skipToNextChanged()
{
    // checkedId() is -1 when no button is checked; a negative id is not stored.
    if (m_outlets.advanceFocusMatrix && m_outlets.advanceFocusMatrix->checkedId() >= 0)
        defaults().setValue(gridscape::AdvanceFocusSkipBehavior, qint64(m_outlets.advanceFocusMatrix->checkedId()));
}

void LegacyPreferenceWindowController::autoStartTimerChanged()
{
    setBoolDefault(gridscape::AutoShowTimer, m_outlets.autoShowTimerButton);
}

void LegacyPreferenceWindowController::autoShowPuzzleNotesChanged()
{
    setBoolDefault(gridscape::AutoShowPuzzleNotes, m_outlets.autoShowPuzzleNotesButton);
}

void LegacyPreferenceWindowController::clueListLocationChanged()
{
    if (!m_outlets.clueListLocationMatrix || m_outlets.clueListLocationMatrix->checkedId() < 0)
        return;
    // Stored before the notification is posted, so that observers reading the setting find the new
    // value.
    defaults().setValue(gridscape::kClueListLocationDefaultKey, qint64(m_outlets.clueListLocationMatrix->checkedId()));
    postClueListsLocationNotification();
}

void LegacyPreferenceWindowController::newPuzzlesMethodMatrixChanged()
{
    if (!m_outlets.oNewPuzzlesMethodMatrix || m_outlets.oNewPuzzlesMethodMatrix->checkedId() < 0)
        return;
    // The option's string is stored, not the button's id, so the ids matter only to the two tag
    // methods.
    defaults().setValue(gridscape::kNewPuzzleAutoOpenBehavior, optionForSavedNewPuzzlesTag(m_outlets.oNewPuzzlesMethodMatrix->checkedId()));
}

void LegacyPreferenceWindowController::enableAdvanceFocusSkipBehaviorMatrix()
{
    // A QButtonGroup is not a widget and cannot be disabled itself, so each button is. The checked
    // choice survives being disabled.
    if (m_outlets.advanceFocusMatrix)
        for (QAbstractButton *cell : m_outlets.advanceFocusMatrix->buttons())
            cell->setEnabled(true);
}

void LegacyPreferenceWindowController::disableAdvanceFocusSkipBehaviorMatrix()
{
    if (m_outlets.advanceFocusMatrix)
        for (QAbstractButton *cell : m_outlets.advanceFocusMatrix->buttons())
            cell->setEnabled(false);
}

void LegacyPreferenceWindowController::postClueListsLocationNotification()
{
    platform::NotificationCenter::defaultCenter().post(gridscape::ClueListLocationChangedNotification, this);
}

void LegacyPreferenceWindowController::postCellStateIndicationNotification()
{
    platform::NotificationCenter::defaultCenter().post(gridscape::CellStateIndicationChangedNotification, this);
}

// MARK: What shows when no puzzle is open

std::optional<QString> LegacyPreferenceWindowController::savedNewPuzzlesUserPreference()
{
    // Older keys win over an option already stored. Their presence is tested with objectForKey(),
    // because a key set to false must still be converted while a missing one must not. Once they
    // are removed, later calls return the stored option, or nothing when none was ever stored.
    const std::optional<QString> stored = defaults().stringForKey(gridscape::kNewPuzzleAutoOpenBehavior);
    const QVariant welcome = defaults().objectForKey(DisplayWelcomeDialogKey);
    const QVariant open = defaults().objectForKey(DisplayOpenDialogKey);
    if (!welcome.isValid() && !open.isValid())
        return stored;
    // The welcome key is tested first: welcome and open both true give the puzzle chooser, welcome
    // false and open true give the file panel, and both false give nothing at launch.
    const QString option = defaults().boolForKey(DisplayWelcomeDialogKey) ? gridscape::kNewPuzzleAutoOpenPuzzleChooserOption
        : defaults().boolForKey(DisplayOpenDialogKey)                     ? gridscape::kNewPuzzleAutoOpenStandardFileOption
                                                                          : gridscape::kNewPuzzleAutoOpenNoneOption;
    // The new option is written before the older keys are removed, so the choice is held by at
    // least one key throughout.
    defaults().setValue(gridscape::kNewPuzzleAutoOpenBehavior, option);
    defaults().removeObject(DisplayWelcomeDialogKey);
    defaults().removeObject(DisplayOpenDialogKey);
    qCInfo(lcVantrelPreferences, "Updated and removed old style welcome/openfile prefs");
    return option;
}

// An empty optional is unequal to any string, so this is false when no option is stored. The call
// may also convert the older keys.
bool LegacyPreferenceWindowController::shouldShowPuzzleChooserForAutoOpen()
{
    return savedNewPuzzlesUserPreference() == gridscape::kNewPuzzleAutoOpenPuzzleChooserOption;
}

bool LegacyPreferenceWindowController::shouldShowStandardFileDialogForAutoOpen()
{
    return savedNewPuzzlesUserPreference() == gridscape::kNewPuzzleAutoOpenStandardFileOption;
}

// Inverse of optionForSavedNewPuzzlesTag() for the tags 0 to 2. A tag such as 5 becomes the
// chooser option there and comes back from here as 0.
int LegacyPreferenceWindowController::tagForSavedNewPuzzlesOption()
{
    const std::optional<QString> option = savedNewPuzzlesUserPreference();
    if (option == gridscape::kNewPuzzleAutoOpenStandardFileOption)
        return 1;
    if (option == gridscape::kNewPuzzleAutoOpenNoneOption)
        return 2;
    return 0;
}

QString LegacyPreferenceWindowController::optionForSavedNewPuzzlesTag(int tag)
{
    switch (tag) {
    case 1:
        return gridscape::kNewPuzzleAutoOpenStandardFileOption;
    case 2:
        return gridscape::kNewPuzzleAutoOpenNoneOption;
    default:
        return gridscape::kNewPuzzleAutoOpenPuzzleChooserOption;
    }
}

// MARK: The puzzle folder

void LegacyPreferenceWindowController::choosePuzzleFolder()
{
    // beginSheet() returns before the user has chosen, so the panel lives on the heap and deletes
    // itself on closing.
    auto *panel = new QFileDialog(window(), VantrelLocalizedString(u"Choose a Puzzle Folder"_s));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setDirectory(defaults().stringForKey(gridscape::PuzzleFolder).value_or(defaultPuzzlesFolderPath()));
    // The answer can arrive after the controller or the panel has gone, hence the two QPointers.
    // Cancelling or an empty selection leaves the stored folder unchanged.
    platform::beginSheet(window(), panel, [this, self = QPointer(this), panel = QPointer(panel)](int response) {
        if (!self || !panel || response != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        updateUserSelectedPuzzleFolderPath(panel->selectedFiles().constFirst());
    });
}

void LegacyPreferenceWindowController::updateUserSelectedPuzzleFolderPath(const QString &path)
{
    // The field is null before the window is loaded; the path is stored either way, and
    // updateUserInterface() shows it later.
    if (m_outlets.puzzleFolderField)
        m_outlets.puzzleFolderField->setText(path);
    defaults().setValue(gridscape::PuzzleFolder, path);
}
