// The token field: its string value, repeated tokens at the end of editing, Tab right after a completion taken
// with Tab (in virtual time), provisional completions, choices from the pop-up, the completion range, pasting into a continuously updating
// sink, drops, and losing key status in a panel that takes the keyboard only when needed.

#include <KTUIKit/Text/KTTokenField.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/UI/Responders/ActionResponder.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <tests/support/ActiveWindow.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Turns "drop" into no token and upper-cases nothing else; completes from a short list of cities.
class CityDelegate : public QObject, public KTTokenFieldDelegate
{
public:
    // The field calls this for the pieces it splits off. Returning nullopt removes the piece
    // altogether, so "x,drop,y" ends up as two tokens and not as three with an empty one in the
    // middle.
    std::optional<QVariant> representedObjectForEditingString(KTTokenField &, const QString &text) override
    {
        if (text == u"drop"_s)
            return std::nullopt;
        return QVariant(text);
    }
    QStringList completionsForSubstring(KTTokenField &, const QString &substring) override
    {
        // The filter matches anywhere in a city and ignores case, so "new" offers both cities and
        // "ark" would still offer Newark. Whether an offered completion may be shown provisionally
        // is decided separately, by provisionalCompletion.
        return QStringList {u"New York"_s, u"Newark"_s}.filter(substring, Qt::CaseInsensitive);
    }
};

struct StringCase
{
    // Becomes the suffix of the generated test's name, so it must be unique within the suite and
    // made of letters and digits.
    const char *name;
    QString value;
    QVariantList objects;
};

class KTTokenFieldStrings : public ::testing::TestWithParam<StringCase>
{
};

TEST_P(KTTokenFieldStrings, SplitAtCommasWithNothingTrimmed)
{
    const StringCase &c = GetParam();
    KTTokenField field;
    CityDelegate delegate;
    // The delegate has to be in place before the value is set, because setting the value is what
    // passes the pieces through it.
    field.setDelegate(&delegate);
    field.setStringValue(c.value);
    EXPECT_EQ(field.objectValue().toList(), c.objects);
    // The expected string is rebuilt from the expected objects, not taken from the input:
    // "x,drop,y" must read back as "x,y", while "a,,b" keeps its empty middle piece and reads back
    // unchanged.
    QStringList texts;
    for (const QVariant &object : c.objects)
        texts.append(object.toString());
    EXPECT_EQ(field.stringValue(), texts.join(u','));
}

// An empty string gives no tokens at all, yet the nothing between two commas counts as an empty
// token. The space in "a, b" belongs to the second token.
INSTANTIATE_TEST_SUITE_P(Values, KTTokenFieldStrings,
    ::testing::Values(StringCase {"Empty", u""_s, {}}, StringCase {"TwoCommas", u"a,,b"_s, {u"a"_s, u""_s, u"b"_s}},
        StringCase {"LeadingSpaceKept", u"a, b"_s, {u"a"_s, u" b"_s}}, StringCase {"DelegateDropsOne", u"x,drop,y"_s, {u"x"_s, u"y"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// Every test on this fixture starts with the text view focused and the field editing. A second
// widget, the line edit, is there to take the focus, which is how the tests end editing and see
// where Tab leads.
class TokenFieldEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        field = new KTTokenField;
        other = new QLineEdit;
        // Adding the widgets to the layout makes them children of the window, which deletes them,
        // so the raw pointers need no clean-up.
        layout->addWidget(field);
        layout->addWidget(other);
        field->setDelegate(&delegate);
        // The window must be active before the focus is set, since focus in an inactive window
        // would not start editing. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(vantrel::test::makeWindowActive(&window));
        field->textView()->setFocus();
        ASSERT_TRUE(field->isEditing());
    }

    // Members are built in this order: the clock must exist before it is installed, and it is
    // installed before the window and the field are made.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scopedClock {clock};
    QWidget window;
    KTTokenField *field = nullptr;
    QLineEdit *other = nullptr;
    CityDelegate delegate;
};

// Duplicates are tolerated while editing and removed when it ends. The first occurrence survives:
// "x,y,x" becomes "x,y", where keeping the last would give "y,x".
TEST_F(TokenFieldEditing, TypingACommaMakesATokenAndRepeatsGoAtTheEnd)
{
    QTest::keyClicks(field->textView(), u"x,y,x,"_s);
    EXPECT_EQ(field->stringValue(), u"x,y,x"_s);
    other->setFocus();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->stringValue(), u"x,y"_s);
}

TEST_F(TokenFieldEditing, TabRightAfterATabCompletionKeepsTheFocusWhileTextIsLeft)
{
    KTTokenTextView *view = field->textView();
    view->insertCompletion(u"New York"_s, 0, 0, KTTokenTextView::Movement::Tab, true);
    EXPECT_EQ(field->stringValue(), u"New York"_s);
    QTest::keyClicks(view, u"Bo"_s);
    // The clock has not moved since the completion was taken, so this Tab still falls in the
    // period in which it turns leftover text into a token before it would move the focus.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus()) << "the text left became a token";
    EXPECT_EQ(field->stringValue(), u"New York,Bo"_s);

    // A token occupies one character of the plain text, so with "New York" and "Bo" the size is 2
    // and the completion goes in behind both.
    view->insertCompletion(u"Newark"_s, int(view->toPlainText().size()), 0, KTTokenTextView::Movement::Tab, true);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus()) << "only tokens left: the focus moves";

    view->setFocus();
    view->insertCompletion(u"Newark"_s, int(view->toPlainText().size()), 0, KTTokenTextView::Movement::Tab, true);
    // Advancing by 0.25 passes the 0.2 second limit without any real waiting. Events are processed
    // afterwards so that work triggered by the elapsed time is done before the registry is
    // checked.
    clock->advance(0.25);
    QApplication::processEvents();
    EXPECT_FALSE(KTIgnoredTabKeyTokenViewsRegistry::sharedRegistry().isTokenTextViewRegistered(view));
    // The same steps as with "Bo" above, text followed by Tab, but now the leftover text does not
    // hold the focus back.
    QTest::keyClicks(view, u"Al"_s);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus()) << "after 0.2 seconds Tab is ordinary";
}

// The arguments are the typed part, the completion and the whole text. "new" with "New York" gives
// the typed "new" plus the remaining " York". "to new" is not a beginning of "New York", so
// nothing can be shown.
TEST(KTTokenTextView, AProvisionalCompletionKeepsTheTypedCaseAndMustExtendTheWholeText)
{
    EXPECT_EQ(KTTokenTextView::provisionalCompletion(u"new"_s, u"New York"_s, u"new"_s), u"new York"_s);
    EXPECT_EQ(KTTokenTextView::provisionalCompletion(u"new"_s, u"New York"_s, u"to new"_s), std::nullopt);
    EXPECT_EQ(KTTokenTextView::provisionalCompletion(u"ark"_s, u"Newark"_s, u"ark"_s), std::nullopt) << "not anchored at the start";
}

struct RangeCase
{
    const char *name;
    QString text;
    int start;
    int length;
    int selectionStart;
    int selectionLength;
    // Start and length of the expected range; nullopt means that there is nothing to complete,
    // which differs from a range of length 0.
    std::optional<std::pair<int, int>> range;
};

class KTTokenCompletionRanges : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(KTTokenCompletionRanges, SkipLeadingSpacesAndNeverReachBeyondTheSelection)
{
    const RangeCase &c = GetParam();
    EXPECT_EQ(KTTokenTextView::trimmedCompletionRange(c.text, c.start, c.length, c.selectionStart, c.selectionLength), c.range);
}

// Skipping spaces moves the start and shortens the length: in "  new" the range 0, 5 becomes 2, 3.
// Spaces alone leave the empty range 3, 0. For "newark" the range ends at 6 but the selection at 2
// + 1 = 3, so it is refused; ending exactly at the selection's end, as in "Plain", is fine.
INSTANTIATE_TEST_SUITE_P(Ranges, KTTokenCompletionRanges,
    ::testing::Values(RangeCase {"Plain", u"new"_s, 0, 3, 3, 0, std::pair {0, 3}}, RangeCase {"LeadingSpaces", u"  new"_s, 0, 5, 5, 0, std::pair {2, 3}},
        RangeCase {"OnlySpaces", u"   "_s, 0, 3, 3, 0, std::pair {3, 0}}, RangeCase {"BeyondTheSelection", u"newark"_s, 0, 6, 2, 1, std::nullopt},
        RangeCase {"NotFound", u"new"_s, -1, 0, 3, 0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Choosing "Newark" from the pop-up after typing "new": with Return or Tab after browsing to it, or with a click.
struct PopupChoiceCase
{
    const char *name;
    std::optional<Qt::Key> key; // none: a click on the row
    QString text; // the view's text afterwards (U+FFFC a token)
    QString value;
    // Whether the choice ends up as a token. Text that is not yet a token is missing from the
    // field's value, hence the click case with "Newark" in the view and an empty value.
    bool tokenized;
};

// Adds the parameter through WithParamInterface because TokenFieldEditing already derives from
// Test; TestWithParam would bring in a second Test base.
class TokenFieldPopup : public TokenFieldEditing, public ::testing::WithParamInterface<PopupChoiceCase>
{
};

TEST_P(TokenFieldPopup, TheChoiceReplacesTheTypedTextOnce)
{
    const PopupChoiceCase &c = GetParam();
    KTTokenTextView *view = field->textView();
    QTest::keyClicks(view, u"new"_s);
    auto *completer = view->findChild<QCompleter *>();
    ASSERT_TRUE(completer);
    QAbstractItemView *popup = completer->popup();
    ASSERT_TRUE(popup->isVisible());
    QModelIndex newark;
    // The row is found by its text so that the test does not depend on the order of the
    // completions.
    for (int row = 0; row < popup->model()->rowCount(); ++row) {
        if (popup->model()->index(row, 0).data().toString() == u"Newark"_s)
            newark = popup->model()->index(row, 0);
    }
    ASSERT_TRUE(newark.isValid());
    if (c.key) {
        // The limit of three presses ends the loop even if browsing never reaches the row; the
        // assertion below then reports it.
        for (int presses = 0; presses < 3 && popup->currentIndex() != newark; ++presses)
            QTest::keyClick(popup, Qt::Key_Down);
        ASSERT_EQ(popup->currentIndex(), newark);
        EXPECT_EQ(view->toPlainText(), u"newark"_s) << "browsing shows the completion provisionally";
        QTest::keyClick(popup, *c.key);
    } else {
        // Item views take mouse events on their viewport, and visualRect is given in the
        // viewport's coordinates.
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(newark).center());
    }
    EXPECT_FALSE(popup->isVisible());
    // Comparing the whole text shows that the typed "new" and the provisional "ark" are gone and
    // that the choice was not inserted twice.
    EXPECT_EQ(view->toPlainText(), c.text);
    EXPECT_EQ(field->stringValue(), c.value);
    EXPECT_EQ(field->objectValue().toList().size(), c.tokenized ? 1 : 0);
    EXPECT_TRUE(view->hasFocus()) << "the focus stays in the field";
}

INSTANTIATE_TEST_SUITE_P(Choices, TokenFieldPopup,
    ::testing::Values(PopupChoiceCase {"Return", Qt::Key_Return, QString(QChar(0xFFFC)), u"Newark"_s, true},
        PopupChoiceCase {"Tab", Qt::Key_Tab, QString(QChar(0xFFFC)), u"Newark"_s, true},
        PopupChoiceCase {"Click", std::nullopt, u"Newark"_s, QString(), false}),
    [](const auto &info) { return std::string(info.param.name); });

// A model object the field's value is written to.
class Model : public QObject
{
public:
    QVariantList cities;
    // The class declares no "cities" property, so setting it by name creates a dynamic one, and Qt
    // announces that with this event. Copying the value here makes it visible in the member at
    // once.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange)
            cities = property("cities").toList();
        return QObject::event(event);
    }
};

TEST_F(TokenFieldEditing, APasteReachesAContinuouslyUpdatingSinkAtOnce)
{
    Model model;
    field->setValueSink(&model, "cities", true);
    QApplication::clipboard()->setText(u"Oslo,Bergen"_s);
    field->textView()->paste();
    // Checked while the field is still editing: the sink must not have to wait for the end of it.
    EXPECT_EQ(model.cities, (QVariantList {u"Oslo"_s, u"Bergen"_s}));
}

class Counter : public QObject, public platform::ActionResponder
{
public:
    bool respondsToAction(const QString &action) const override { return action == u"citiesChanged:"_s; }
    void performAction(const QString &, QObject *) override { ++count; }
    int count = 0;
};

// Plays a complete drag in the order Qt delivers it: enter, move, drop. The events merely point to
// the mime data, which can live on the stack because sendEvent returns after the event is handled.
void dropText(KTTokenField &field, const QString &text)
{
    QMimeData data;
    data.setText(text);
    QWidget *viewport = field.textView()->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
}

TEST_F(TokenFieldEditing, ADropSendsTheActionOnlyWhenNotEditing)
{
    Counter counter;
    field->setTarget(&counter);
    field->setAction(u"citiesChanged:"_s);
    dropText(*field, u"Rome"_s);
    EXPECT_EQ(counter.count, 0) << "while editing";
    other->setFocus();
    ASSERT_FALSE(field->isEditing());
    dropText(*field, u"Paris"_s);
    // The count is a running total, so 1 covers the end of editing and the second drop together.
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(field->objectValue().toList().contains(u"Paris"_s));
}

TEST_F(TokenFieldEditing, ResigningKeyEndsEditingOnlyInAPanelThatTakesTheKeyboardWhenNeeded)
{
    QWidget elsewhere;
    ASSERT_TRUE(vantrel::test::makeWindowActive(&elsewhere));
    EXPECT_TRUE(field->isEditing()) << "an ordinary window keeps its editing";

    ASSERT_TRUE(vantrel::test::makeWindowActive(&window));
    // Set after the window is active again and before it loses that status a second time, so the
    // two halves of the test differ in this setting.
    platform::setBecomesKeyOnlyIfNeeded(&window, true);
    QTest::keyClicks(field->textView(), u"Lima"_s);
    ASSERT_TRUE(vantrel::test::makeWindowActive(&elsewhere));
    EXPECT_FALSE(field->isEditing());
    // No comma was typed, so it is the end of editing that turned the pending text into a token.
    EXPECT_EQ(field->stringValue(), u"Lima"_s);
}

} // namespace
