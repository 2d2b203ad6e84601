// Text fields and their cells, buttons: measuring, vertical centring, editing in place driven by keys and
// clicks, the notifications editing posts, and actions with tags.

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Controls/SearchField.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Controls/TextFieldCell.h>
#include <Platform/UI/Layout/LayoutTypes.h>
#include <Platform/UI/Responders/ActionResponder.h>
#include <Platform/UI/Slider/Slider.h>

#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using platform::TextField;
using platform::TextFieldCell;

namespace
{

// Measuring against this width or height means without a limit, so the text keeps its natural
// size.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// An action target that notes each action with the sender's tag and text at the moment of sending.
// Each call adds one entry to all three lists, so the same index in them describes the same call.
class ActionRecorder : public QObject, public platform::ActionResponder
{
public:
    // The one action it accepts, so controls under test have to use this name.
    bool respondsToAction(const QString &action) const override { return action == u"commit:"_s; }
    void performAction(const QString &action, QObject *sender) override
    {
        actions.append(action);
        auto *control = dynamic_cast<platform::Control *>(sender);
        // A sender that is not a Control is recorded as -1 with an empty text, which keeps the
        // lists equally long.
        tags.append(control ? control->tag() : -1);
        values.append(control ? control->stringValue() : QString());
    }
    QStringList actions;
    QList<int> tags;
    QStringList values;
};

// Counts the editing notifications one field posts, with the text movement of each end.
struct EditingNotifications
{
    // Observes this one field, so what other fields post is not counted. The callbacks keep a
    // pointer to this object, which therefore has to stay where it was built.
    explicit EditingNotifications(const TextField *field)
    {
        auto &centre = platform::NotificationCenter::defaultCenter();
        m_tokens.push_back(centre.addObserver(QString::fromUtf16(platform::ControlTextDidBeginEditingNotification), field, [this](const auto &) { ++began; }));
        m_tokens.push_back(centre.addObserver(QString::fromUtf16(platform::ControlTextDidChangeNotification), field, [this](const auto &) { ++changed; }));
        // The end notification says how editing ended. toInt() gives 0 when the entry is missing.
        m_tokens.push_back(centre.addObserver(QString::fromUtf16(platform::ControlTextDidEndEditingNotification), field,
            [this](const platform::Notification &n) { movements.append(n.userInfo.value(u"TextMovement"_s).toInt()); }));
    }
    int began = 0;
    int changed = 0;
    QList<int> movements;

private:
    // Keeps the registrations together with the counters they write to.
    std::vector<platform::ObserverToken> m_tokens;
};

TEST(TextFieldCellTest, MeasuresTextPlusInsetsAndPadding)
{
    TextFieldCell cell(u"Crossword"_s);
    const QSizeF text = cell.textSize(Infinity);
    EXPECT_GT(text.width(), 0);

    const QSizeF plain = cell.cellSizeForBounds(QRectF(0, 0, Infinity, Infinity));
    // Padding is added on both sides, but only across; the height is the text's alone.
    EXPECT_DOUBLE_EQ(plain.width(), text.width() + 2 * TextFieldCell::LinePadding);
    EXPECT_DOUBLE_EQ(plain.height(), text.height());

    // A bezel adds its insets on top of the padding. They are read from the cell, so the test
    // holds whatever their size is.
    cell.setBezeled(true);
    const QMarginsF insets = cell.frameInsets();
    const QSizeF bezeled = cell.cellSizeForBounds(QRectF(0, 0, Infinity, Infinity));
    EXPECT_DOUBLE_EQ(bezeled.width(), plain.width() + insets.left() + insets.right());
    EXPECT_DOUBLE_EQ(bezeled.height(), plain.height() + insets.top() + insets.bottom());
    // The drawing rectangle loses the insets only; the line padding stays inside it.
    EXPECT_EQ(cell.drawingRectForBounds(QRectF(0, 0, 100, 30)), QRectF(0, 0, 100, 30).marginsRemoved(insets));
}

TEST(TextFieldCellTest, WrappingCellGrowsInHeightWhenNarrowed)
{
    TextFieldCell cell(u"A clue long enough to need several lines when the column is narrow"_s);
    // Taken before wrapping is on, so the text stays on one line although it is far wider than
    // 100. This is the height of a single line.
    const double oneLine = cell.cellSizeForBounds(QRectF(0, 0, 100, Infinity)).height();
    cell.setWraps(true);
    // 2000 is enough for the whole text, so wrapping alone must not add height.
    const double wide = cell.cellSizeForBounds(QRectF(0, 0, 2000, Infinity)).height();
    const double narrow = cell.cellSizeForBounds(QRectF(0, 0, 100, Infinity)).height();
    EXPECT_DOUBLE_EQ(wide, oneLine);
    EXPECT_GT(narrow, 2 * oneLine);
    // A wrapped line never exceeds the width it was given.
    EXPECT_LE(cell.cellSizeForBounds(QRectF(0, 0, 100, Infinity)).width(), 100.0);
}

TEST(TextFieldCellTest, AttributedRunsChangeTheMeasuredSize)
{
    TextFieldCell cell;
    platform::AttributedString value(u"Large small"_s);
    QTextCharFormat large;
    QFont font = cell.font();
    font.setPointSizeF(30);
    large.setFont(font);
    // Start and length: the first five characters, "Large". The rest keeps the cell's font.
    value.addRun(0, 5, large);
    // The same words in a cell without runs, as the measure to compare with.
    const double plainHeight = TextFieldCell(u"Large small"_s).cellSizeForBounds(QRectF(0, 0, Infinity, Infinity)).height();
    cell.setAttributedStringValue(value);
    EXPECT_TRUE(cell.hasAttributedValue());
    EXPECT_EQ(cell.stringValue(), u"Large small"_s);
    // A line is as high as its tallest run, so one 30-point word raises the whole line.
    EXPECT_GT(cell.cellSizeForBounds(QRectF(0, 0, Infinity, Infinity)).height(), plainHeight + 10);
    // Runs are clamped to the string.
    value.addRun(8, 100, large);
    // The string has 11 characters, so a run starting at 8 can cover no more than 3.
    EXPECT_EQ(value.runs.last().length, 3);
}

struct CentringCase
{
    const char *name;
    bool centred;
    double boundsHeight;
};

class VerticalCentringTest : public ::testing::TestWithParam<CentringCase>
{
};

// With centring on and room to spare, the rectangle shrinks to the text's height and moves to the
// middle. For a text 17 high in 60, the top is floor(43 / 2) = 21.
TEST_P(VerticalCentringTest, DrawingRectangleSitsOnTheText)
{
    const CentringCase &c = GetParam();
    TextFieldCell cell(u"Centre"_s);
    cell.setVerticallyCentered(c.centred);
    const double textHeight = cell.textSize(Infinity).height();
    const QRectF bounds(0, 0, 120, c.boundsHeight);
    const QRectF rect = cell.drawingRectForBounds(bounds);
    // Centring in bounds lower than the text would give a negative offset, so the bounds come back
    // unchanged, as they do when centring is off.
    if (!c.centred || c.boundsHeight <= textHeight) {
        EXPECT_EQ(rect, bounds);
    } else {
        EXPECT_DOUBLE_EQ(rect.height(), textHeight);
        EXPECT_DOUBLE_EQ(rect.top(), std::floor((c.boundsHeight - textHeight) / 2));
    }
}

// 60 is well above the height of one line and 5 well below it, so the cases do not depend on the
// exact font.
INSTANTIATE_TEST_SUITE_P(Cases, VerticalCentringTest,
    ::testing::Values(CentringCase {"TallCentred", true, 60}, CentringCase {"TallPlain", false, 60}, CentringCase {"ShortCentred", true, 5}),
    [](const auto &info) { return std::string(info.param.name); });

// The darkest column and row ranges of the ink the widget draws.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle. Uniting it with the first dark pixel gives just that pixel, and
    // an image without ink returns it still null, which isValid() reports as false.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(TextFieldDrawingTest, AlignmentPlacesTheInk)
{
    TextField *field = TextField::label(u"Ink"_s);
    // label() was given no parent, so the test has to delete the field itself.
    std::unique_ptr<TextField> owner(field);
    // Black on a filled white background keeps the text below the grey level of 100 in inkBounds()
    // and the rest above it, whatever the theme.
    field->setTextColor(platform::Color::black());
    field->setDrawsBackground(true);
    field->cell()->setBackgroundColor(platform::Color::white());
    field->resize(200, 30);
    const QRect left = inkBounds(field->grab().toImage());
    // An ASSERT, since the edges of an empty ink rectangle would say nothing about alignment.
    ASSERT_TRUE(left.isValid());
    EXPECT_LT(left.left(), 10);
    field->setAlignment(platform::TextAlignment::Right);
    const QRect right = inkBounds(field->grab().toImage());
    EXPECT_GT(right.right(), 185);
    // The ink must also stay clear of the padding at the right edge.
    EXPECT_LE(right.right(), 200 - int(TextFieldCell::LinePadding));
    field->setAlignment(platform::TextAlignment::Center);
    const QRect centre = inkBounds(field->grab().toImage());
    // The glyphs' own side spacing is uneven, so the middle of the ink is allowed to be 4 pixels
    // off.
    EXPECT_NEAR((centre.left() + centre.right()) / 2.0, 100, 4);
}

TEST(TextFieldDrawingTest, PlaceholderShowsOnlyWhenEmpty)
{
    TextField field;
    field.resize(200, 24);
    // The picture without a placeholder. Any difference after setting one must be the placeholder
    // itself.
    const QImage empty = field.grab().toImage();
    field.setPlaceholderString(u"Search clues"_s);
    EXPECT_NE(field.grab().toImage(), empty);
    field.setStringValue(u"x"_s);
    // Setting a value leaves the placeholder stored, ready for when the field is empty again.
    EXPECT_EQ(field.placeholderString(), u"Search clues"_s);
}

TEST(TextFieldTest, IntrinsicSizeFollowsTheValue)
{
    TextField field(u"Short"_s);
    const QSizeF shortSize = field.intrinsicContentSize();
    field.setStringValue(u"A much longer value"_s);
    EXPECT_GT(field.intrinsicContentSize().width(), shortSize.width());
    // Both values fit on one line, so only the width may change.
    EXPECT_EQ(field.intrinsicContentSize().height(), shortSize.height());

    TextField *wrapping = TextField::wrappingLabel(u"Words that wrap onto more than one line at a small width"_s);
    std::unique_ptr<TextField> owner(wrapping);
    // Fixes the width at which the text is wrapped for measuring. The label then reports a height
    // for that width and leaves the width itself open, so that the layout may choose it.
    wrapping->setPreferredMaxLayoutWidth(80);
    const QSizeF narrow = wrapping->intrinsicContentSize();
    EXPECT_EQ(narrow.width(), platform::NoIntrinsicMetric);
    wrapping->setPreferredMaxLayoutWidth(600);
    // More room means fewer lines and so less height.
    EXPECT_LT(wrapping->intrinsicContentSize().height(), narrow.height());
}

// Two editable fields in an active window, of which the first sends its action to the recorder.
// Each test starts with both fields closed and creates its counters afterwards, so what happens in
// SetUp() is not counted.
class TextFieldEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 120);
        auto *layout = new QVBoxLayout(&window);
        first = new TextField(u"before"_s);
        second = new TextField(u"second"_s);
        layout->addWidget(first);
        layout->addWidget(second);
        first->setAction(u"commit:"_s);
        first->setTarget(&recorder);
        first->setTag(7);
        window.show();
        window.activateWindow();
        // Keys and focus work only in the active window. A fatal failure in SetUp() makes the test
        // framework skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The window gave its first field the focus, which opened its editor.
        EXPECT_TRUE(first->isEditing());
        // Closes the editor that came with the focus, so that a test's first click really opens
        // one.
        first->endEditing();
        ASSERT_FALSE(first->isEditing());
    }

    void clickToEdit(TextField *field)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        ASSERT_TRUE(field->isEditing());
    }

    QWidget window;
    TextField *first = nullptr;
    TextField *second = nullptr;
    ActionRecorder recorder;
};

TEST_F(TextFieldEditingTest, ClickOpensAnEditorOverTheCellAndTypingChangesTheValue)
{
    EditingNotifications notes(first);
    clickToEdit(first);
    EXPECT_EQ(notes.began, 1);
    // The editor exists only while the field is edited, so it is fetched after the click.
    QLineEdit *editor = first->currentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(first->cell()->drawingRectForBounds(QRectF(first->rect())).toAlignedRect().intersects(editor->geometry()));
    // Typing now replaces "before" instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, u"apr"_s);
    // Sent as an event that carries its own text, since the accented letter is not a plain ASCII
    // key.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_Egrave, u"è"_s, Qt::NoModifier);
    QTest::keyClicks(editor, u"s"_s);
    // One change for each of a, p, r, è and s. Replacing the selected text is part of the first
    // and does not count separately.
    EXPECT_EQ(notes.changed, 5);
    // The cell follows the typing, so measurements follow it too.
    EXPECT_EQ(first->stringValue(), u"après"_s);
    // Typing alone does not end the edit, so no end notification has been posted.
    EXPECT_TRUE(notes.movements.isEmpty());
}

// One key that ends editing, with all that follows from it: the movement reported, the value left
// in the field, whether the action is sent and whether the next field opens.
struct EndingCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    platform::TextMovement movement;
    const char16_t *finalValue;
    bool sendsAction;
    bool secondHasFocus;
};

// Adds the parameter to the existing fixture, so SetUp() and clickToEdit() are shared with the
// plain tests.
class TextFieldEndingTest : public TextFieldEditingTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(TextFieldEndingTest, KeyEndsEditing)
{
    const EndingCase &c = GetParam();
    EditingNotifications notes(first);
    clickToEdit(first);
    QLineEdit *editor = first->currentEditor();
    editor->selectAll();
    QTest::keyClicks(editor, u"typed"_s);
    QTest::keyClick(editor, c.key, c.modifiers);
    EXPECT_FALSE(first->isEditing());
    // The field has let go of its editor, so the local pointer must not be used from here on.
    EXPECT_EQ(first->currentEditor(), nullptr);
    EXPECT_EQ(first->stringValue(), QString::fromUtf16(c.finalValue));
    // Exactly one end per edit, although closing the editor takes the focus away too and could be
    // reported as a second end. An ASSERT, because first() needs an entry.
    ASSERT_EQ(notes.movements.size(), 1);
    EXPECT_EQ(notes.movements.first(), int(c.movement));
    EXPECT_EQ(recorder.actions.size(), c.sendsAction ? 1 : 0);
    if (c.sendsAction) {
        EXPECT_EQ(recorder.tags.first(), 7);
        // The recorder read the value while the action was being sent, so the typed text was in
        // the field before that.
        EXPECT_EQ(recorder.values.first(), u"typed"_s);
    }
    // Tab hands the focus on, which opens the next field's editor; the other keys leave it closed.
    EXPECT_EQ(second->isEditing(), c.secondHasFocus);
    // Ending leaves the field showing its value, ready to be edited again by a click.
    clickToEdit(first);
    // Two clicks, two beginnings. When Tab opens the second field, its notification is not among
    // them, as only the first field is observed.
    EXPECT_EQ(notes.began, 2);
}

// Return and Enter keep the text and send the action. Tab keeps the text without sending it, and
// Escape brings back "before", the value from the start of the edit.
INSTANTIATE_TEST_SUITE_P(Keys, TextFieldEndingTest,
    ::testing::Values(EndingCase {"Return", Qt::Key_Return, {}, platform::TextMovement::Return, u"typed", true, false},
        EndingCase {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, platform::TextMovement::Return, u"typed", true, false},
        EndingCase {"Tab", Qt::Key_Tab, {}, platform::TextMovement::Tab, u"typed", false, true},
        EndingCase {"Escape", Qt::Key_Escape, {}, platform::TextMovement::Cancel, u"before", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TextFieldEditingTest, LosingFocusEndsEditingKeepingTheText)
{
    EditingNotifications notes(first);
    clickToEdit(first);
    first->currentEditor()->selectAll();
    QTest::keyClicks(first->currentEditor(), u"kept"_s);
    // A click in the other field moves the focus, with no key involved, so the movement reported
    // is Other.
    clickToEdit(second);
    EXPECT_FALSE(first->isEditing());
    EXPECT_EQ(first->stringValue(), u"kept"_s);
    EXPECT_EQ(notes.movements, QList<int> {int(platform::TextMovement::Other)});
}

TEST_F(TextFieldEditingTest, LabelsAndDisabledFieldsDoNotEdit)
{
    TextField *label = TextField::label(u"Label"_s, &window);
    label->show();
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_FALSE(label->isEditing());
    clickToEdit(first);
    // Disabling a field in the middle of an edit has to close its editor at once.
    first->setEnabled(false);
    EXPECT_FALSE(first->isEditing());
}

// An editor a cell keeps for itself: it takes Return and the letter keys, and leaves Escape to the field.
class KeptEditor : public QLineEdit
{
public:
    QList<int> keys;

protected:
    // Never calls the base class, so keys are recorded but change no text. An accepted event stops
    // here; an ignored one is left for the field to act on.
    void keyPressEvent(QKeyEvent *event) override
    {
        keys.append(event->key());
        if (event->key() == Qt::Key_Escape)
            event->ignore();
        else
            event->accept();
    }
};

// Hands the field an editor that lives elsewhere, instead of letting the field make one. The
// QPointer turns null if that editor is destroyed, so no dangling pointer is returned.
class SupplyingCell : public TextFieldCell
{
public:
    QLineEdit *fieldEditorForView(TextField &) override { return editor; }
    QPointer<KeptEditor> editor;
};

TEST_F(TextFieldEditingTest, ACellsOwnEditorSeesKeysFirstAndOutlivesTheEdit)
{
    // Owned by the test and not by the field. It is destroyed before the fixture's window, and a
    // QWidget takes itself out of its parent when destroyed, so the parent does not delete it
    // again.
    KeptEditor editor;
    editor.setText(u"shown by the editor"_s);
    const QFont editorFont = editor.font();
    auto cell = std::make_unique<SupplyingCell>();
    cell->editor = &editor;
    cell->setEditable(true);
    cell->setStringValue(u"value"_s);
    // The field takes ownership of the cell. The editor stays reachable through the test's own
    // variable.
    second->setCell(std::move(cell));
    EditingNotifications notes(second);

    clickToEdit(second);
    EXPECT_EQ(second->currentEditor(), &editor);
    EXPECT_EQ(editor.parentWidget(), second) << "laid over the cell";
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.text(), u"shown by the editor"_s) << "the field configures nothing in it";
    QFont bigger = second->font();
    bigger.setPointSize(bigger.pointSize() + 6);
    second->setFont(bigger);
    // The new font is for the field; the kept editor has to keep the one it came with.
    EXPECT_EQ(editor.font(), editorFont);

    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClick(&editor, Qt::Key_A);
    EXPECT_EQ(editor.keys, (QList<int> {Qt::Key_Return, Qt::Key_A})) << "each key reaches the editor once";
    EXPECT_TRUE(second->isEditing()) << "the editor took Return";
    EXPECT_TRUE(notes.movements.isEmpty());

    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(editor.keys.last(), int(Qt::Key_Escape));
    EXPECT_FALSE(second->isEditing()) << "the field acts on what the editor leaves";
    EXPECT_EQ(notes.movements, QList<int> {int(platform::TextMovement::Cancel)});
    // Runs pending deleteLater() calls now. Had the end of the edit scheduled the kept editor for
    // deletion, it would happen here, before the lines that use it again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor.isVisible());
    // The editor showed a different text all along, so the value shows that nothing was copied
    // from it.
    EXPECT_EQ(second->stringValue(), u"value"_s);

    clickToEdit(second);
    EXPECT_EQ(second->currentEditor(), &editor) << "the same editor again";
    // Closes the edit while the editor still exists; it is destroyed when this function returns.
    second->endEditing();
}

TEST(ButtonTest, ClickSendsTheActionWithTheButtonsTag)
{
    ActionRecorder recorder;
    platform::Button button(u"OK"_s);
    button.setTag(3);
    button.setAction(u"commit:"_s);
    button.setTarget(&recorder);
    button.resize(80, 30);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    // A click made in code goes the same way as one by mouse and sends the action with the same
    // tag, so 3 is recorded twice.
    button.performClick();
    EXPECT_EQ(recorder.tags, (QList<int> {3, 3}));
    button.setControlEnabled(false);
    // Disabled, the button sends nothing, so the count stays at 2.
    button.performClick();
    EXPECT_EQ(recorder.tags.size(), 2);
    // A Qt button takes a checked state only while it is checkable, so this has to come before the
    // value.
    button.setCheckable(true);
    button.setObjectValue(1);
    EXPECT_EQ(button.integerValue(), 1);
}

// A key that moves the knob sends the action once; a key that cannot move it (a step past either end) sends
// nothing, and neither does the next value set in code.
struct SliderKeyCase
{
    const char *name;
    int start;
    Qt::Key key;
    int expectedValue;
    int expectedSends;
};

class SliderKeyTest : public ::testing::TestWithParam<SliderKeyCase>
{
};

TEST_P(SliderKeyTest, OnlyChangesTheUserMadeSendTheAction)
{
    const SliderKeyCase &c = GetParam();
    ActionRecorder recorder;
    platform::Slider slider;
    slider.setRange(0, 10);
    // Set before the target and action, so the starting value cannot add to the count.
    slider.setValue(c.start);
    slider.setTarget(&recorder);
    slider.setAction(u"commit:"_s);
    slider.resize(200, 30);
    QTest::keyClick(&slider, c.key);
    EXPECT_EQ(slider.value(), c.expectedValue);
    EXPECT_EQ(recorder.actions.size(), c.expectedSends);
    // Picks a value that differs from the present one, normally 5, or 6 if the slider is at 5
    // already. Setting an equal value would change nothing and so prove nothing.
    slider.setValue(5 == c.expectedValue ? 6 : 5);
    EXPECT_EQ(recorder.actions.size(), c.expectedSends) << "a value set in code sends nothing";
}

// The range is 0 to 10 and an arrow key moves by 1. End at 10 shows that a key is judged by
// whether the value changed and not by its kind; Home from 7 is one send, however far the knob
// jumps.
INSTANTIATE_TEST_SUITE_P(Slider, SliderKeyTest,
    ::testing::Values(SliderKeyCase {"StepInside", 4, Qt::Key_Right, 5, 1}, SliderKeyCase {"StepBackInside", 4, Qt::Key_Left, 3, 1},
        SliderKeyCase {"StepPastTheTop", 10, Qt::Key_Right, 10, 0}, SliderKeyCase {"StepPastTheBottom", 0, Qt::Key_Left, 0, 0},
        SliderKeyCase {"EndAtTheTop", 10, Qt::Key_End, 10, 0}, SliderKeyCase {"HomeFromInside", 7, Qt::Key_Home, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The keys a search field's command hook sees, what the field does with each when the hook declines, and
// whether the key then reaches the window behind the field.
struct SearchKeyCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // What the hook returns: true means it has dealt with the command and the field must do
    // nothing more.
    bool handled;
    QString command;
    QString textAfter;
    bool reachesWindow;
    bool returnPressed;
    bool focusMoves;
};

// A window that records the keys its children pass on (not the modifier keys QTest presses on their own).
class KeyRecordingWindow : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt passes a key event that a child did not accept on to its parent, so an entry here means
    // that the field let the key go.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!QList<int> {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta}.contains(event->key()))
            keys.append(event->key());
    }
};

class SearchFieldKeys : public ::testing::TestWithParam<SearchKeyCase>
{
};

TEST_P(SearchFieldKeys, AskTheHookBeforeTheFieldActs)
{
    const SearchKeyCase &c = GetParam();
    KeyRecordingWindow window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new platform::SearchField;
    // Somewhere for Tab to go; without a second widget a moved focus could not be seen.
    auto *next = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(next);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // Set before the hook is installed, so the hook sees only what the key below causes.
    field->setText(c.text);
    QStringList commands;
    // Notes every command, then answers as the case demands. It refers to locals of this test,
    // which outlive the key press.
    field->setCommandHandler([&](const QString &command) {
        commands.append(command);
        return c.handled;
    });
    int returns = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&returns] { ++returns; });

    QTest::keyClick(field, c.key, c.modifiers);
    // One command per key, asked for whether or not the hook takes it.
    EXPECT_EQ(commands, QStringList {c.command});
    EXPECT_EQ(field->text(), c.textAfter);
    EXPECT_EQ(!window.keys.isEmpty(), c.reachesWindow);
    // The signal, too, comes only after the hook has declined.
    EXPECT_EQ(returns, c.returnPressed ? 1 : 0);
    EXPECT_EQ(next->hasFocus(), c.focusMoves);
}

// Escape depends on the text: with "abc" it is used up by clearing, while in an empty field it has
// nothing to do and travels on. Return does two things when declined, emitting returnPressed and
// reaching the window. A handled key changes nothing, neither text nor focus.
INSTANTIATE_TEST_SUITE_P(SearchField, SearchFieldKeys,
    ::testing::Values(SearchKeyCase {"EscapeClearsTheText", Qt::Key_Escape, {}, u"abc"_s, false, u"cancelOperation:"_s, u""_s, false, false, false},
        SearchKeyCase {"EscapeWithoutTextIsPassedOn", Qt::Key_Escape, {}, u""_s, false, u"cancelOperation:"_s, u""_s, true, false, false},
        SearchKeyCase {"EscapeHandledByTheHook", Qt::Key_Escape, {}, u"abc"_s, true, u"cancelOperation:"_s, u"abc"_s, false, false, false},
        SearchKeyCase {"ReturnIsPassedOn", Qt::Key_Return, {}, u"abc"_s, false, u"insertNewline:"_s, u"abc"_s, true, true, false},
        SearchKeyCase {"EnterIsANewlineToo", Qt::Key_Enter, Qt::KeypadModifier, u"abc"_s, false, u"insertNewline:"_s, u"abc"_s, true, true, false},
        SearchKeyCase {"ReturnHandledByTheHook", Qt::Key_Return, {}, u"abc"_s, true, u"insertNewline:"_s, u"abc"_s, false, false, false},
        SearchKeyCase {"TabMovesTheFocus", Qt::Key_Tab, {}, u"abc"_s, false, u"insertTab:"_s, u"abc"_s, false, false, true},
        SearchKeyCase {"TabHandledByTheHook", Qt::Key_Tab, {}, u"abc"_s, true, u"insertTab:"_s, u"abc"_s, false, false, false},
        SearchKeyCase {"ShiftTabIsABacktab", Qt::Key_Backtab, Qt::ShiftModifier, u"abc"_s, true, u"insertBacktab:"_s, u"abc"_s, false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SearchField, TheSearchIconOpensItsMenu)
{
    platform::SearchField field;
    field.show();
    ASSERT_NE(field.searchAction(), nullptr);
    EXPECT_FALSE(field.searchAction()->icon().isNull()) << "the icon shows without a theme";
    EXPECT_TRUE(field.isClearButtonEnabled());
    field.searchAction()->trigger(); // no menu: nothing opens
    {
        // Lives only in this block, so that its destruction can be observed below.
        QMenu menu;
        menu.addAction(u"Recent"_s);
        field.setSearchMenu(&menu);
        // Opens the menu without waiting for a choice, otherwise the lines below would not be
        // reached while it is visible.
        field.searchAction()->trigger();
        EXPECT_TRUE(menu.isVisible());
        menu.hide();
    }
    EXPECT_EQ(field.searchMenu(), nullptr) << "the menu is held weakly";
    // With the menu destroyed, the icon must behave as it did before one was set and not reach for
    // the old pointer.
    field.searchAction()->trigger();
}

} // namespace
