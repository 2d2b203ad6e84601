// The "Preferences" layout: the settings window's tabs and controls, and the sheet that adds or edits a web
// source. The controller's outlets are filled here and each control is connected to its action.

#include <Vantrel/Preferences/LegacyPreferenceWindowController.h>

#include <Vantrel/App/VantrelStrings.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>
#include <Vantrel/Preferences/PuzzleSourcesOutlineModel.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Controllers/KTColorPicker.h>

#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Windows/Window.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

/** The controller as the subclass it always is, for the actions only the subclass has. */
PreferenceWindowController *subclass(LegacyPreferenceWindowController *controller)
{
    // The cast gives null when the controller is not a PreferenceWindowController, so the tab
    // builders test the result before connecting. With a plain base controller the layout is still
    // built, but the controls whose actions exist only in the subclass stay unconnected.
    return qobject_cast<PreferenceWindowController *>(controller);
}

// The title is the English source text and is translated here, so callers pass it untranslated;
// the object name is set as given. Without a parent the box has no owner until a layout that is
// installed on a widget takes it in, as column() and the forms do.
QCheckBox *checkBox(const QString &title, const QString &name, QWidget *parent = nullptr)
{
    auto *box = new QCheckBox(VantrelLocalizedString(title), parent);
    box->setObjectName(name);
    return box;
}

/** A column of widgets without margins, for one row of a form. */
QWidget *column(const QList<QWidget *> &widgets, int spacing = 4)
{
    // The container starts without a parent and is adopted when the caller puts it in a form row.
    // Each widget added below becomes the container's child, which is what gives an owner to the
    // check boxes and labels made without one.
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return container;
}

/** Radio buttons in one group, each with its tag as id, laid out in \a orientation. */
QWidget *matrix(QButtonGroup *group, const QList<std::pair<QString, int>> &cells, Qt::Orientation orientation, QWidget *parent = nullptr)
{
    // The container owns the radio buttons, but a QButtonGroup is not a widget and no layout
    // adopts it. The caller therefore creates the group with the page as its parent, so that it
    // lives as long as its buttons.
    auto *container = new QWidget(parent);
    // The two layout classes are different pointer types, so one branch is cast to their common
    // base to give the conditional expression a single type.
    QBoxLayout *layout = orientation == Qt::Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(container)) : new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(orientation == Qt::Vertical ? 2 : 16);
    for (const auto &[title, tag] : cells) {
        auto *button = new QRadioButton(VantrelLocalizedString(title), container);
        // The tag is what idClicked later reports: choosing the cell {"Show nothing", 2} emits 2,
        // whatever the cell's position or translated title. The group also makes its buttons
        // exclusive. Tags have to be distinct within a group and not negative, as Qt uses -1 for
        // "no button" and hands out lower ids itself.
        group->addButton(button, tag);
        layout->addWidget(button);
    }
    // The stretch takes the spare width, which keeps a horizontal row's buttons packed together at
    // the leading edge instead of spread over the field.
    if (orientation == Qt::Horizontal)
        layout->addStretch(1);
    return container;
}

QFormLayout *form(QWidget *page)
{
    // Passing the page installs the layout on it, so every widget added as a row becomes the
    // page's child.
    auto *layout = new QFormLayout(page);
    // These margins and the spacing below are the common values. The behaviour tab replaces the
    // margins and the vertical spacing after calling form(); the navigation and appearance tabs
    // keep them.
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(14);
    layout->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only fields that ask to expand, such as line edits, take extra width; the others stay at
    // their preferred size.
    layout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // A field stays beside its label even when the page is narrow, so the label column remains
    // intact.
    layout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return layout;
}

// Translates its text like checkBox() does. It is used as the label widget of a form row and also
// inside a row, for the password field.
QLabel *formLabel(const QString &text)
{
    auto *label = new QLabel(VantrelLocalizedString(text));
    // The label lines up with the first control's text, not the top of the control.
    label->setContentsMargins(0, 1, 0, 0);
    return label;
}

} // namespace

// An owner that is null or of another class gives null before any widget exists, so there is
// nothing to clean up. Otherwise the builders fill one local set of outlets by reference, and the
// controller receives it only when it is complete. The returned window has no parent, so its
// lifetime is up to the caller.
QWidget *LegacyPreferenceWindowController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<LegacyPreferenceWindowController *>(owner);
    if (!controller)
        return nullptr;
    PreferencesOutlets outlets;
    auto *window = new platform::Window;
    window->setObjectName(LayoutName);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(12, 12, 12, 12);
    outlets.tabView = new QTabWidget(window);
    outlets.tabView->setObjectName(u"tabView"_s);
    outlets.tabView->setDocumentMode(false);
    layout->addWidget(outlets.tabView);

    // The identifier travels with the page as a dynamic property, so a tab can be recognised
    // without relying on its position or its translated title. The lambda reads outlets.tabView,
    // which therefore has to be created first.
    const auto addTab = [&outlets](QWidget *page, const QString &identifier, const QString &title) {
        page->setProperty("identifier", identifier);
        outlets.tabView->addTab(page, VantrelLocalizedString(title));
    };
    // The order of these calls is the order of the tabs. The identifiers and the visible titles
    // differ: the behaviour tab is shown as "General" and the navigation tab as "Typing".
    addTab(buildBehaviorTab(controller, outlets), gridscape::BehaviorTabId, u"General"_s);
    addTab(buildNavigationTab(controller, outlets), gridscape::NavigationTabId, u"Typing"_s);
    addTab(buildAppearanceTab(controller, outlets), gridscape::AppearanceTabId, u"Appearance"_s);
    addTab(buildSourcesTab(controller, outlets), gridscape::SourcesTabId, u"Sources"_s);
    // The sheet is not a tab. It is a child of the window and is destroyed with it.
    outlets.httpSourcePanel = buildSourceSheet(controller, outlets, window);

    // Connected only after the tabs are in place: QTabWidget makes the first page added the
    // current one and emits currentChanged, which would otherwise reach the controller before
    // m_outlets is set.
    connect(outlets.tabView, &QTabWidget::currentChanged, controller, &LegacyPreferenceWindowController::tabViewDidSelectTabViewItem);
    // Assigned last, after every builder has run, as this copies the outlets at this moment; a
    // control stored in the local variable later would not reach the controller. The widgets
    // themselves belong to their Qt parents.
    controller->m_outlets = outlets;
    return window;
}

// Creates the rows from top to bottom and connects the controls at the end, when all of them
// exist. The page is returned without a parent, and the tab widget adopts it in buildLayout().
QWidget *LegacyPreferenceWindowController::buildBehaviorTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets)
{
    auto *page = new QWidget;
    QFormLayout *layout = form(page);
    // The tab with the most rows sets the window's height: tighter rows keep the window, its title bar and a desktop
    // panel within a 1080-pixel screen at scale 2 (540 points).
    layout->setContentsMargins(24, 14, 24, 14);
    // The nine rows have eight gaps, so 10 instead of the common 14 saves 32 units of height. The
    // margins save another 12 (14 instead of 20, above and below), 44 in all. A new row uses up
    // part of that gain.
    layout->setVerticalSpacing(10);

    outlets.loadLastSavedButton = checkBox(u"Reopen the puzzles that were open when Vantrel quit"_s, u"loadLastSavedButton"_s);
    layout->addRow(formLabel(u"When Vantrel starts:"_s), outlets.loadLastSavedButton);

    // The group's parent is the page, since matrix() only adds buttons to the group and does not
    // own it. The ids 0, 1 and 2 below are what the controller receives, so renumbering them
    // changes the meaning of the choice.
    outlets.oNewPuzzlesMethodMatrix = new QButtonGroup(page);
    QWidget *autoOpen
        = matrix(outlets.oNewPuzzlesMethodMatrix, {{u"Show the welcome window"_s, 0}, {u"Show the Open dialog"_s, 1}, {u"Show nothing"_s, 2}}, Qt::Vertical);
    // The object name goes to the container widget, while the outlet of the same name holds the
    // button group.
    autoOpen->setObjectName(u"oNewPuzzlesMethodMatrix"_s);
    layout->addRow(formLabel(u"With no puzzle open:"_s), autoOpen);

    outlets.autoShowTimerButton = checkBox(u"Show the timer"_s, u"autoShowTimerButton"_s);
    outlets.autoShowPuzzleNotesButton = checkBox(u"Show the puzzle’s notes"_s, u"autoShowPuzzleNotesButton"_s);
    layout->addRow(formLabel(u"When a puzzle opens:"_s), column({outlets.autoShowTimerButton, outlets.autoShowPuzzleNotesButton}));

    outlets.showPuzzleCompletionCheckbox = checkBox(u"Show the completion message"_s, u"showPuzzleCompletionCheckbox"_s);
    outlets.closeWindowAfterSolvingCheckbox = checkBox(u"Close the puzzle’s window"_s, u"closeWindowAfterSolvingCheckbox"_s);
    layout->addRow(formLabel(u"When a puzzle is solved:"_s), column({outlets.showPuzzleCompletionCheckbox, outlets.closeWindowAfterSolvingCheckbox}));

    auto *folderRow = new QWidget;
    auto *folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    outlets.puzzleFolderField = new QLineEdit(folderRow);
    outlets.puzzleFolderField->setObjectName(u"puzzleFolderField"_s);
    // Nobody can type a path here; the field only displays text set from code, and the button
    // beside it starts the choice of a folder.
    outlets.puzzleFolderField->setReadOnly(true);
    outlets.puzzleFolderField->setMinimumWidth(260);
    outlets.choosePuzzleFolderButton = new QPushButton(VantrelLocalizedString(u"Choose…"_s), folderRow);
    outlets.choosePuzzleFolderButton->setObjectName(u"choosePuzzleFolderButton"_s);
    // In a dialog Qt makes push buttons auto-default, and Return could then press one of them
    // while another control is in use. The tabs' buttons all turn this off.
    outlets.choosePuzzleFolderButton->setAutoDefault(false);
    // The stretch of 1 gives spare width to the path, while the button keeps its preferred size.
    folderLayout->addWidget(outlets.puzzleFolderField, 1);
    folderLayout->addWidget(outlets.choosePuzzleFolderButton);
    layout->addRow(formLabel(u"Puzzle folder:"_s), folderRow);

    outlets.syncPuzzlesCheckbox = checkBox(u"Sync puzzles and solving progress between your computers"_s, u"syncPuzzlesCheckbox"_s);
    outlets.cloudAccountStatusField = new QLabel;
    outlets.cloudAccountStatusField->setObjectName(u"cloudAccountStatusField"_s);
    outlets.cloudAccountStatusField->setWordWrap(true);
    // A palette role rather than a fixed colour, so the dimmed text follows the palette when the
    // desktop or the application switches between light and dark.
    outlets.cloudAccountStatusField->setForegroundRole(QPalette::PlaceholderText);
    QFont small = outlets.cloudAccountStatusField->font();
    // The size is relative to the label's own font, so it follows the user's font setting: 10
    // points become 9.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    outlets.cloudAccountStatusField->setFont(small);
    // A hidden widget takes no space in its layout, so the row is only as tall as the check box
    // until there is a status to show.
    outlets.cloudAccountStatusField->setHidden(true);
    layout->addRow(formLabel(u"Syncing:"_s), column({outlets.syncPuzzlesCheckbox, outlets.cloudAccountStatusField}, 2));

    // The fields are made without a parent and are adopted when they are added to a row below. The
    // placeholder is used as passed, without translation.
    const auto syncField = [](const QString &name, const QString &placeholder) {
        auto *field = new QLineEdit;
        field->setObjectName(name);
        field->setPlaceholderText(placeholder);
        return field;
    };
    // The address is only a placeholder: text() stays empty until something is entered, so it
    // can't be mistaken for a configured server.
    outlets.syncServerField = syncField(u"syncServerField"_s, u"https://couch.example.org"_s);
    outlets.syncUserNameField = syncField(u"syncUserNameField"_s, {});
    outlets.syncPasswordField = syncField(u"syncPasswordField"_s, {});
    // Only the display is masked; text() still returns the characters that were typed.
    outlets.syncPasswordField->setEchoMode(QLineEdit::Password);
    outlets.syncServerField->setMinimumWidth(260);
    layout->addRow(formLabel(u"Sync server:"_s), outlets.syncServerField);
    // The user name and password share a row, and the buttons share theirs with the result: the tab stays short
    // enough for a 1080-pixel screen at twice the scale.
    auto *account = new QWidget;
    auto *accountLayout = new QHBoxLayout(account);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    accountLayout->addWidget(outlets.syncUserNameField, 1);
    // This label sits within the row, between two fields of equal stretch, so the user name and
    // the password share the remaining width evenly.
    accountLayout->addWidget(formLabel(u"Password:"_s));
    accountLayout->addWidget(outlets.syncPasswordField, 1);
    layout->addRow(formLabel(u"User name:"_s), account);
    auto *syncButtons = new QWidget;
    auto *syncButtonsLayout = new QHBoxLayout(syncButtons);
    syncButtonsLayout->setContentsMargins(0, 0, 0, 0);
    outlets.syncConnectButton = new QPushButton(VantrelLocalizedString(u"Connect"_s), syncButtons);
    outlets.syncConnectButton->setObjectName(u"syncConnectButton"_s);
    outlets.syncConnectButton->setAutoDefault(false);
    outlets.syncSignOutButton = new QPushButton(VantrelLocalizedString(u"Sign Out"_s), syncButtons);
    outlets.syncSignOutButton->setObjectName(u"syncSignOutButton"_s);
    outlets.syncSignOutButton->setAutoDefault(false);
    outlets.syncResultField = new QLabel;
    outlets.syncResultField->setObjectName(u"syncResultField"_s);
    // Wrapping lets a long result continue on further lines instead of forcing the window wider;
    // the stretch given to the label below leaves it all the width beside the buttons.
    outlets.syncResultField->setWordWrap(true);
    // By default a QLabel guesses whether its text is rich text. Plain text shows a result
    // literally, so a message containing angle brackets appears as it is and is not rendered as
    // markup.
    outlets.syncResultField->setTextFormat(Qt::PlainText);
    syncButtonsLayout->addWidget(outlets.syncConnectButton);
    syncButtonsLayout->addWidget(outlets.syncSignOutButton);
    syncButtonsLayout->addSpacing(6);
    syncButtonsLayout->addWidget(outlets.syncResultField, 1);
    // The empty label fills the label column, which lines the buttons up with the fields above.
    // Adding the row without a label widget would let it span both columns.
    layout->addRow(new QLabel, syncButtons);

    // clicked and idClicked report the user's action but not setChecked(), so the controller can
    // show stored values in these controls without its change actions being called in return.
    connect(outlets.loadLastSavedButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::loadLastSavedPuzzleChanged);
    connect(outlets.oNewPuzzlesMethodMatrix, &QButtonGroup::idClicked, controller, &LegacyPreferenceWindowController::newPuzzlesMethodMatrixChanged);
    connect(outlets.autoShowTimerButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::autoStartTimerChanged);
    connect(outlets.autoShowPuzzleNotesButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::autoShowPuzzleNotesChanged);
    connect(outlets.choosePuzzleFolderButton, &QPushButton::clicked, controller, &LegacyPreferenceWindowController::choosePuzzleFolder);
    // These actions are declared in PreferenceWindowController, so they can only be connected when
    // the controller really is one.
    if (auto *full = subclass(controller)) {
        connect(outlets.showPuzzleCompletionCheckbox, &QCheckBox::clicked, full, &PreferenceWindowController::showPuzzleCompletionChanged);
        connect(outlets.closeWindowAfterSolvingCheckbox, &QCheckBox::clicked, full, &PreferenceWindowController::closeWindowAfterSolvingChanged);
        connect(outlets.syncPuzzlesCheckbox, &QCheckBox::clicked, full, &PreferenceWindowController::syncPuzzlesChanged);
        connect(outlets.syncConnectButton, &QPushButton::clicked, full, &PreferenceWindowController::connectSyncServer);
        connect(outlets.syncSignOutButton, &QPushButton::clicked, full, &PreferenceWindowController::signOutOfSyncServer);
    }
    return page;
}

// Follows the same pattern as the behaviour tab, except for the first row, whose two parts are
// placed by constraints instead of a Qt layout.
QWidget *LegacyPreferenceWindowController::buildNavigationTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets)
{
    auto *page = new QWidget;
    QFormLayout *layout = form(page);

    // The skip choices hang below the advance checkbox, lined up with its title: a small constraint container.
    auto *advanceBox = new QWidget;
    // The parent has to be given here, and for the matrix below: these two are never added to a
    // QLayout, which is what adopts the other controls.
    outlets.advanceFocusAfterEntryButton = checkBox(u"Move to the next square"_s, u"advanceFocusAfterEntryButton"_s, advanceBox);
    outlets.advanceFocusMatrix = new QButtonGroup(page);
    outlets.advanceFocusMatrixView
        = matrix(outlets.advanceFocusMatrix, {{u"skipping squares that are filled in"_s, 0}, {u"even when it is filled in"_s, 1}}, Qt::Vertical, advanceBox);
    outlets.advanceFocusMatrixView->setObjectName(u"advanceFocusMatrix"_s);
    QCheckBox *advance = outlets.advanceFocusAfterEntryButton;
    QWidget *skip = outlets.advanceFocusMatrixView;
    // As in AppKit's Auto Layout, a view that keeps this switched on has its frame turned into
    // constraints of its own, which would compete with the ones created below.
    platform::setTranslatesAutoresizingMaskIntoConstraints(advance, false);
    platform::setTranslatesAutoresizingMaskIntoConstraints(skip, false);
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    // The skip choices start 20 units after the check box's leading edge: with the box at 0, they
    // begin at 20. This constraint alone is kept as an outlet, so the indent can be reached after
    // the layout is built. It takes effect only through activate() below.
    outlets.advanceFocusMatrixLeadingConstraint
        = LayoutConstraint::create(skip, LayoutAttribute::Leading, LayoutRelation::Equal, advance, LayoutAttribute::Leading, 1, 20);
    // Vertically the constraints form a chain from the container's top to its bottom, which fixes
    // its height: a check box of 20 and choices of 42 give 20 + 2 + 42 = 64. Horizontally the
    // container only has to be at least as wide as either child, so the column may stretch it.
    // Without the last constraint nothing here would tie the container's height to its content.
    LayoutConstraint::activate({
        LayoutConstraint::create(advance, LayoutAttribute::Top, LayoutRelation::Equal, advanceBox, LayoutAttribute::Top),
        LayoutConstraint::create(advance, LayoutAttribute::Leading, LayoutRelation::Equal, advanceBox, LayoutAttribute::Leading),
        LayoutConstraint::create(advanceBox, LayoutAttribute::Trailing, LayoutRelation::GreaterThanOrEqual, advance, LayoutAttribute::Trailing),
        LayoutConstraint::create(skip, LayoutAttribute::Top, LayoutRelation::Equal, advance, LayoutAttribute::Bottom, 1, 2),
        outlets.advanceFocusMatrixLeadingConstraint,
        LayoutConstraint::create(advanceBox, LayoutAttribute::Trailing, LayoutRelation::GreaterThanOrEqual, skip, LayoutAttribute::Trailing),
        LayoutConstraint::create(advanceBox, LayoutAttribute::Bottom, LayoutRelation::Equal, skip, LayoutAttribute::Bottom),
    });

    outlets.moveToNewWordAfterFillButton = checkBox(u"Move to the next word after finishing a word"_s, u"moveToNewWordAfterFillButton"_s);
    outlets.autoIncorrectButton = checkBox(u"Mark incorrect letters at once"_s, u"autoIncorrectButton"_s);
    // The constraint container goes into the column as a single widget, so the check boxes after
    // it are spaced from the bottom of the skip choices.
    layout->addRow(formLabel(u"After typing a letter:"_s), column({advanceBox, outlets.moveToNewWordAfterFillButton, outlets.autoIncorrectButton}));

    outlets.afterGoToNewWordButton = checkBox(u"Go to its first empty square"_s, u"afterGoToNewWordButton"_s);
    layout->addRow(formLabel(u"When moving to a new word:"_s), outlets.afterGoToNewWordButton);

    outlets.pauseOnDirectionButton = checkBox(u"Pause before changing direction"_s, u"pauseOnDirectionButton"_s);
    layout->addRow(formLabel(u"Arrow keys:"_s), outlets.pauseOnDirectionButton);

    outlets.spacebarBehaviorMatrix = new QButtonGroup(page);
    QWidget *spacebar
        = matrix(outlets.spacebarBehaviorMatrix, {{u"Clears the square and moves on"_s, 0}, {u"Switches between Across and Down"_s, 1}}, Qt::Vertical);
    spacebar->setObjectName(u"spacebarBehaviorMatrix"_s);
    layout->addRow(formLabel(u"The space bar:"_s), spacebar);

    // As on the behaviour tab, only user actions are reported. The space bar's group is connected
    // separately, because its action belongs to the subclass.
    connect(outlets.advanceFocusAfterEntryButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::advanceFocusAfterEntryChanged);
    connect(outlets.advanceFocusMatrix, &QButtonGroup::idClicked, controller, &LegacyPreferenceWindowController::skipToNextChanged);
    connect(outlets.moveToNewWordAfterFillButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::goToNewWordAfterFillChanged);
    connect(outlets.autoIncorrectButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::autoIncorrectChanged);
    connect(outlets.afterGoToNewWordButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::goToNewWordChanged);
    connect(outlets.pauseOnDirectionButton, &QCheckBox::clicked, controller, &LegacyPreferenceWindowController::pauseOnDirectionChanged);
    if (auto *full = subclass(controller))
        connect(outlets.spacebarBehaviorMatrix, &QButtonGroup::idClicked, full, &PreferenceWindowController::spacebarBehaviorChanged);
    return page;
}

// The page is split into two columns: the form with the settings, and a sample grid beside it. The
// form is installed on an inner widget because the page already has the horizontal layout.
QWidget *LegacyPreferenceWindowController::buildAppearanceTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets)
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    // The left, top and bottom margins are 0 because the form brings its own; only the sample
    // column needs space at the window's right edge.
    columns->setContentsMargins(0, 0, 24, 0);
    auto *settings = new QWidget;
    QFormLayout *layout = form(settings);
    columns->addWidget(settings, 1);

    outlets.clueListLocationMatrix = new QButtonGroup(page);
    QWidget *clueLists = matrix(outlets.clueListLocationMatrix, {{u"Left of the grid"_s, 0}, {u"Right of the grid"_s, 1}}, Qt::Horizontal);
    clueLists->setObjectName(u"clueListLocationMatrix"_s);
    layout->addRow(formLabel(u"Clue lists:"_s), clueLists);

    // This group is not an outlet: it makes the two buttons exclusive and reports the choice,
    // while the controller reaches the buttons themselves. Having the page as its parent keeps it
    // alive after this method returns. The ids are 0 for the mark and 1 for the colour.
    auto *indication = new QButtonGroup(page);
    outlets.showBySymbolRadioButton = new QRadioButton(VantrelLocalizedString(u"With a mark in the corner"_s));
    outlets.showBySymbolRadioButton->setObjectName(u"showBySymbolRadioButton"_s);
    outlets.showByColorRadioButton = new QRadioButton(VantrelLocalizedString(u"By the letter’s colour"_s));
    outlets.showByColorRadioButton->setObjectName(u"showByColorRadioButton"_s);
    indication->addButton(outlets.showBySymbolRadioButton, 0);
    indication->addButton(outlets.showByColorRadioButton, 1);
    layout->addRow(formLabel(u"Show checked squares:"_s), column({outlets.showBySymbolRadioButton, outlets.showByColorRadioButton}, 2));

    // Creates one colour row and stores both widgets through the references, so the outlets are
    // filled directly. The name "corrected" gives the object names "correctedColorPicker" and
    // "correctedColorLabel". The picker is connected by target and action name instead of a
    // signal; the name is a string, so the compiler does not notice when it and the controller's
    // method no longer match.
    const auto picker = [&](KTColorPicker *&pickerOutlet, QLabel *&labelOutlet, const QString &name, const QString &action) {
        pickerOutlet = new KTColorPicker;
        pickerOutlet->setObjectName(name + u"ColorPicker"_s);
        pickerOutlet->setTarget(controller);
        pickerOutlet->setAction(action);
        // The label gets no text here, unlike the other rows' labels; it is an outlet so that the
        // text can be set later.
        labelOutlet = new QLabel;
        labelOutlet->setObjectName(name + u"ColorLabel"_s);
        layout->addRow(labelOutlet, pickerOutlet);
    };
    picker(outlets.correctedColorPicker, outlets.correctedColorLabel, u"corrected"_s, u"correctedColorSet:"_s);
    picker(outlets.incorrectColorPicker, outlets.incorrectColorLabel, u"incorrect"_s, u"incorrectColorSet:"_s);
    picker(outlets.revealedColorPicker, outlets.revealedColorLabel, u"revealed"_s, u"revealedColorSet:"_s);
    outlets.resetColorsButton = new QPushButton(VantrelLocalizedString(u"Restore Default Colours"_s));
    outlets.resetColorsButton->setObjectName(u"resetColorsButton"_s);
    outlets.resetColorsButton->setAutoDefault(false);
    // The wrapper and its stretch keep the button at its natural width at the leading edge of the
    // field column. The colour scheme's row below does the same for its combo box.
    auto *resetRow = new QWidget;
    auto *resetLayout = new QHBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addWidget(outlets.resetColorsButton);
    resetLayout->addStretch(1);
    // An empty label text makes QFormLayout create no label, yet the widget stays in the field
    // column, below the colour pickers.
    layout->addRow(QString(), resetRow);

    outlets.colorSchemePopUpButton = new QComboBox;
    outlets.colorSchemePopUpButton->setObjectName(u"colorSchemePopUpButton"_s);
    // Each item's data equals its index, for example 2 and 2 for "Dark", and activated passes the
    // index. Inserting or reordering items would separate the two, so check what the controller
    // reads before changing this list.
    outlets.colorSchemePopUpButton->addItem(VantrelLocalizedString(u"Same as the desktop"_s), 0);
    outlets.colorSchemePopUpButton->addItem(VantrelLocalizedString(u"Light"_s), 1);
    outlets.colorSchemePopUpButton->addItem(VantrelLocalizedString(u"Dark"_s), 2);
    auto *schemeRow = new QWidget;
    auto *schemeLayout = new QHBoxLayout(schemeRow);
    schemeLayout->setContentsMargins(0, 0, 0, 0);
    schemeLayout->addWidget(outlets.colorSchemePopUpButton);
    schemeLayout->addStretch(1);
    layout->addRow(formLabel(u"Appearance:"_s), schemeRow);

    // The sample grid: five squares of the reference size, its size fixed when the puzzle arrives.
    outlets.oCellStateDemoView = new PuzzleView;
    outlets.oCellStateDemoView->setObjectName(u"oCellStateDemoView"_s);
    // The square's size is cut to an integer before the multiplication, so the view is an exact
    // multiple of whole units: a size of 24.6 would give 5 * 24 = 120, not 123.
    outlets.oCellStateDemoView->setFixedSize(5 * int(PuzzleView::referenceCellDimensionSize), 5 * int(PuzzleView::referenceCellDimensionSize));
    // The grid is only a sample: it takes focus neither by Tab nor by a click, so the keyboard
    // stays with the settings.
    outlets.oCellStateDemoView->setFocusPolicy(Qt::NoFocus);
    // This layout has no parent at first. Adding it to the columns below hands it to the page's
    // layout, and the sample view and caption become children of the page.
    auto *sample = new QVBoxLayout;
    sample->setContentsMargins(0, 24, 0, 0);
    sample->addWidget(outlets.oCellStateDemoView, 0, Qt::AlignHCenter | Qt::AlignTop);
    auto *caption = new QLabel(VantrelLocalizedString(u"Sample"_s));
    caption->setForegroundRole(QPalette::PlaceholderText);
    sample->addWidget(caption, 0, Qt::AlignHCenter);
    sample->addStretch(1);
    columns->addLayout(sample);

    connect(outlets.clueListLocationMatrix, &QButtonGroup::idClicked, controller, &LegacyPreferenceWindowController::clueListLocationChanged);
    if (auto *full = subclass(controller)) {
        connect(indication, &QButtonGroup::idClicked, full, &PreferenceWindowController::showBySymbolOrColorChanged);
        connect(outlets.resetColorsButton, &QPushButton::clicked, full, &PreferenceWindowController::resetAllColorPreferences);
        // activated is emitted only when the user picks an item, even the current one again;
        // currentIndexChanged would also fire when the controller selects the stored scheme from
        // code.
        connect(outlets.colorSchemePopUpButton, &QComboBox::activated, full, &PreferenceWindowController::colorSchemePopupSelected);
    }
    return page;
}

// Configures the view and its buttons but sets no model; the rows come from the model given to the
// sourcesTable outlet afterwards.
QWidget *LegacyPreferenceWindowController::buildSourcesTab(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *intro = new QLabel(VantrelLocalizedString(u"Vantrel offers puzzles from the sources that are switched on. Drag a source to change their order."_s));
    // Without wrapping, the whole sentence would be one line and set the minimum width of the tab.
    intro->setWordWrap(true);
    layout->addWidget(intro);

    outlets.sourcesTable = new PuzzleSourcesOutlineView(page);
    outlets.sourcesTable->setObjectName(u"sourcesTable"_s);
    outlets.sourcesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    outlets.sourcesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row and use that height for all, which is correct only as long as
    // every row is equally tall.
    outlets.sourcesTable->setUniformRowHeights(true);
    outlets.sourcesTable->setAllColumnsShowFocus(true);
    outlets.sourcesTable->setRootIsDecorated(true);
    outlets.sourcesTable->setDragEnabled(true);
    outlets.sourcesTable->setAcceptDrops(true);
    outlets.sourcesTable->setDropIndicatorShown(true);
    // InternalMove accepts only drops that come from this view, and only as moves, so dragging
    // reorders the sources instead of copying them or taking in foreign data.
    outlets.sourcesTable->setDragDropMode(QAbstractItemView::InternalMove);
    outlets.sourcesTable->setDefaultDropAction(Qt::MoveAction);
    // No inline editor opens on a double-click or key press, which leaves the double-click free to
    // open the sheet through the connection below.
    outlets.sourcesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outlets.sourcesTable->setMinimumHeight(220);
    layout->addWidget(outlets.sourcesTable, 1);

    auto *buttons = new QHBoxLayout;
    // Creates a button, stores it through the reference and appends it, so the order of the calls
    // is the order on screen.
    const auto button = [&](QPushButton *&outlet, const QString &title, const QString &name) {
        outlet = new QPushButton(VantrelLocalizedString(title), page);
        outlet->setObjectName(name);
        outlet->setAutoDefault(false);
        buttons->addWidget(outlet);
    };
    button(outlets.addSourceButton, u"Add…"_s, u"addSourceButton"_s);
    button(outlets.editSourceButton, u"Edit…"_s, u"editSourceButton"_s);
    button(outlets.duplicateSourceButton, u"Duplicate"_s, u"duplicateSourceButton"_s);
    button(outlets.removeSourceButton, u"Remove…"_s, u"removeSourceButton"_s);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(outlets.addSourceButton, &QPushButton::clicked, controller, &LegacyPreferenceWindowController::showAddHTTPSourcePanel);
    connect(outlets.editSourceButton, &QPushButton::clicked, controller, &LegacyPreferenceWindowController::edit);
    connect(outlets.duplicateSourceButton, &QPushButton::clicked, controller, &LegacyPreferenceWindowController::duplicate);
    connect(outlets.removeSourceButton, &QPushButton::clicked, controller, &LegacyPreferenceWindowController::remove);
    // The controller is also the connection's context object, so the connection ends when it is
    // destroyed and the captured pointer is not used after that. Double-clicks in ActiveColumn are
    // left out: two quick clicks there should not open the sheet.
    connect(outlets.sourcesTable, &QTreeView::doubleClicked, controller, [controller](const QModelIndex &index) {
        if (index.column() != PuzzleSourcesOutlineModel::ActiveColumn)
            controller->edit();
    });
    return page;
}

// Builds the sheet once, together with the window, and leaves it hidden; the controller shows it
// through the httpSourcePanel outlet. The fields start empty, and the connections are made last,
// so creating the controls does not trigger validation.
QDialog *LegacyPreferenceWindowController::buildSourceSheet(LegacyPreferenceWindowController *controller, PreferencesOutlets &outlets, QWidget *window)
{
    // Qt::Sheet attaches the dialog to its parent window on macOS; other platforms show an
    // ordinary dialog.
    auto *sheet = new QDialog(window, Qt::Sheet);
    sheet->setObjectName(u"httpSourcePanel"_s);
    sheet->setWindowTitle(VantrelLocalizedString(u"Web Source"_s));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    auto *headline = new QLabel(VantrelLocalizedString(u"A source of puzzle files on the web"_s));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);

    // form() is not used here because it installs its layout on a widget with page margins, while
    // these rows are nested in the sheet's own layout. The fields get the sheet as their parent
    // when this layout is added to it below.
    auto *fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Unlike the tabs' forms, this also widens fields that don't ask to expand, such as the row of
    // days.
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    outlets.httpNameField = new QLineEdit;
    outlets.httpNameField->setObjectName(u"httpNameField"_s);
    outlets.httpNameField->setMinimumWidth(320);
    // Given a string, addRow creates the label itself and makes the field its buddy.
    fields->addRow(VantrelLocalizedString(u"Name:"_s), outlets.httpNameField);
    outlets.httpURLField = new QLineEdit;
    outlets.httpURLField->setObjectName(u"httpURLField"_s);
    outlets.httpURLField->setPlaceholderText(u"https://example.com/puzzles/%y%m%d.puz"_s);
    fields->addRow(VantrelLocalizedString(u"Address:"_s), outlets.httpURLField);
    outlets.httpURLMessageField = new QLabel(VantrelLocalizedString(u"Vantrel downloads only from http:// and https:// addresses."_s));
    outlets.httpURLMessageField->setObjectName(u"httpURLMessageField"_s);
    // Hidden at first, so the sheet does not open with a complaint about an address nobody has
    // entered yet.
    outlets.httpURLMessageField->setHidden(true);
    fields->addRow(QString(), outlets.httpURLMessageField);

    auto *days = new QWidget;
    auto *daysLayout = new QHBoxLayout(days);
    daysLayout->setContentsMargins(0, 0, 0, 0);
    daysLayout->setSpacing(10);
    // Each box is a child of the days container from the start and is appended to its row, so the
    // calls below set the order of the week on screen, Sunday first.
    const auto day = [&](QCheckBox *&outlet, const QString &title, const QString &name) {
        outlet = checkBox(title, name, days);
        daysLayout->addWidget(outlet);
    };
    day(outlets.httpSunButton, u"Sun"_s, u"httpSunButton"_s);
    day(outlets.httpMonButton, u"Mon"_s, u"httpMonButton"_s);
    day(outlets.httpTueButton, u"Tue"_s, u"httpTueButton"_s);
    day(outlets.httpWedButton, u"Wed"_s, u"httpWedButton"_s);
    day(outlets.httpThuButton, u"Thu"_s, u"httpThuButton"_s);
    day(outlets.httpFriButton, u"Fri"_s, u"httpFriButton"_s);
    day(outlets.httpSatButton, u"Sat"_s, u"httpSatButton"_s);
    daysLayout->addStretch(1);
    fields->addRow(VantrelLocalizedString(u"Published on:"_s), days);

    // The combo box has no items yet; the formats have to be added through the outlet before the
    // user can choose one.
    outlets.oWebSourcePuzzleFormatButton = new QComboBox;
    outlets.oWebSourcePuzzleFormatButton->setObjectName(u"oWebSourcePuzzleFormatButton"_s);
    // The form would stretch the combo box over the whole field column. The wrapper is stretched
    // in its place, and its stretch item takes the spare width.
    auto *formatRow = new QWidget;
    auto *formatLayout = new QHBoxLayout(formatRow);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    formatLayout->addWidget(outlets.oWebSourcePuzzleFormatButton);
    formatLayout->addStretch(1);
    fields->addRow(VantrelLocalizedString(u"File format:"_s), formatRow);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    outlets.httpCancelButton = new QPushButton(VantrelLocalizedString(u"Cancel"_s));
    outlets.httpCancelButton->setObjectName(u"httpCancelButton"_s);
    // An auto-default button becomes the default while it has the focus. Turning that off leaves
    // OK as the button for Return, even when the focus is on Cancel.
    outlets.httpCancelButton->setAutoDefault(false);
    outlets.httpOKButton = new QPushButton(VantrelLocalizedString(u"OK"_s));
    outlets.httpOKButton->setObjectName(u"httpOKButton"_s);
    // Return in any of the fields presses OK. While OK is disabled, QDialog ignores the key, so
    // Return cannot get past the validation.
    outlets.httpOKButton->setDefault(true);
    buttons->addWidget(outlets.httpCancelButton);
    buttons->addWidget(outlets.httpOKButton);
    layout->addLayout(buttons);

    // OK waits for a name, a web address and a day.
    connect(outlets.httpNameField, &QLineEdit::textChanged, controller, &LegacyPreferenceWindowController::validateHTTPSourceSheet);
    connect(outlets.httpURLField, &QLineEdit::textChanged, controller, &LegacyPreferenceWindowController::validateHTTPSourceSheet);
    // toggled is used instead of clicked for the same reason: ticking Monday with setChecked(true)
    // validates the sheet too. Setting a box to the state it already has emits nothing.
    for (QCheckBox *dayButton : {outlets.httpSunButton, outlets.httpMonButton, outlets.httpTueButton, outlets.httpWedButton, outlets.httpThuButton,
             outlets.httpFriButton, outlets.httpSatButton})
        connect(dayButton, &QCheckBox::toggled, controller, &LegacyPreferenceWindowController::validateHTTPSourceSheet);
    // Both buttons go to the controller and are not connected to accept() or reject() here, so
    // closing the sheet is up to these two actions.
    connect(outlets.httpOKButton, &QPushButton::clicked, controller, &LegacyPreferenceWindowController::okHTTPSource);
    connect(outlets.httpCancelButton, &QPushButton::clicked, controller, &LegacyPreferenceWindowController::cancelHTTPSource);
    return sheet;
}
