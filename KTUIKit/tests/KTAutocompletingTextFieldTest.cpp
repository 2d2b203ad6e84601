// The autocompleting field: the order of completions, the pop-up list, choosing a completion and the three
// Return behaviours.

#include <KTUIKit/Text/KTAutocompletingTextField.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// One row of the ordering table: the terms the provider hands back in its own order, the text
// being completed and the list expected from it. The name becomes part of the generated test's
// name, so it has to be unique and made of letters, digits or underscores.
struct OrderCase
{
    const char *name;
    QStringList terms;
    QString partial;
    QStringList expected;
};

class AutocompletionOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

// The provider ignores the text it is given and returns its whole list every time, so both the
// filtering and the grouping checked here must be done by the field itself.
TEST_P(AutocompletionOrderTest, PrefixThenAccentlessPrefixThenContainedThenAccentlessContained)
{
    KTAutocompletingTextField field;
    int queries = 0;
    field.setCompletionTermsProvider([&](const QString &) {
        ++queries;
        return GetParam().terms;
    });
    EXPECT_EQ(field.orderedCompletions(GetParam().partial), GetParam().expected);
    // The count also holds for the row with empty text: the provider is asked once even though
    // nothing is completed.
    EXPECT_EQ(queries, 1) << "the provider is asked once per query";
}

// Traced for "ec": Ecology and Eclair start with it once case is ignored, écart starts with it
// only when the accent is dropped, Recipe and deck contain it, and Décor contains it only without
// its accent. Inside a group the provider's order is kept, so Ecology stays ahead of Eclair. In
// the second row banana holds "an" twice and still appears once.
INSTANTIATE_TEST_SUITE_P(Groups, AutocompletionOrderTest,
    ::testing::Values(OrderCase {"FourGroupsInProviderOrder", {u"Recipe"_s, u"écart"_s, u"Ecology"_s, u"Décor"_s, u"deck"_s, u"Eclair"_s}, u"ec"_s,
                          {u"Ecology"_s, u"Eclair"_s, u"écart"_s, u"Recipe"_s, u"deck"_s, u"Décor"_s}},
        OrderCase {"ListedOnceInTheFirstGroup", {u"banana"_s, u"Bandana"_s}, u"an"_s, {u"banana"_s, u"Bandana"_s}},
        OrderCase {"CaseIgnored", {u"APPLE"_s, u"pineapple"_s}, u"apple"_s, {u"APPLE"_s, u"pineapple"_s}},
        OrderCase {"NoMatchDropped", {u"Cherry"_s}, u"x"_s, {}}, OrderCase {"EmptyTextCompletesNothing", {u"Apple"_s}, u""_s, {}}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

// A field whose provider was never set must answer with an empty list.
TEST(AutocompletingTextFieldTest, WithoutAProviderThereAreNoCompletions)
{
    KTAutocompletingTextField field;
    EXPECT_TRUE(field.orderedCompletions(u"a"_s).isEmpty());
}

// Stands in for the field's owner. It stores what the field reports and answers the Return
// question with whatever the test put in behavior; an empty optional means the delegate gives no
// answer, which the tables below expect to act like the standard behaviour.
class RecordingDelegate : public KTAutocompletingTextFieldDelegate
{
public:
    std::optional<KTAutocompletingTextFieldReturnBehavior> behavior;
    QStringList selected;
    int changes = 0;
    void autocompletingTextFieldDidSelectCompletion(KTAutocompletingTextField *, const QString &completion) override { selected.append(completion); }
    std::optional<KTAutocompletingTextFieldReturnBehavior> autocompletingTextFieldReturnBehaviorForText(KTAutocompletingTextField *, const QString &) override
    {
        return behavior;
    }
    void autocompletingTextFieldDidChange(KTAutocompletingTextField *) override { ++changes; }
};

// Puts the field in a dialog beside a default button, so a Return that the field lets through
// shows up as a press counted in defaultPresses. The dialog is the parent of the field and the
// button and deletes both.
class AutocompletingFieldInDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog.resize(300, 120);
        field = new KTAutocompletingTextField(&dialog);
        field->setGeometry(10, 10, 200, 24);
        field->setCompletionTermsProvider([](const QString &) { return QStringList {u"Apple"_s, u"Apricot"_s, u"Banana"_s}; });
        field->setAutocompletionDelegate(&delegate);
        button = new QPushButton(u"OK"_s, &dialog);
        button->setGeometry(10, 60, 80, 30);
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, [this] { ++defaultPresses; });
        dialog.show();
        // The tests send their keys to the editor, which has to exist first. A fatal failure in
        // SetUp keeps the test body from running with a null editor.
        field->beginEditing();
        ASSERT_NE(field->currentEditor(), nullptr);
    }

    QDialog dialog;
    KTAutocompletingTextField *field = nullptr;
    QPushButton *button = nullptr;
    RecordingDelegate delegate;
    int defaultPresses = 0;
};

// Two typed letters give two change notes and leave Apple and Apricot of the three terms. The
// choice made in the list is only queued on the main queue, so the delegate and the field's text
// are checked after draining it.
TEST_F(AutocompletingFieldInDialog, TypingShowsTheListAndChoosingReplacesTheTextOneTurnLater)
{
    QTest::keyClicks(field->currentEditor(), u"ap"_s);
    EXPECT_EQ(delegate.changes, 2);
    ASSERT_TRUE(field->isShowingCompletions());
    QAbstractItemView *list = field->completer()->popup();
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->currentIndex().row(), 0);

    // The list starts on row 0, Apple; one step down reaches Apricot.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(delegate.selected.isEmpty()) << "the choice arrives after the list's own handling";
    platform::MainQueue::drain();
    EXPECT_EQ(delegate.selected, QStringList {u"Apricot"_s});
    EXPECT_EQ(field->stringValue(), u"Apricot"_s);
    // The Return that chose a completion must be used up by the list and not travel on to the
    // dialog's default button.
    EXPECT_EQ(defaultPresses, 0);
}

// Shared by the two Return suites: what the delegate answers, the text in the field, and what must
// follow from it. A behavior of nullopt is a delegate without an answer.
struct ReturnCase
{
    const char *name;
    std::optional<KTAutocompletingTextFieldReturnBehavior> behavior;
    QString text;
    QStringList selected;
    bool stillEditing;
    int defaultPresses;
};

class AutocompletingReturnTest : public AutocompletingFieldInDialog, public ::testing::WithParamInterface<ReturnCase>
{
};

TEST_P(AutocompletingReturnTest, TheDelegateDecidesWhatReturnDoes)
{
    delegate.behavior = GetParam().behavior;
    // The same text is given to the editor and to the field, so the Return that follows finds no
    // difference between them.
    field->currentEditor()->setText(GetParam().text);
    field->setStringValue(GetParam().text);
    QTest::keyClick(field->currentEditor(), Qt::Key_Return);
    EXPECT_EQ(delegate.selected, GetParam().selected);
    EXPECT_EQ(field->isEditing(), GetParam().stillEditing);
    EXPECT_EQ(defaultPresses, GetParam().defaultPresses);
}

// Beep and accept both keep the field in editing and hold Return back from the dialog; accept also
// reports the text, unless it is empty. Standard behaviour ends editing, reports nothing and
// presses the default button once.
INSTANTIATE_TEST_SUITE_P(Behaviours, AutocompletingReturnTest,
    ::testing::Values(ReturnCase {"Beep", KTAutocompletingTextFieldReturnBehavior::beep, u"zz"_s, {}, true, 0},
        ReturnCase {"AcceptText", KTAutocompletingTextFieldReturnBehavior::acceptText, u"Cherry"_s, {u"Cherry"_s}, true, 0},
        ReturnCase {"AcceptEmptyTextReportsNothing", KTAutocompletingTextFieldReturnBehavior::acceptText, u""_s, {}, true, 0},
        ReturnCase {"Standard", KTAutocompletingTextFieldReturnBehavior::standard, u"b"_s, {}, false, 1},
        ReturnCase {"NoAnswer", std::nullopt, u"b"_s, {}, false, 1}),
    [](const ::testing::TestParamInfo<ReturnCase> &info) { return std::string(info.param.name); });

// Return pressed where the keyboard is while the list shows (the list itself) follows the same rule for the
// typed text; the term the list starts on is not taken for it.
class AutocompletingReturnInTheListTest : public AutocompletingFieldInDialog, public ::testing::WithParamInterface<ReturnCase>
{
};

// After typing "ap" the list starts on Apple, yet accepting must report "ap". Return goes to the
// pop-up here, and the queue is drained before checking because a choice from the list would only
// arrive then.
TEST_P(AutocompletingReturnInTheListTest, TheDelegateDecidesForTheTypedText)
{
    delegate.behavior = GetParam().behavior;
    QTest::keyClicks(field->currentEditor(), GetParam().text);
    ASSERT_TRUE(field->isShowingCompletions());
    QTest::keyClick(field->completer()->popup(), Qt::Key_Return);
    platform::MainQueue::drain();
    EXPECT_EQ(delegate.selected, GetParam().selected);
    EXPECT_EQ(field->isEditing(), GetParam().stillEditing);
    EXPECT_EQ(defaultPresses, GetParam().defaultPresses);
    EXPECT_EQ(field->stringValue(), GetParam().text) << "the typed spelling stays";
}

// Each text must match at least one term, or the list would not show and the test would stop at
// its assertion: "ap" finds Apple and Apricot, "ban" finds Banana.
INSTANTIATE_TEST_SUITE_P(Behaviours, AutocompletingReturnInTheListTest,
    ::testing::Values(ReturnCase {"Beep", KTAutocompletingTextFieldReturnBehavior::beep, u"ap"_s, {}, true, 0},
        ReturnCase {"AcceptText", KTAutocompletingTextFieldReturnBehavior::acceptText, u"ap"_s, {u"ap"_s}, true, 0},
        ReturnCase {"Standard", KTAutocompletingTextFieldReturnBehavior::standard, u"ban"_s, {}, false, 1},
        ReturnCase {"NoAnswer", std::nullopt, u"ban"_s, {}, false, 1}),
    [](const ::testing::TestParamInfo<ReturnCase> &info) { return std::string(info.param.name); });

// The delegate answers beep, which keeps the field in editing on Return. If Escape went through
// the same question, the field would still be editing at the end.
TEST_F(AutocompletingFieldInDialog, OtherKeysAreNotIntercepted)
{
    delegate.behavior = KTAutocompletingTextFieldReturnBehavior::beep;
    QTest::keyClicks(field->currentEditor(), u"b"_s);
    QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
    EXPECT_FALSE(field->isEditing()) << "Escape still ends editing as in any field";
}

} // namespace
