// The sources tab of the settings window: adding a web source through the sheet (with "http://" put in front of
// an address without a scheme), editing, duplicating as "Copy of …", removing after confirmation, which sources can
// be changed, switching a mixed group, collapsed groups, moving top-level sources by dropping them, and names typed
// into the sheet that would leave the library folder.

#include "PreferencesTestSupport.h"

#include <Vantrel/Preferences/PuzzleSourcesOutlineModel.h>

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>

#include <Gridscape/Preferences/GridscapeKeys.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

// Drives the sources tab through its widgets and its outline model, then checks the aggregator's
// list and the form of it kept in the user defaults. The fixture supplies a known list of sources;
// a test selects a row, clicks a button or calls the model, and compares stored with live sources
// through storedSources() and listed(). The sheet has to be showing before its fields are filled,
// and they have to be filled before OK is pressed. Parameterized tests cover drops and names that
// look like paths, and one test without the fixture measures the painted edge of a checkbox.
platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

/** Each stored source as "identifier|name|on|address|days|format". */
QStringList storedSources()
{
    // Each dictionary is turned back into a PuzzleSourceUI, so the tests compare sources as they
    // are read again, not raw keys. A missing key gives an empty list, which then differs from a
    // live list that has entries.
    QStringList result;
    for (const QVariant &dictionary : defaults().arrayForKey(u"PuzzleSources"_s).value_or(QVariantList())) {
        const PuzzleSourceUI source(dictionary.toMap());
        // The addresses hold %y, %m and %d, which the later arg() calls leave alone because they
        // replace a percent sign followed by a number. A test address must not contain something
        // like %1, or the days would land there.
        result << u"%1|%2|%3|%4|%5|%6"_s.arg(source.uniqueIdentifier(), source.sourceName())
                      .arg(source.isActive())
                      .arg(source.downloadURLTemplate())
                      .arg(source.expectedPuzzleDays())
                      .arg(source.puzzleFileFormat());
    }
    return result;
}

// Has to use the same fields in the same order as storedSources(). The two results are compared as
// lists of strings, so a change that was not stored, or was stored in another order, shows up as a
// difference.
QStringList listed(const QList<std::shared_ptr<PuzzleSourceUI>> &sources)
{
    QStringList result;
    for (const auto &source : sources)
        result << u"%1|%2|%3|%4|%5|%6"_s.arg(source->uniqueIdentifier(), source->sourceName())
                      .arg(source->isActive())
                      .arg(source->downloadURLTemplate())
                      .arg(source->expectedPuzzleDays())
                      .arg(source->puzzleFileFormat());
    return result;
}

// Keeps order and duplicates, so comparing two results also detects a move or an extra source of
// the same name.
QStringList names(const QList<std::shared_ptr<PuzzleSourceUI>> &sources)
{
    QStringList result;
    for (const auto &source : sources)
        result << source->sourceName();
    return result;
}

/**
 * A list with a group G of g1 and g2, plain sources A, C and D (D switched off), a group E whose members do not
 * exist, and the shipped sources after them.
 */
class PreferenceSources : public PreferencesFixture
{
protected:
    // Expected orders in the tests rest on this sequence. The flat list A, G, g1, g2, C, D, E
    // shows as A, G, C, D, E at the top level, because g1 and g2 appear under G.
    QVariantList configuration() const override
    {
        QVariantMap off = sourceDictionary(u"D"_s, u"d"_s);
        // D starts switched off, so that a test can switch it on and another can see it left out
        // of the enabled sources.
        off.insert(kPuzzleSourceActiveKey, false);
        QVariantList list {sourceDictionary(u"A"_s, u"a"_s), sourceDictionary(u"G"_s, u"g"_s, {u"g1"_s, u"g2"_s}), sourceDictionary(u"g1"_s, u"g1"_s),
            sourceDictionary(u"g2"_s, u"g2"_s), sourceDictionary(u"C"_s, u"c"_s), off, sourceDictionary(u"E"_s, u"e"_s, {u"nobody"_s})};
        // Having the shipped sources last supplies one that cannot be changed, and puts one in
        // fifth place at the top level when A is moved to the end.
        list.append(PuzzleAggregator::defaultPuzzleSourceDicts());
        return list;
    }

    // Looked up anew at each call. The result is null once the source has been removed, so callers
    // that dereference it need an identifier that is still in the list.
    std::shared_ptr<PuzzleSourceUI> source(const QString &identifier) const { return aggregator->puzzleSource(identifier); }
    PuzzleSourcesOutlineModel *model() const { return controller->sourcesModel(); }
    // Tests ask for a new index after a change instead of keeping the old one, since a model index
    // is not meant to outlast a change to its model.
    QModelIndex indexOf(const QString &identifier, int column = PuzzleSourcesOutlineModel::ActiveColumn) const
    {
        return model()->indexOfSource(source(identifier).get(), column);
    }
    void select(const QString &identifier)
    {
        // Setting the current index with these flags drops the earlier selection and takes in the
        // whole row, as a click on it would.
        outlets().sourcesTable->selectionModel()->setCurrentIndex(indexOf(identifier), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QStringList topLevelNames() const { return names(controller->outlineTopLevelSources()); }

    /** Fills the sheet as a person would (exactly \a days ticked, when given) and presses OK. */
    void addThroughTheSheet(const QString &name, const QString &address, QList<QCheckBox *> days = {}, int format = 0)
    {
        controller->showAddHTTPSourcePanel();
        // A failed assertion here leaves this helper but not the test that called it, so the
        // caller's own checks still run.
        ASSERT_EQ(platform::attachedSheet(controller->window()), outlets().httpSourcePanel);
        outlets().httpNameField->setText(name);
        outlets().httpURLField->setText(address);
        // A new sheet has every day ticked, so the wanted days can only be ticked after clearing
        // the rest. An empty list skips this and leaves the mask at 0x7F.
        if (!days.isEmpty())
            controller->deselectHTTPDays();
        for (QCheckBox *day : days)
            day->setChecked(true);
        // The format is found by its item data and not by its place in the menu. A format that is
        // not there gives -1, which would leave the menu without a choice.
        outlets().oWebSourcePuzzleFormatButton->setCurrentIndex(outlets().oWebSourcePuzzleFormatButton->findData(format));
        outlets().httpOKButton->click();
    }
};

// MARK: The sheet

TEST_F(PreferenceSources, AddingThroughTheSheetPutsHttpInFrontAndStoresTheList)
{
    int changes = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        gridscape::kUserPuzzleSourceListChangedNote, controller, [&changes](const auto &) { ++changes; });
    const qsizetype before = aggregator->puzzleSources().size();
    addThroughTheSheet(u"Daily"_s, u"example.com/daily/%y%m%d.puz"_s, {outlets().httpMonButton, outlets().httpWedButton, outlets().httpFriButton}, 1);
    EXPECT_EQ(platform::attachedSheet(controller->window()), nullptr) << "the sheet ended";
    EXPECT_FALSE(outlets().httpSourcePanel->isVisible());
    ASSERT_EQ(aggregator->puzzleSources().size(), before + 1);
    const auto added = aggregator->puzzleSources().last();
    EXPECT_EQ(added->sourceName(), u"Daily"_s);
    EXPECT_EQ(added->downloadURLTemplate(), u"http://example.com/daily/%y%m%d.puz"_s);
    // Three ticked days give three bits: 0x20 + 0x08 + 0x02 = 0x2A.
    EXPECT_EQ(added->expectedPuzzleDays(), 0x2A);
    EXPECT_EQ(added->puzzleFileFormat(), 1);
    EXPECT_FALSE(added->uniqueIdentifier().isEmpty());
    EXPECT_EQ(storedSources(), listed(aggregator->puzzleSources()));
    // At least one note is asked for, not exactly one, so adding may announce itself more than
    // once.
    EXPECT_GE(changes, 1) << "the Sources menu and the welcome window hear of it";
    EXPECT_TRUE(model()->indexOfSource(added.get()).isValid()) << "the outline shows it";

    // A new sheet starts with every day ticked.
    addThroughTheSheet(u"Every Day"_s, u"https://example.com/e/%y%m%d.puz"_s);
    // No days were passed, so the helper did not touch the ticks. 0x7F shows that Monday,
    // Wednesday and Friday from the sheet before were not carried over.
    EXPECT_EQ(aggregator->puzzleSources().last()->expectedPuzzleDays(), 0x7F);
}

// One way of filling in the sheet, with the outcome expected. The defaults describe a sheet that
// is not accepted, has every day ticked and shows no message, so a row that merely lacks a name or
// an address can stop after its first three values.
struct SheetState
{
    const char *name;
    QString sourceName;
    QString address;
    qint64 days = 0x7F;
    /** OK is enabled, and Return adds the source. */
    bool accepted = false;
    /** The address is refused in words under it. */
    bool refusedAddress = false;
};

TEST_F(PreferenceSources, OKWaitsForANameAWebAddressAndADay)
{
    // A row such as localhost:8080 looks to a URL parser like a scheme named localhost, yet it has
    // to count as an address without one. In contrast, file:/srv/p.puz is a file address even
    // without the double slash. Missing entries just keep OK disabled; a wrong scheme or a missing
    // server also brings up the message.
    const SheetState states[] = {
        {"Complete", u"Daily"_s, u"https://example.com/%y%m%d.puz"_s, 0x7F, true},
        {"OneDay", u"Daily"_s, u"http://example.com/%y%m%d.puz"_s, 0x01, true},
        {"NoSchemeIsHttp", u"Daily"_s, u"example.com/%y%m%d.puz"_s, 0x7F, true},
        {"HostAndPortWithoutAScheme", u"Daily"_s, u"localhost:8080/%y%m%d.puz"_s, 0x7F, true},
        {"SchemeInCapitals", u"Daily"_s, u"HTTPS://example.com/p.puz"_s, 0x7F, true},
        {"NoName", QString(), u"https://example.com/p.puz"_s},
        {"BlankName", u"   "_s, u"https://example.com/p.puz"_s},
        {"NoAddress", u"Daily"_s, QString()},
        {"NoDay", u"Daily"_s, u"https://example.com/p.puz"_s, 0},
        {"FileAddress", u"Daily"_s, u"file:///srv/puzzles/%y%m%d.puz"_s, 0x7F, false, true},
        {"FileAddressWithoutSlashes", u"Daily"_s, u"file:/srv/p.puz"_s, 0x7F, false, true},
        {"FtpAddress", u"Daily"_s, u"ftp://example.com/p.puz"_s, 0x7F, false, true},
        {"NoServer", u"Daily"_s, u"https://"_s, 0x7F, false, true},
    };
    for (const SheetState &state : states) {
        SCOPED_TRACE(state.name);
        // The rows share one sheet, so each has to leave it closed for the next: an accepted row
        // closes it with Return, a refused one with Cancel.
        controller->showAddHTTPSourcePanel();
        ASSERT_EQ(platform::attachedSheet(controller->window()), outlets().httpSourcePanel);
        EXPECT_EQ(controller->maskFromHTTPDays(), 0x7F) << "a new sheet starts with every day";
        EXPECT_FALSE(outlets().httpOKButton->isEnabled()) << "nothing typed yet";
        EXPECT_TRUE(outlets().httpURLMessageField->isHidden());
        // Key events are used because they make a line edit report a user's edit, which setText()
        // does not. An empty string sends no keys, so the rows without a name or address rely on
        // the new sheet starting with empty fields.
        QTest::keyClicks(outlets().httpNameField, state.sourceName);
        QTest::keyClicks(outlets().httpURLField, state.address);
        // The days are set after the typing, so setting them has to update OK by itself. In the
        // NoDay row, name and address are already complete, and the mask 0 has to disable the
        // button again.
        controller->setHTTPDaysForMask(state.days);
        EXPECT_EQ(outlets().httpOKButton->isEnabled(), state.accepted);
        // isHidden() reports whether the label itself was hidden, whereas isVisible() would also
        // depend on the windows around it.
        EXPECT_EQ(!outlets().httpURLMessageField->isHidden(), state.refusedAddress);

        const qsizetype before = aggregator->puzzleSources().size();
        // Return in the address field takes another way to the result than clicking OK, and it has
        // to respect the same conditions: in a refused state nothing may be added.
        QTest::keyClick(outlets().httpURLField, Qt::Key_Return);
        EXPECT_EQ(aggregator->puzzleSources().size(), before + (state.accepted ? 1 : 0));
        EXPECT_EQ(platform::attachedSheet(controller->window()) == nullptr, state.accepted) << "a refused sheet stays up";
        if (state.accepted)
            EXPECT_TRUE(aggregator->puzzleSources().last()->isWebPuzzleSource());
        else
            outlets().httpCancelButton->click();
    }
    // Read after Cancel has closed the last sheet, which leaves the text in place. The last row is
    // an https address without a server, so these words have to fit that case too.
    EXPECT_EQ(outlets().httpURLMessageField->text(), u"Vantrel downloads only from http:// and https:// addresses."_s);
}

TEST_F(PreferenceSources, TheDayCheckboxesAreTheBitsOfTheMask)
{
    // 0x41 is 0x40 + 0x01. Sunday is 0x40, as the editing test shows when ticking it turns 0x2A
    // into 0x6A, which leaves 0x01 for Saturday. No sheet is opened, since the mask methods work
    // on the checkboxes directly.
    controller->setHTTPDaysForMask(0x41);
    EXPECT_TRUE(outlets().httpSunButton->isChecked());
    EXPECT_TRUE(outlets().httpSatButton->isChecked());
    for (QCheckBox *day : {outlets().httpMonButton, outlets().httpTueButton, outlets().httpWedButton, outlets().httpThuButton, outlets().httpFriButton})
        EXPECT_FALSE(day->isChecked());
    EXPECT_EQ(controller->maskFromHTTPDays(), 0x41);
    controller->deselectHTTPDays();
    EXPECT_EQ(controller->maskFromHTTPDays(), 0);
    controller->setHTTPDaysForMask(0x7F);
    EXPECT_EQ(controller->maskFromHTTPDays(), 0x7F);
}

TEST_F(PreferenceSources, CancellingTheSheetChangesNothing)
{
    const QStringList before = names(aggregator->puzzleSources());
    controller->showAddHTTPSourcePanel();
    outlets().httpNameField->setText(u"Never"_s);
    outlets().httpCancelButton->click();
    EXPECT_EQ(platform::attachedSheet(controller->window()), nullptr);
    // Comparing names in order, rather than a count, would also reveal a source that was replaced
    // or moved.
    EXPECT_EQ(names(aggregator->puzzleSources()), before);
}

TEST_F(PreferenceSources, EditingFillsTheSheetAndChangesTheSourceInPlace)
{
    select(u"c"_s);
    ASSERT_TRUE(outlets().editSourceButton->isEnabled());
    // Changed after the row was selected, so the sheet has to read the source when Edit is
    // clicked. The days 0x2A also differ from the 0x7F of a new sheet, so a sheet that kept its
    // starting ticks would fail.
    source(u"c"_s)->setPuzzleFileFormat(1);
    source(u"c"_s)->setExpectedPuzzleDays(0x2A);
    outlets().editSourceButton->click();
    EXPECT_TRUE(controller->isEditing());
    EXPECT_EQ(outlets().httpNameField->text(), u"C"_s);
    EXPECT_EQ(outlets().httpURLField->text(), u"https://example.com/c/%y%m%d.puz"_s);
    EXPECT_EQ(controller->maskFromHTTPDays(), 0x2A);
    EXPECT_EQ(outlets().oWebSourcePuzzleFormatButton->currentData().toInt(), 1);

    outlets().httpNameField->setText(u"Sea"_s);
    outlets().httpURLField->setText(u"example.org/sea.xml"_s);
    outlets().httpSunButton->setChecked(true);
    outlets().oWebSourcePuzzleFormatButton->setCurrentIndex(outlets().oWebSourcePuzzleFormatButton->findData(0));
    const qsizetype count = aggregator->puzzleSources().size();
    outlets().httpOKButton->click();
    // Finding the source under its old identifier shows that editing kept its identity. The
    // unchanged count below rules out a second source added beside it.
    const auto edited = source(u"c"_s);
    EXPECT_EQ(edited->sourceName(), u"Sea"_s);
    EXPECT_EQ(edited->downloadURLTemplate(), u"http://example.org/sea.xml"_s);
    // Sunday's bit joins the days already ticked: 0x2A + 0x40 = 0x6A.
    EXPECT_EQ(edited->expectedPuzzleDays(), 0x6A);
    EXPECT_EQ(edited->puzzleFileFormat(), 0);
    EXPECT_EQ(aggregator->puzzleSources().size(), count);
    EXPECT_EQ(storedSources(), listed(aggregator->puzzleSources()));
    EXPECT_EQ(model()->data(indexOf(u"c"_s, PuzzleSourcesOutlineModel::SourceColumn)).toString(), u"Sea"_s);
}

// MARK: Which sources can change

TEST_F(PreferenceSources, OnlyAPlainSourceOfTheUserCanBeEditedDuplicatedOrRemoved)
{
    // Reads Edit, Duplicate and Remove, in that order. The expected arrays stand in parentheses
    // because the commas inside their braces would otherwise split the macro's arguments.
    const auto buttonsEnabled = [this] {
        return std::array {outlets().editSourceButton->isEnabled(), outlets().duplicateSourceButton->isEnabled(), outlets().removeSourceButton->isEnabled()};
    };
    EXPECT_EQ(buttonsEnabled(), (std::array {false, false, false})) << "nothing selected";
    select(u"a"_s);
    EXPECT_EQ(buttonsEnabled(), (std::array {true, true, true}));
    select(u"g"_s);
    EXPECT_EQ(buttonsEnabled(), (std::array {false, false, false})) << "a group";
    select(u"g1"_s);
    EXPECT_EQ(buttonsEnabled(), (std::array {true, true, true})) << "a member of a group";
    select(PuzzleSource::unsortedPuzzleSourceUniqueID);
    // Confirms first that this really is a shipped source; otherwise the disabled buttons below
    // would prove nothing about shipped ones.
    ASSERT_TRUE(PuzzleAggregator::isFenwaryFactorySource(source(PuzzleSource::unsortedPuzzleSourceUniqueID).get()));
    EXPECT_EQ(buttonsEnabled(), (std::array {false, false, false})) << "a shipped source";

    // Without a changeable selection the actions do nothing.
    const QStringList before = names(aggregator->puzzleSources());
    // Called directly because clicking a disabled button never reaches the controller. The shipped
    // source is still selected, so the actions themselves have to turn it down.
    controller->duplicate();
    controller->edit();
    controller->remove();
    EXPECT_EQ(platform::attachedSheet(controller->window()), nullptr);
    EXPECT_EQ(names(aggregator->puzzleSources()), before);
}

TEST_F(PreferenceSources, DuplicatingMakesACopyOfItsOwnAtTheEnd)
{
    // With a display name that differs from the source name, the test can tell which one the copy
    // is named after: "Copy of Alpha", not "Copy of A".
    source(u"a"_s)->setConfiguredDisplayName(u"Alpha"_s);
    select(u"a"_s);
    outlets().duplicateSourceButton->click();
    const auto copy = aggregator->puzzleSources().last();
    EXPECT_EQ(copy->sourceName(), u"Copy of Alpha"_s);
    // The copy carries the new name as its source name and has no configured name, so
    // displayName() has to fall back on the source name.
    EXPECT_FALSE(copy->configuredDisplayName().has_value());
    EXPECT_EQ(copy->displayName(), u"Copy of Alpha"_s);
    // Lookups, drags and the memory of collapsed groups go by identifier, so a copy that shared
    // "a" could not be told apart from its original.
    EXPECT_NE(copy->uniqueIdentifier(), u"a"_s);
    EXPECT_FALSE(copy->uniqueIdentifier().isEmpty());
    EXPECT_EQ(copy->downloadURLTemplate(), source(u"a"_s)->downloadURLTemplate());
    EXPECT_NE(dynamic_cast<PuzzleSourceUI *>(copy.get()), nullptr);
    EXPECT_EQ(storedSources(), listed(aggregator->puzzleSources()));
}

TEST_F(PreferenceSources, RemovingAsksFirstAndOnlyOKRemoves)
{
    select(u"c"_s);
    // Presses one button of the confirmation: 0 is OK and 1 is Cancel. It settles afterwards, so
    // that the answer has taken effect before the caller looks at the list.
    const auto answer = [this](int button) {
        // The cast gives null when no sheet is up and also when the sheet is of another kind, so
        // the assertion covers both.
        auto *alert = qobject_cast<KTAlertPanel *>(platform::attachedSheet(controller->window()));
        ASSERT_NE(alert, nullptr) << "asked in a sheet on the settings window";
        EXPECT_EQ(alert->messageText(), u"Remove Source"_s);
        EXPECT_EQ(alert->informativeText(), u"Are you sure you want to remove the selected source? This operation cannot be undone."_s);
        ASSERT_EQ(alert->buttons().size(), 2);
        EXPECT_EQ(alert->buttons().at(0)->text(), u"OK"_s);
        alert->buttons().at(button)->click();
        settlePreferences();
    };
    outlets().removeSourceButton->click();
    answer(1);
    EXPECT_NE(source(u"c"_s), nullptr) << "Cancel keeps it";
    outlets().removeSourceButton->click();
    answer(0);
    EXPECT_EQ(source(u"c"_s), nullptr);
    EXPECT_FALSE(names(aggregator->puzzleSources()).contains(u"C"_s));
    EXPECT_EQ(storedSources(), listed(aggregator->puzzleSources()));
    // The outline's top level is checked as well as the list and its stored form, since it has to
    // follow the removal too.
    EXPECT_FALSE(topLevelNames().contains(u"C"_s));
}

// MARK: Switching on and off

TEST_F(PreferenceSources, AMixedGroupTurnsAllOnThenAllOff)
{
    source(u"g2"_s)->setActive(false);
    // g2 was switched off on the source itself and not through the outline, so the outline is
    // reloaded before its check states are read.
    controller->reloadSourcesOutline();
    const QModelIndex group = indexOf(u"g"_s);
    EXPECT_EQ(model()->data(group, Qt::CheckStateRole), Qt::PartiallyChecked);
    int changes = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        gridscape::kUserPuzzleSourceListChangedNote, controller, [&changes](const auto &) { ++changes; });

    // What counts is the members' state, not the value passed in. With g1 on and g2 off, Unchecked
    // still turns both on; with both on, Checked turns both off further down.
    ASSERT_TRUE(model()->setData(group, Qt::Unchecked, Qt::CheckStateRole)) << "the proposed value is not used";
    EXPECT_TRUE(source(u"g1"_s)->isActive());
    EXPECT_TRUE(source(u"g2"_s)->isActive());
    EXPECT_EQ(model()->data(indexOf(u"g"_s), Qt::CheckStateRole), Qt::Checked);
    // Exactly one note for one switch of the group, which here had only g2 to change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(storedSources(), listed(aggregator->puzzleSources()));

    ASSERT_TRUE(model()->setData(indexOf(u"g"_s), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(source(u"g1"_s)->isActive());
    EXPECT_FALSE(source(u"g2"_s)->isActive());
    EXPECT_EQ(model()->data(indexOf(u"g"_s), Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_EQ(model()->data(indexOf(u"g1"_s), Qt::CheckStateRole), Qt::Unchecked);

    // A plain source switches itself; a group none of whose members exists is a plain source here.
    ASSERT_TRUE(model()->setData(indexOf(u"d"_s), Qt::Unchecked, Qt::CheckStateRole));
    // D was off, and it came on although Unchecked was proposed: a plain source flips its own
    // state as well.
    EXPECT_TRUE(source(u"d"_s)->isActive());
    EXPECT_FALSE(controller->sourceHierarchy().isGroup(*source(u"e"_s)));
    EXPECT_FALSE(model()->hasChildren(indexOf(u"e"_s)));
    ASSERT_TRUE(model()->setData(indexOf(u"e"_s), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(source(u"e"_s)->isActive());
}

TEST_F(PreferenceSources, EnabledSourcesAreTheActiveOnesAndTheGroups)
{
    // Both members are switched off, so G cannot be listed on account of an active member.
    source(u"g1"_s)->setActive(false);
    source(u"g2"_s)->setActive(false);
    QStringList enabled = names(controller->userEnabledPuzzleSources());
    EXPECT_TRUE(enabled.contains(u"G"_s)) << "groups always";
    EXPECT_FALSE(enabled.contains(u"D"_s));
    EXPECT_FALSE(enabled.contains(u"g1"_s));
    EXPECT_EQ(enabled.first(), u"A"_s) << "in list order";
}

TEST_F(PreferenceSources, TheOutlineShowsGroupsWithTheirMembersAndKeepsCollapsedGroupsCollapsed)
{
    // The first five names are compared; the shipped sources that follow are left out.
    EXPECT_EQ(topLevelNames().mid(0, 5), (QStringList {u"A"_s, u"G"_s, u"C"_s, u"D"_s, u"E"_s}));
    const QModelIndex group = indexOf(u"g"_s);
    ASSERT_EQ(model()->rowCount(group), 2);
    EXPECT_EQ(model()->data(model()->index(1, PuzzleSourcesOutlineModel::SourceColumn, group)).toString(), u"g2"_s);
    // Indexes are equal only if their columns match too. This works because group was made with
    // the default column, the one in which the model reports parents.
    EXPECT_EQ(model()->parent(indexOf(u"g1"_s)), group);
    EXPECT_TRUE(outlets().sourcesTable->isExpanded(group)) << "groups start expanded";
    EXPECT_FALSE(model()->data(indexOf(u"a"_s, PuzzleSourcesOutlineModel::SourceColumn), Qt::DecorationRole).value<QIcon>().isNull());

    outlets().sourcesTable->collapse(group);
    // The controller remembers the identifier and not a model index, so the entry still fits after
    // the outline has been refreshed.
    EXPECT_TRUE(controller->collapsedGroupIdentifiers().contains(u"g"_s));
    controller->updateUserInterface();
    // A second kind of refresh: the one before was asked for, while this one follows from a change
    // to the list. The group's index is then looked up again.
    aggregator->addPuzzleSource(PuzzleSourceUI::puzzleSourceWithName(u"New"_s, u"http://example.com"_s, 1), true);
    EXPECT_FALSE(outlets().sourcesTable->isExpanded(indexOf(u"g"_s))) << "still collapsed after refreshes";
    outlets().sourcesTable->expand(indexOf(u"g"_s));
    EXPECT_FALSE(controller->collapsedGroupIdentifiers().contains(u"g"_s));
}

TEST_F(PreferenceSources, TheSelectionSurvivesTheRefreshItCauses)
{
    select(u"c"_s);
    EXPECT_EQ(controller->selectedPuzzleSource(), source(u"c"_s));
    // Resetting a model clears the selection of its view, so a refresh that does this has to
    // select the source again, or the buttons below the list would go dead.
    controller->updateUserInterface();
    EXPECT_EQ(controller->selectedPuzzleSource(), source(u"c"_s));
    EXPECT_TRUE(outlets().removeSourceButton->isEnabled());
}

// MARK: Dragging and dropping

QMimeData *dragOf(const QString &identifier)
{
    auto *data = new QMimeData;
    data->setData(LegacyPreferenceWindowController::SourceIdentifierDragType, identifier.toUtf8());
    return data;
}

TEST_F(PreferenceSources, OnlyTopLevelRowsCanBeDragged)
{
    // As usual in Qt, mimeData() hands its object over to the caller. For a member of a group it
    // gives null, so there is nothing to free.
    std::unique_ptr<QMimeData> top(model()->mimeData({indexOf(u"g"_s)}));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->data(LegacyPreferenceWindowController::SourceIdentifierDragType), QByteArray("g"));
    EXPECT_EQ(model()->mimeData({indexOf(u"g1"_s)}), nullptr) << "a member of a group cannot be dragged";
    // A view looks at the flags before it starts a drag, so they have to agree with what
    // mimeData() refuses.
    EXPECT_TRUE(model()->flags(indexOf(u"a"_s)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model()->flags(indexOf(u"g2"_s)) & Qt::ItemIsDragEnabled);
}

struct DropCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char *name;
    QString dragged;
    QString onto; ///< empty: the root
    // The row as Qt passes it for a drop: -1 means on the parent itself, and any other number
    // means before the child at that row. A number past the end, such as 20, means the end.
    int childIndex;
    QStringList expectedOrder; ///< the first five top-level names; empty: refused
};

// Each case gets a fixture object of its own, so its expected order starts from the configured
// list and not from the outcome of the case before.
class PreferenceSourceDrop : public PreferenceSources, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(PreferenceSourceDrop, LandsWhereTheRowSays)
{
    const DropCase &c = GetParam();
    const std::unique_ptr<QMimeData> data(dragOf(c.dragged));
    const QModelIndex parent = c.onto.isEmpty() ? QModelIndex() : indexOf(c.onto);
    const QStringList before = names(aggregator->puzzleSources());
    // A view asks canDropMimeData() while the drag hovers and dropMimeData() on release. Both get
    // the same arguments here and have to give the same answer.
    const bool valid = model()->canDropMimeData(data.get(), Qt::MoveAction, c.childIndex, 0, parent);
    const bool accepted = model()->dropMimeData(data.get(), Qt::MoveAction, c.childIndex, 0, parent);
    if (c.expectedOrder.isEmpty()) {
        EXPECT_FALSE(valid);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(names(aggregator->puzzleSources()), before) << "a refused drop leaves the list";
        return;
    }
    EXPECT_TRUE(valid);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(topLevelNames().mid(0, 5), c.expectedOrder);
    EXPECT_EQ(controller->selectedPuzzleSource(), source(c.dragged)) << "the moved row is selected";
    // Dropping a source onto itself leaves the order alone, and then nothing needs to have been
    // stored, so the comparison is made only after a real move.
    if (names(aggregator->puzzleSources()) != before) {
        EXPECT_EQ(storedSources(), listed(aggregator->puzzleSources())) << "a move is stored";
    }
    // A group moves with its members right behind it.
    const QStringList flat = names(aggregator->puzzleSources());
    // The flat list reveals what the top level hides. Dropping D at row 1 among G's members has to
    // give A, G, g1, g2, D, C, E: D goes behind the whole group, not between g1 and g2.
    EXPECT_EQ(flat.indexOf(u"g1"_s), flat.indexOf(u"G"_s) + 1);
    EXPECT_EQ(flat.indexOf(u"g2"_s), flat.indexOf(u"G"_s) + 2);
}

// A drop onto a row puts the source before that row, even when it moves down: G onto E gives A, C,
// D, G, E. A drop on a member counts for its group and lands behind it: A onto g1 gives G, A, C,
// D, E.
INSTANTIATE_TEST_SUITE_P(Preferences, PreferenceSourceDrop,
    ::testing::Values(DropCase {"OntoARowTakesItsPlace", u"d"_s, u"a"_s, -1, {u"D"_s, u"A"_s, u"G"_s, u"C"_s, u"E"_s}},
        DropCase {"BetweenRowsOfTheRoot", u"c"_s, QString(), 1, {u"A"_s, u"C"_s, u"G"_s, u"D"_s, u"E"_s}},
        DropCase {"AtTheEndOfTheRoot", u"a"_s, QString(), 20, {u"G"_s, u"C"_s, u"D"_s, u"E"_s, u"Imported Puzzles"_s}},
        DropCase {"AmongAGroupsMembersGoesAfterTheGroup", u"d"_s, u"g"_s, 1, {u"A"_s, u"G"_s, u"D"_s, u"C"_s, u"E"_s}},
        DropCase {"OntoAMemberGoesAfterItsGroup", u"a"_s, u"g1"_s, -1, {u"G"_s, u"A"_s, u"C"_s, u"D"_s, u"E"_s}},
        DropCase {"AGroupMovesWithItsMembers", u"g"_s, u"e"_s, -1, {u"A"_s, u"C"_s, u"D"_s, u"G"_s, u"E"_s}},
        DropCase {"OntoItselfChangesNothing", u"c"_s, u"c"_s, -1, {u"A"_s, u"G"_s, u"C"_s, u"D"_s, u"E"_s}},
        DropCase {"OnTheEmptyAreaIsRefused", u"c"_s, QString(), -1, {}}, DropCase {"AMemberIsNoTopLevelSource", u"g1"_s, QString(), 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PreferenceSources, DropsWithoutASourceIdentifierAreRefused)
{
    QMimeData text;
    // The text is the identifier of an existing source, so the kind of data is the only ground for
    // refusing it.
    text.setText(u"a"_s);
    EXPECT_FALSE(model()->canDropMimeData(&text, Qt::MoveAction, 0, 0, {}));
    EXPECT_FALSE(model()->dropMimeData(&text, Qt::MoveAction, 0, 0, {}));
    // Here the kind of data is right, but the identifier belongs to no source.
    const std::unique_ptr<QMimeData> unknown(dragOf(u"nobody"_s));
    EXPECT_FALSE(model()->dropMimeData(unknown.get(), Qt::MoveAction, 0, 0, {}));
    const std::unique_ptr<QMimeData> copy(dragOf(u"a"_s));
    EXPECT_FALSE(model()->canDropMimeData(copy.get(), Qt::CopyAction, 0, 0, {})) << "only moves";
}

// The style outlines an unchecked box in a shade of the window colour: on a dark list it all but vanished.
TEST(PreferenceSourcesOutline, AnUncheckedBoxKeepsAVisibleEdgeOnADarkList)
{
    // A plain model with one row is enough, because what is tested is how the view paints and not
    // what the settings window does.
    QStandardItemModel model;
    auto *item = new QStandardItem(u"Weekend Variety"_s);
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    model.appendRow(item);
    PuzzleSourcesOutlineView view;
    // The colours are set by hand, so the result does not hang on the desktop's theme.
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Window, QColor(45, 45, 45));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    view.setPalette(palette);
    view.setModel(&model);
    view.resize(240, 80);
    view.show();
    // The window has to be on screen and laid out before its row can be located and its pixels
    // read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    // visualRect() is given in the coordinates of the viewport, which is why the viewport is
    // grabbed and not the whole view.
    const QRect row = view.visualRect(model.index(0, 0));
    // The brightest pixel where the box stands (the row's first square) against the list's background.
    int brightest = 0;
    // Walks a square as wide as the row is high, in logical points. The device pixel ratio turns
    // these into pixels of the image: at a ratio of 2, point (10, 5) is pixel (20, 10).
    for (int x = row.left(); x < row.left() + row.height() && x < image.width(); ++x)
        for (int y = row.top(); y <= row.bottom() && y < image.height(); ++y)
            brightest = std::max(brightest, image.pixelColor(QPoint(x, y) * image.devicePixelRatio()).lightness());
    // The list's background (30, 30, 30) has a lightness of 30, so some pixel of the box has to
    // reach at least 90.
    EXPECT_GE(brightest - palette.color(QPalette::Base).lightness(), 60) << "the box's edge stands out from the dark list";
}

// MARK: Names typed into the sheet

class SheetNames : public PreferenceSources, public ::testing::WithParamInterface<QString>
{
};

TEST_P(SheetNames, FileTheirPuzzlesInsideTheLibrary)
{
    const QString name = GetParam();
    addThroughTheSheet(name, u"https://example.com/p.puz"_s, {outlets().httpSunButton});
    const auto added = aggregator->puzzleSources().last();
    // The sheet does not alter the name, so it falls to the archive to derive a folder name from
    // it that stays inside the library.
    ASSERT_EQ(added->sourceName(), name) << "kept as typed";
    const auto sample = platform::Bundle::mainBundle().resourceData(u"Preview"_s, u"puz"_s);
    ASSERT_TRUE(sample.has_value());
    const std::optional<QUrl> filed = aggregator->puzzleArchive()->savePuzzle(*sample, added, platform::Date::now());
    settlePreferences();
    ASSERT_TRUE(filed.has_value());
    // Canonical paths have ".." and symbolic links resolved. As plain text, library/../x begins
    // with the library's path although it lies outside.
    const QString library = QDir(libraryPath()).canonicalPath();
    const QString file = QFileInfo(filed->toLocalFile()).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, so this has to hold before the
    // path is compared.
    ASSERT_FALSE(file.isEmpty()) << "the file exists";
    // The added slash keeps out a neighbouring folder whose name merely begins with the library's
    // name.
    EXPECT_TRUE(file.startsWith(library + u'/')) << qPrintable(file);
    const QString folder = QFileInfo(file).dir().canonicalPath();
    EXPECT_NE(folder, library) << "in a source folder of its own, not the library folder itself";
    // For "a/b" this demands a single folder, not a folder b within a folder a.
    EXPECT_EQ(QFileInfo(folder).dir().canonicalPath(), library) << "one level below the library folder";
}

// Test names may not contain dots or slashes, so the parameters cannot name themselves. The labels
// follow the order of the values: index 0 is "../x", 1 is "a/b" and 2 is "..". A further value
// needs a label here too, or the index runs past the array.
std::string sheetNameLabel(const ::testing::TestParamInfo<QString> &info)
{
    static const char *const labels[] = {"ParentFolder", "Slash", "DotDot"};
    return labels[info.index];
}

// An empty name is refused by the sheet (OKWaitsForANameAWebAddressAndADay).
INSTANTIATE_TEST_SUITE_P(Preferences, SheetNames, ::testing::Values(u"../x"_s, u"a/b"_s, u".."_s), sheetNameLabel);

} // namespace
