// Small conveniences: control values, menu and toolbar items, moving subviews, status items, text-view hit
// testing and gradients.

#include <KTUIKit/Extensions/KTControlConveniences.h>
#include <KTUIKit/Extensions/KTGradientConveniences.h>
#include <KTUIKit/Extensions/KTStatusItemConveniences.h>
#include <KTUIKit/Extensions/KTTextViewConveniences.h>
#include <KTUIKit/Extensions/KTViewConveniences.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace
{

// Exercises small free functions that extend controls, menus, toolbar items, tray icons, text
// views and gradients. Most tests build plain Qt objects, call a function or two and read the
// effect back from Qt or from the platform layer. The line-break and hit-testing checks run from
// tables; hit testing derives its window points from the laid-out text, so the cases hold for any
// font. The control declared here stores a value and passes its enabled state to the widget, which
// is as much as the value functions need.
class TestControl : public QWidget, public platform::Control
{
public:
    // The string and integer accessors used by the tests come from the base class and work on this
    // value.
    QVariant objectValue() const override { return m_value; }
    void setObjectValue(const QVariant &value) override { m_value = value; }
    // Tag, action and target are inert because the value functions under test do not depend on
    // them.
    int tag() const override { return 0; }
    void setTag(int) override { }
    QString action() const override { return {}; }
    void setAction(const QString &) override { }
    QObject *target() const override { return nullptr; }
    void setTarget(QObject *) override { }
    bool isControlEnabled() const override { return isEnabled(); }
    void setControlEnabled(bool enabled) override { setEnabled(enabled); }

private:
    // Starts as text that is not empty, so that writing "none" has something to replace.
    QVariant m_value = u"old"_s;
};

TEST(KTControlConveniences, NilValuesAndBooleans)
{
    TestControl control;
    ktSafeSetStringValue(control, std::nullopt);
    EXPECT_EQ(control.stringValue(), QString());
    // A variant without a value would also read as an empty string, so the stored value itself has
    // to be checked.
    EXPECT_FALSE(control.objectValue().isNull()) << "an empty string, not nothing";
    ktSafeSetStringValue(control, u"CROSSWORD"_s);
    EXPECT_EQ(control.stringValue(), u"CROSSWORD"_s);
    ktSetBoolValue(control, true);
    EXPECT_EQ(control.integerValue(), 1);
    ktSetBoolValue(control, false);
    EXPECT_EQ(control.integerValue(), 0);
}

TEST(KTControlConveniences, MenuItemsSetTargetAndObjectOnlyWhenGiven)
{
    QMenu menu;
    // With no key, target or object given, the item must carry none of them, while the action name
    // is still set.
    QAction *plain = ktAddItemWithTitle(&menu, u"Plain"_s, u"doPlain:"_s, std::nullopt);
    EXPECT_EQ(plain->text(), u"Plain"_s);
    EXPECT_TRUE(plain->shortcut().isEmpty());
    EXPECT_EQ(platform::itemTarget(plain), nullptr);
    EXPECT_FALSE(plain->data().isValid());
    EXPECT_EQ(platform::itemAction(plain), u"doPlain:"_s);
    EXPECT_EQ(menu.actions().size(), 1);

    QObject target;
    QAction *save = ktAddItemWithTitle(&menu, u"Save"_s, u"saveDocument:"_s, u"s"_s, &target, 42);
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(platform::itemTarget(save), &target);
    EXPECT_EQ(save->data().toInt(), 42);
    // The case of the key letter decides on Shift: "s" gives CTRL+S above, "S" gives CTRL+SHIFT+S
    // here.
    QAction *saveAs = ktAddItemWithTitle(&menu, u"Save As"_s, u"saveDocumentAs:"_s, u"S"_s);
    EXPECT_EQ(saveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

TEST(KTControlConveniences, DrawAsEnabledColoursTheTextOnly)
{
    QLineEdit field;
    field.setEnabled(true);
    ktSetDrawAsEnabled(&field, false);
    EXPECT_TRUE(field.isEnabled());
    // The expected colour is resolved for the field's own appearance, since a system colour can
    // differ between appearances.
    const QColor disabled
        = platform::Color::system(platform::Color::SystemColor::DisabledControlText).toQColor(platform::Appearance::effectiveAppearance(&field));
    // The Active group is read because the field stays enabled; the Disabled group would not show
    // whether the call had any effect.
    EXPECT_EQ(field.palette().color(QPalette::Active, QPalette::Text), disabled);
    ktSetDrawAsEnabled(&field, true);
    // Asks only that the disabled colour is gone, not which colour takes its place.
    EXPECT_NE(field.palette().color(QPalette::Active, QPalette::Text), disabled);
}

TEST(KTControlConveniences, ToolbarItemsGetLabelTipTargetAndAction)
{
    QAction item;
    QObject target;
    ktConfigureItemWithLabel(&item, u"Check"_s, u"no-such-image"_s, u"Check the square"_s, &target, u"checkSquare:"_s);
    EXPECT_EQ(item.text(), u"Check"_s);
    EXPECT_EQ(item.iconText(), u"Check"_s);
    EXPECT_EQ(item.toolTip(), u"Check the square"_s);
    EXPECT_EQ(platform::itemTarget(&item), &target);
    EXPECT_EQ(platform::itemAction(&item), u"checkSquare:"_s);
}

TEST(KTViewConveniences, TakingSubviewsKeepsOrderAndFrames)
{
    QWidget from;
    QWidget to;
    auto *a = new QLabel(u"a"_s, &from);
    auto *b = new QLabel(u"b"_s, &from);
    // Offsets other than (0, 0) show that the position survives the change of parent along with
    // the size.
    a->setGeometry(1, 2, 30, 10);
    b->setGeometry(5, 20, 40, 12);
    // Hidden explicitly, so that the move can be seen not to reveal it.
    b->hide();
    ktTakeSubviewsFromView(&to, &from);
    EXPECT_TRUE(from.findChildren<QWidget *>().isEmpty());
    // Direct children are listed in the order they were added, so the positions checked below
    // reflect the order of the move.
    const auto moved = to.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved.at(0), a);
    EXPECT_EQ(moved.at(1), b);
    EXPECT_EQ(a->geometry(), QRect(1, 2, 30, 10));
    EXPECT_TRUE(b->isHidden());

    QWidget other;
    // Moves a single view. other is destroyed before to and from, and takes the label with it as
    // its child.
    ktTransplantView(&other, a);
    EXPECT_EQ(a->parentWidget(), &other);
}

TEST(KTViewConveniences, FirstSuperviewOfAKindIncludesTheViewItself)
{
    QScrollArea scroll;
    auto *inner = new QLabel;
    // The scroll area places the label inside its viewport, so the search from the label has to
    // climb two levels: label, viewport, scroll area.
    scroll.setWidget(inner);
    EXPECT_EQ(ktFirstSuperviewWithKindOfClass<QScrollArea>(&scroll), &scroll);
    EXPECT_EQ(ktFirstSuperviewWithKindOfClass<QScrollArea>(inner), &scroll);
    // The chain of parents ends without a match, which gives null.
    EXPECT_EQ(ktFirstSuperviewWithKindOfClass<QLineEdit>(inner), nullptr);
}

TEST(KTViewConveniences, AWindowNeverLoadedIsNotVisibleAndStaysUnloaded)
{
    int builds = 0;
    platform::LayoutRegistry::registerLayout(u"Vantrel"_s, u"Counted"_s, [&builds](QObject *) {
        ++builds;
        return new QWidget;
    });
    platform::WindowController controller(u"Counted"_s);
    // The question must be answered without asking the controller for its window, as that would
    // build it; the zero count below confirms this.
    EXPECT_FALSE(ktWindowIsVisible(controller));
    EXPECT_FALSE(controller.isWindowLoaded());
    EXPECT_EQ(builds, 0);
    controller.showWindow();
    EXPECT_TRUE(ktWindowIsVisible(controller));
    // Closing leaves a window that is loaded but not on screen, the other way of being not
    // visible.
    controller.close();
    EXPECT_FALSE(ktWindowIsVisible(controller));
    // The builder refers to the local counter, so it is unregistered before the counter goes out
    // of scope.
    platform::LayoutRegistry::unregisterLayout(u"Vantrel"_s, u"Counted"_s);
}

TEST(KTStatusItemConveniences, ATrayIconHasNoCustomView)
{
    QSystemTrayIcon item;
    QLabel view;
    // QSystemTrayIcon has no place for a widget, so the view is not kept and reading it back gives
    // null.
    setDeprecatedView_kt(&item, &view);
    EXPECT_EQ(deprecatedView_kt(&item), nullptr);
    QMenu menu;
    menu.addAction(u"Show"_s);
    ktPopUpStatusItemMenu(&item, &menu);
    // Reached while the menu is still open, so the call does not wait for the user; a blocking
    // exec() would return only after the menu had closed.
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

struct LineBreakCase
{
    const char *name;
    QString text;
    // Counted in UTF-16 units, as QString indexes its text.
    qsizetype index;
    bool expected;
};

class KTLineBreaks : public ::testing::TestWithParam<LineBreakCase>
{
};

TEST_P(KTLineBreaks, EndOfLineUnits)
{
    EXPECT_EQ(ktIsLineBreakAtCharacterIndex(GetParam().text, GetParam().index), GetParam().expected);
}

// "a\r\nb" has the carriage return at 1 and the line feed at 2. The pair is one break, reported at
// its last unit, so 1 is false and 2 is true; a carriage return at the end or before another
// character counts by itself. Index 2 of "ab" is one past the end and must give false.
const LineBreakCase lineBreakCases[] = {
    {"CarriageReturnBeforeLineFeed", u"a\r\nb"_s, 1, false},
    {"LineFeedAfterCarriageReturn", u"a\r\nb"_s, 2, true},
    {"FinalCarriageReturn", u"a\r"_s, 1, true},
    {"LoneCarriageReturn", u"a\rb"_s, 1, true},
    {"FormFeed", u"a\fb"_s, 1, true},
    {"LineSeparator", u"a\u2028b"_s, 1, true},
    {"ParagraphSeparator", u"a\u2029b"_s, 1, true},
    {"Letter", u"ab"_s, 1, false},
    {"OutOfRange", u"ab"_s, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Units, KTLineBreaks, ::testing::ValuesIn(lineBreakCases), [](const auto &info) { return std::string(info.param.name); });

// Hit testing in a text view: points are given by line and by how far into a character they lie.
struct HitCase
{
    const char *name;
    QString text;
    int line; // the layout line, counted over the whole document
    int character; // position in the document; -1: far to the right of the line
    double fraction; // how far into that character
    // An insertion position, so it ranges from 0 to the length of the text.
    qsizetype expected;
};

class KTTextHitTesting : public ::testing::TestWithParam<HitCase>
{
protected:
    void SetUp() override
    {
        m_window.resize(400, 300);
        m_edit = new QTextEdit(&m_window);
        // The offset makes the window's coordinates differ from the view's, so the conversion
        // between them is tested too.
        m_edit->setGeometry(10, 20, 300, 200);
        m_edit->setPlainText(GetParam().text);
        m_window.show();
        m_edit->document()->documentLayout()->documentSize(); // lay out
    }

    // A point of the window on the given line, at the given place.
    QPoint windowPoint(int lineNumber, int character, double fraction) const
    {
        QTextDocument *document = m_edit->document();
        int seen = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QRectF blockRect = document->documentLayout()->blockBoundingRect(block);
            for (int i = 0; i < block.layout()->lineCount(); ++i, ++seen) {
                // Skipping still counts the line, because seen is advanced in the loop's header.
                // This numbers lines over all blocks, wrapped lines included.
                if (seen != lineNumber)
                    continue;
                const QTextLine line = block.layout()->lineAt(i);
                double x;
                if (character < 0) {
                    // 50 pixels beyond the end of the line, where there is no character to hit.
                    x = line.cursorToX(line.textStart() + line.textLength()) + 50;
                } else {
                    // A text line counts positions from the start of its block, a case from the
                    // start of the document. In "ab\ncd" the second block starts at 3, so position
                    // 3 becomes 0.
                    const int inBlock = character - block.position();
                    const double left = line.cursorToX(inBlock);
                    const double right = line.cursorToX(inBlock + 1);
                    // Measured between the character's two edges, so 0.3 falls before its middle
                    // and 0.8 after it whatever its width.
                    x = left + (right - left) * fraction;
                }
                // Line coordinates are relative to the block, so the block's origin is added; the
                // line's centre keeps the point clear of its neighbours.
                const QPointF inDocument(blockRect.left() + x, blockRect.top() + line.rect().center().y());
                // The short texts are not scrolled, so a document position can be used directly as
                // a viewport position.
                return m_edit->viewport()->mapTo(&m_window, inDocument.toPoint());
            }
        }
        return {};
    }

    QWidget m_window;
    // Owned by m_window as its child, so it is not deleted here.
    QTextEdit *m_edit = nullptr;
};

TEST_P(KTTextHitTesting, FindsWhereAnInsertionBelongs)
{
    const HitCase &c = GetParam();
    const QPoint point = windowPoint(c.line, c.character, c.fraction);
    EXPECT_EQ(ktGlyphIndexForWindowMousePosition(m_edit, point), c.expected);
    // An insertion covers no characters: the same index, with length 0.
    EXPECT_EQ(ktCharacterRangeForInsertionAtWindowMousePosition(m_edit, point), (KTTextRange {c.expected, 0}));
}

// Past a character's middle the insertion goes after it: character 1 at 0.8 gives 2. To the right
// of "ab" in "ab\ncd" the answer is 2, before the break, and not 3, which already belongs to the
// next line. "abc\n" has an empty second line, whose only position is 4.
const HitCase hitCases[] = {
    {"BeforeTheMiddleOfACharacter", u"abc"_s, 0, 1, 0.3, 1},
    {"PastTheMiddleOfACharacter", u"abc"_s, 0, 1, 0.8, 2},
    {"PastTheMiddleOfTheLastCharacter", u"abc"_s, 0, 2, 0.8, 3},
    {"FarRightOfTheOnlyLine", u"abc"_s, 0, -1, 0, 3},
    {"RightOfALineBeforeABreak", u"ab\ncd"_s, 0, -1, 0, 2},
    {"OnTheLineOfAFinalBreak", u"abc\n"_s, 0, -1, 0, 3},
    {"OnTheEmptyLineAfterAFinalBreak", u"abc\n"_s, 1, -1, 0, 4},
    {"SecondLine", u"ab\ncd"_s, 1, 3, 0.9, 4},
};

INSTANTIATE_TEST_SUITE_P(Points, KTTextHitTesting, ::testing::ValuesIn(hitCases), [](const auto &info) { return std::string(info.param.name); });

TEST(KTTextViewConveniences, EndOfStringAndAttachments)
{
    QTextEdit edit;
    edit.setPlainText(u"ab"_s);
    // Index 1 is the last character of "ab", so the end means the last character and not the
    // position after it.
    EXPECT_TRUE(ktCharacterIndexIsEndOfString(&edit, 1));
    EXPECT_FALSE(ktCharacterIndexIsEndOfString(&edit, 0));
    QTextCursor cursor(edit.document());
    cursor.setPosition(1);
    QTextImageFormat image;
    image.setName(u"badge.png"_s);
    // An image takes up one character, so the text is now a, image, b, with the image at index 1.
    cursor.insertImage(image);
    const auto found = ktTextAttachmentAtCharacterIndex(&edit, 1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name(), u"badge.png"_s);
    EXPECT_FALSE(ktTextAttachmentAtCharacterIndex(&edit, 0).has_value());
    // The range starts at 2 and has length 1, so it covers only the b.
    EXPECT_FALSE(ktTextAttachmentAtCharacterIndex(&edit, 1, KTTextRange {2, 1}).has_value()) << "outside the range";
    EXPECT_FALSE(ktTextAttachmentAtCharacterIndex(&edit, 10).has_value());
}

TEST(KTGradientConveniences, StopsAndOpacity)
{
    QLinearGradient fading;
    fading.setColorAt(0, QColor(255, 255, 255));
    // One stop with an alpha below 255 is enough to make the whole gradient count as not opaque.
    fading.setColorAt(1, QColor(0, 0, 0, 128));
    EXPECT_FALSE(ktIsOpaque(fading));
    QLinearGradient solid;
    solid.setColorAt(0, Qt::white);
    solid.setColorAt(1, Qt::black);
    EXPECT_TRUE(ktIsOpaque(solid));
    EXPECT_EQ(ktColorStopColorAtIndex(solid, 1), platform::Color::black());
    // Two stops leave 0 and 1 as the valid indexes; 2 and -1 must both give nothing.
    EXPECT_FALSE(ktColorStopColorAtIndex(solid, 2).has_value());
    EXPECT_FALSE(ktColorStopColorAtIndex(solid, -1).has_value());
    EXPECT_TRUE(ktHasColorStops(solid));

    // Without stops there is no gradient: no stop colours (the toolkit would answer black and white).
    QLinearGradient none;
    EXPECT_FALSE(ktHasColorStops(none));
    EXPECT_FALSE(ktColorStopColorAtIndex(none, 0).has_value());
    EXPECT_FALSE(ktColorStopColorAtIndex(none, 1).has_value());
    QLinearGradient emptied;
    // An explicitly empty list has to read the same as stops that were never set.
    emptied.setStops(QGradientStops {});
    EXPECT_FALSE(ktHasColorStops(emptied));
    QLinearGradient blackToWhite;
    // These are the very stops the toolkit reports for an empty gradient, so comparing with that
    // answer would not be enough to detect "no stops".
    blackToWhite.setStops(QGradientStops {{0, Qt::black}, {1, Qt::white}});
    EXPECT_TRUE(ktHasColorStops(blackToWhite)) << "given stops count, whatever their colours";
}

} // namespace
