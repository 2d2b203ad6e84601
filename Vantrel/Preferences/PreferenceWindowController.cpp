/*
 * Fills the settings window from the stored preferences and writes the user's changes back through
 * one small handler for each control. updateUserInterface() and
 * updateColorPreferencesUserInterface() carry values from m_prefs to the controls, and both do
 * nothing until the window is loaded. The same three colour pickers serve two sets of preferences,
 * and cellState() decides which set they read and write. The cloud account's state arrives later
 * through a future; it is kept in m_cloudAccountAvailability, so the window can show the last
 * known state at once and correct it when an answer differs.
 */
#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <Vantrel/App/VantrelStrings.h>
#include <Vantrel/Preferences/PuzzleSourcesOutlineModel.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Controllers/KTColorPicker.h>
#include <KTUIKit/Extensions/KTButtonTitleAlignment.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{

/** One picker's colour and default for each way of showing check marks. */
struct ColorRow
{
    // A member pointer, so it is read through a preferences object; the default comes from a plain
    // function and needs none. Either may return no colour.
    std::optional<QColor> (VantrelPreferences::*color)() const;
    std::optional<QColor> (*defaultColor)();
    // An untranslated UTF-16 literal; showColorRow() looks up its translation each time the label
    // is set.
    const char16_t *label;
};

struct ColorRows
{
    ColorRow corrected;
    ColorRow incorrect;
    ColorRow revealed;
};

// Both tables are built on first use and live until the program ends, so callers may keep the
// returned reference. True selects the letter colours, false the symbol colours.
const ColorRows &colorRows(bool byLetterColor)
{
    static const ColorRows byColor {
        {&VantrelPreferences::correctedColor, &VantrelPreferences::defaultCorrectedColor, u"Corrected text color:"},
        {&VantrelPreferences::incorrectColor, &VantrelPreferences::defaultIncorrectColor, u"Incorrect text color:"},
        {&VantrelPreferences::revealedColor, &VantrelPreferences::defaultRevealedColor, u"Revealed text color:"},
    };
    static const ColorRows bySymbol {
        {&VantrelPreferences::correctedSymbolColor, &VantrelPreferences::defaultCorrectedSymbolColor, u"Corrected symbol color:"},
        {&VantrelPreferences::incorrectSymbolColor, &VantrelPreferences::defaultIncorrectSymbolColor, u"Incorrect symbol color:"},
        {&VantrelPreferences::revealedSymbolColor, &VantrelPreferences::defaultRevealedSymbolColor, u"Revealed symbol color:"},
    };
    return byLetterColor ? byColor : bySymbol;
}

// Sets one picker's default, its shown colour and its label together, so that they cannot describe
// different sets after the user switches between symbols and colours.
void showColorRow(const VantrelPreferences &preferences, const ColorRow &row, KTColorPicker *picker, QLabel *label)
{
    if (!picker || !label)
        return;
    const std::optional<QColor> fallback = row.defaultColor();
    const std::optional<QColor> color = (preferences.*row.color)();
    picker->setDefaultColor(fallback ? std::optional(platform::Color::fromQColor(*fallback)) : std::nullopt);
    // The stored colour wins over the default. With red stored and blue as default the picker
    // shows red; with nothing stored it shows blue; with neither, the picker keeps the colour it
    // had.
    if (const std::optional<QColor> shown = color ? color : fallback)
        picker->setColor(platform::Color::fromQColor(*shown));
    label->setText(VantrelLocalizedString(QString::fromUtf16(row.label)));
}

// Without a picker this gives an invalid QColor, not black, and the setters receive it as it is.
QColor pickedColor(const KTColorPicker *picker)
{
    return picker ? picker->color().toQColor() : QColor();
}

} // namespace

PreferenceWindowController::PreferenceWindowController()
    : LegacyPreferenceWindowController(QCoreApplication::instance())
    , m_prefs(VantrelPreferences::sharedInstance())
{
    // The controller can be told of colour changes before its window exists; the update method
    // returns early in that case. The QPointer becomes null when the controller is destroyed, so a
    // late call does nothing.
    m_letterColorsObservation
        = platform::NotificationCenter::defaultCenter().addObserver(gridscape::LetterColorsChangedNotification, nullptr, [self = QPointer(this)](const auto &) {
              if (self)
                  self->updateColorPreferencesUserInterface();
          });
    // The sender is ignored because each handler reads its own picker from the outlets.
    setActionHandler(u"correctedColorSet:"_s, [this](QObject *) { correctedColorSet(); });
    setActionHandler(u"incorrectColorSet:"_s, [this](QObject *) { incorrectColorSet(); });
    setActionHandler(u"revealedColorSet:"_s, [this](QObject *) { revealedColorSet(); });
}

// Defined here and not in the header because the unique_ptr member needs the complete
// KTButtonTitleAlignment type to delete it, and the header only declares that class.
PreferenceWindowController::~PreferenceWindowController() = default;

PreferenceWindowController &PreferenceWindowController::sharedInstance()
{
    // The cast is unchecked: it relies on the base class's shared instance having been created as
    // a PreferenceWindowController.
    return static_cast<PreferenceWindowController &>(LegacyPreferenceWindowController::sharedInstance());
}

// Connects the outline, then lets the base class do its own loading, then adds the parts that
// depend on the account, the application's state and the layout. The model is created once, even
// if this should run again.
void PreferenceWindowController::windowDidLoad()
{
    // The outline's model must answer before the base class's first refresh reloads it.
    if (m_outlets.sourcesTable && !m_sourcesModel) {
        m_sourcesModel = new PuzzleSourcesOutlineModel(this, this);
        m_outlets.sourcesTable->setModel(m_sourcesModel);
        // Puts the expansion arrows and indentation in the source column, not in the tree's
        // default first column.
        m_outlets.sourcesTable->setTreePosition(PuzzleSourcesOutlineModel::SourceColumn);
        QHeaderView *header = m_outlets.sourcesTable->header();
        header->setStretchLastSection(true);
        header->setSectionResizeMode(PuzzleSourcesOutlineModel::ActiveColumn, QHeaderView::ResizeToContents);
        // Must follow setModel(), which gives the view a new selection model; a connection made
        // earlier would stay with the old one.
        connect(
            m_outlets.sourcesTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PreferenceWindowController::outlineViewSelectionDidChange);
        // Remembers folding by identifier, since indexes do not outlast a reload. Changes made
        // while reloadSourcesOutline() runs are ignored, because they are not the user's.
        connect(m_outlets.sourcesTable, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
            if (const PuzzleSourceUI *source = m_sourcesModel->source(index); source && !m_reloadingSources)
                m_collapsedGroupIdentifiers.insert(source->uniqueIdentifier());
        });
        connect(m_outlets.sourcesTable, &QTreeView::expanded, this, [this](const QModelIndex &index) {
            if (const PuzzleSourceUI *source = m_sourcesModel->source(index); source && !m_reloadingSources)
                m_collapsedGroupIdentifiers.remove(source->uniqueIdentifier());
        });
    }
    LegacyPreferenceWindowController::windowDidLoad();

    // connectSyncServer() and signOutOfSyncServer() lead to this notification, so the sync
    // checkbox follows them without being updated there directly.
    m_accountChangedObservation = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        VTCloudCoordinator::accountChangedNotification, nullptr, [self = QPointer(this)](const auto &) {
            if (self)
                self->refreshCloudAccountAvailability();
        });
    // The account may have changed while the user was in another application, so it is asked again
    // on return. The cast gives null under a plain QCoreApplication, which has no such state.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshCloudAccountAvailability();
        });
    window()->setWindowTitle(KTApplicationDelegate::KTSettingsWindowName());
    if (m_outlets.advanceFocusMatrixLeadingConstraint)
        m_advanceFocusMatrixAlignment = std::make_unique<KTButtonTitleAlignment>(m_outlets.advanceFocusMatrixLeadingConstraint);
    if (m_outlets.cloudAccountStatusField && m_outlets.syncPuzzlesCheckbox)
        // The explanation starts under the checkbox's title.
        if (const auto offset = titleLeadingOffset(m_outlets.syncPuzzlesCheckbox))
            m_outlets.cloudAccountStatusField->setContentsMargins(int(*offset), 0, 0, 0);
}

void PreferenceWindowController::updateUserInterface()
{
    if (!isWindowLoaded())
        return;
    LegacyPreferenceWindowController::updateUserInterface();
    const auto style = int(ktDefaultAppearanceStyle());
    // findData() returns -1 for a style that has no entry; max() turns that into 0, so the first
    // entry is shown and not an empty box.
    m_outlets.colorSchemePopUpButton->setCurrentIndex(std::max(0, m_outlets.colorSchemePopUpButton->findData(style)));
    const bool bySymbol = m_prefs.cellState() == 0;
    m_outlets.showBySymbolRadioButton->setChecked(bySymbol);
    m_outlets.showByColorRadioButton->setChecked(!bySymbol);
    // Shows the last known state immediately; the question asked next only touches the display if
    // its answer is different.
    updateCloudAccountStatusDisplay();
    refreshCloudAccountAvailability();
    updateSyncServerFields();
    m_outlets.showPuzzleCompletionCheckbox->setChecked(m_prefs.showsPuzzleCompletionMessage());
    m_outlets.closeWindowAfterSolvingCheckbox->setChecked(m_prefs.closesWindowAfterSolving());
    // Button ids stand for the setting: 1 switches orientation, 0 does not. button() returns null
    // when no button has the id.
    if (QAbstractButton *cell = m_outlets.spacebarBehaviorMatrix->button(m_prefs.spacebarSwitchesOrientation() ? 1 : 0))
        cell->setChecked(true);
}

// MARK: Colours and appearance

void PreferenceWindowController::updateColorPreferencesUserInterface()
{
    if (!isWindowLoaded())
        return;
    const ColorRows &rows = colorRows(m_prefs.cellState() != 0);
    showColorRow(m_prefs, rows.corrected, m_outlets.correctedColorPicker, m_outlets.correctedColorLabel);
    showColorRow(m_prefs, rows.incorrect, m_outlets.incorrectColorPicker, m_outlets.incorrectColorLabel);
    showColorRow(m_prefs, rows.revealed, m_outlets.revealedColorPicker, m_outlets.revealedColorLabel);
}

void PreferenceWindowController::showBySymbolOrColorChanged()
{
    // Written before the refresh, which picks its rows by cellState(). Symbols are stored as 0,
    // colours as 1.
    platform::UserDefaults::standard().setValue(gridscape::CellState, qint64(m_outlets.showBySymbolRadioButton->isChecked() ? 0 : 1));
    updateColorPreferencesUserInterface();
    postCellStateIndicationNotification();
}

// The picker shows a letter colour or a symbol colour depending on cellState(), so the choice must
// go to the matching preference. The two handlers below follow the same rule.
void PreferenceWindowController::correctedColorSet()
{
    const QColor color = pickedColor(m_outlets.correctedColorPicker);
    if (m_prefs.cellState() != 0)
        m_prefs.setCorrectedColor(color);
    else
        m_prefs.setCorrectedSymbolColor(color);
}

void PreferenceWindowController::incorrectColorSet()
{
    const QColor color = pickedColor(m_outlets.incorrectColorPicker);
    if (m_prefs.cellState() != 0)
        m_prefs.setIncorrectColor(color);
    else
        m_prefs.setIncorrectSymbolColor(color);
}

void PreferenceWindowController::revealedColorSet()
{
    const QColor color = pickedColor(m_outlets.revealedColorPicker);
    if (m_prefs.cellState() != 0)
        m_prefs.setRevealedColor(color);
    else
        m_prefs.setRevealedSymbolColor(color);
}

void PreferenceWindowController::resetAllColorPreferences()
{
    m_prefs.resetAllColorPreferences();
}

void PreferenceWindowController::colorSchemePopupSelected()
{
    const int tag = m_outlets.colorSchemePopUpButton->currentData().toInt();
    // A number that matches no known style gives no value, and the current style then stays.
    if (const auto style = ktUserInterfaceAppearanceStyleFromRawValue(tag))
        ktSetDefaultAppearanceStyle(*style);
}

// MARK: Solving

void PreferenceWindowController::showPuzzleCompletionChanged()
{
    m_prefs.setShowsPuzzleCompletionMessage(m_outlets.showPuzzleCompletionCheckbox->isChecked());
}

void PreferenceWindowController::closeWindowAfterSolvingChanged()
{
    m_prefs.setClosesWindowAfterSolving(m_outlets.closeWindowAfterSolvingCheckbox->isChecked());
}

void PreferenceWindowController::spacebarBehaviorChanged()
{
    // checkedId() is -1 when no button is checked, so that case counts as 0, not switching.
    m_prefs.setSpacebarSwitchesOrientation(m_outlets.spacebarBehaviorMatrix->checkedId() > 0);
}

// MARK: Syncing

void PreferenceWindowController::syncPuzzlesChanged()
{
    VTCloudCoordinator::setSyncEnabled(m_outlets.syncPuzzlesCheckbox->isChecked());
}

void PreferenceWindowController::refreshCloudAccountAvailability()
{
    // The watcher belongs to this object: its answer arrives on the main thread, and not at all once the
    // controller is gone.
    auto *watcher = new QFutureWatcher<VTCloudCoordinator::AccountAvailability>(this);
    // Answers can arrive out of order (a sign-out's after a connect's): only the newest question's counts.
    const quint64 question = ++m_cloudAvailabilityQuestion;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, question] {
        watcher->deleteLater();
        // With two questions pending the counter is 2, so the answer to question 1 is dropped even
        // if it arrives last. The other tests keep result() from being called on a future that has
        // none.
        if (question != m_cloudAvailabilityQuestion || watcher->isCanceled() || watcher->future().resultCount() == 0)
            return;
        const VTCloudCoordinator::AccountAvailability availability = watcher->result();
        if (availability == m_cloudAccountAvailability)
            return;
        m_cloudAccountAvailability = availability;
        updateCloudAccountStatusDisplay();
    });
    // Set after connecting, so that a future which is already finished still reports to the
    // handler.
    watcher->setFuture(VTCloudCoordinator::accountAvailability());
}

void PreferenceWindowController::updateCloudAccountStatusDisplay()
{
    if (!isWindowLoaded())
        return;
    using Availability = VTCloudCoordinator::AccountAvailability;
    const bool available = m_cloudAccountAvailability == Availability::available;
    m_outlets.syncPuzzlesCheckbox->setEnabled(available);
    // An unavailable account shows the box unchecked whatever the stored sync setting is.
    m_outlets.syncPuzzlesCheckbox->setChecked(available && VTCloudCoordinator::isSyncEnabled());
    // No text is set for the available state, since the field is hidden then.
    if (m_cloudAccountAvailability == Availability::notSignedIn)
        m_outlets.cloudAccountStatusField->setText(VantrelLocalizedString(u"To sync, enter your sync server, user name and password below."_s));
    else if (m_cloudAccountAvailability == Availability::unavailable)
        m_outlets.cloudAccountStatusField->setText(VantrelLocalizedString(u"Syncing is unavailable right now."_s));
    // What the last Connect found says more than this line, and one explanation keeps the tab short.
    m_outlets.cloudAccountStatusField->setHidden(available || !m_outlets.syncResultField->text().isEmpty());
}
