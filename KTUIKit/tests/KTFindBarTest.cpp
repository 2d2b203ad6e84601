// The find bar over a plain-text editor: the find pasteboard's text in its search field, writing it back, the
// finder's actions sent by tagged controls (next, previous, wrapping, replacing, hiding), senders that are not
// controls, a finder gone, and the search field's Escape, Return and Tab.

#include <KTUIKit/Controllers/KTFindBarViewController.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Services/Pasteboard.h>

#include <tests/support/ActiveWindow.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using platform::TextFinder;

namespace
{

// The find pasteboard is shared by everything in the process, so what one test leaves there is
// seen by the next until it is set again.
void setFindText(const QString &text)
{
    platform::Pasteboard find = platform::Pasteboard::find();
    find.declareTypes({platform::Pasteboard::StringType});
    find.setString(platform::Pasteboard::StringType, text);
}

// Gives an empty string when the pasteboard holds no text, so callers cannot tell that from empty
// text.
QString findText()
{
    return platform::Pasteboard::find().string(platform::Pasteboard::StringType).value_or(QString());
}

// Wires a window, an editor, a finder and the bar together. The buttons act through the finder,
// which changes the editor through the client, so tests check the outcome in the editor's text or
// selection.
class FindBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the bar's view loads, because the search field takes its first text
        // from the pasteboard.
        setFindText(u"abc"_s);
        // Three matches of length 3, at 0, 4 and 8; the middle one differs in case.
        editor = new QPlainTextEdit(u"abc Abc abc"_s);
        container.setContentView(editor);
        container.resize(600, 300);
        client = std::make_unique<platform::PlainTextEditFinderClient>(editor);
        finder = std::make_unique<TextFinder>();
        // The bar gets plain pointers; the fixture keeps the finder and client.
        bar.setTextFinder(finder.get(), client.get(), &container);
        // Keyboard focus, which the Escape, Return and Tab tests need, works only in an active
        // window.
        ASSERT_TRUE(vantrel::test::makeWindowActive(&container));
        finder->performAction(TextFinder::ShowFindInterface);
        // Starts each test on the first match, so the next one is at 4.
        selectRange({0, 3});
    }
    void selectRange(platform::TextRange range) { client->selectRange(range); }
    platform::TextRange selection() const { return client->selectedRange(); }
    // Finds a button by the finder action it carries as its tag, or gives null when the bar has
    // none.
    platform::Button *buttonTagged(int tag)
    {
        for (auto *button : bar.view()->findChildren<platform::Button *>())
            if (button->tag() == tag)
                return button;
        return nullptr;
    }

    // Members are destroyed from last to first, so the bar goes before the finder, client and
    // container it points to.
    platform::FindBarContainerView container;
    QPlainTextEdit *editor = nullptr;
    std::unique_ptr<platform::PlainTextEditFinderClient> client;
    std::unique_ptr<TextFinder> finder;
    KTFindBarViewController bar;
};

TEST_F(FindBarTest, TheSearchFieldShowsAndWritesTheFindText)
{
    EXPECT_EQ(bar.findSearchField()->text(), u"abc"_s);
    EXPECT_TRUE(container.isFindBarVisible());
    EXPECT_EQ(container.findBarView(), bar.view());
    // The capital and the trailing space must reach the pasteboard unchanged.
    bar.findSearchField()->setText(u"Abc "_s);
    bar.performFind(nullptr);
    EXPECT_EQ(findText(), u"Abc "_s);

    setFindText(QString());
    KTFindBarViewController empty;
    EXPECT_EQ(empty.findSearchField(), nullptr) << "nothing before the view loads";
    empty.loadViewIfNeeded();
    EXPECT_EQ(empty.findSearchField()->text(), QString());
}

TEST_F(FindBarTest, NextAndPreviousWrapAroundBothEnds)
{
    // Segment 0 is previous and segment 1 is next.
    QToolButton *previous = bar.previousNextControl()->segment(0);
    QToolButton *next = bar.previousNextControl()->segment(1);
    next->click();
    EXPECT_EQ(selection(), (platform::TextRange {4, 3})) << "the next match, whatever its case";
    EXPECT_EQ(bar.previousNextControl()->selectedSegment(), -1) << "momentary";
    next->click();
    EXPECT_EQ(selection(), (platform::TextRange {8, 3}));
    next->click();
    EXPECT_EQ(selection(), (platform::TextRange {0, 3})) << "wrapped to the start";
    previous->click();
    EXPECT_EQ(selection(), (platform::TextRange {8, 3})) << "wrapped to the end";
    previous->click();
    EXPECT_EQ(selection(), (platform::TextRange {4, 3}));
}

TEST_F(FindBarTest, ReplaceAndReplaceAll)
{
    bar.replaceTextField()->setText(u"xy"_s);
    // Replace acts on the selected match only, here the middle one. Replace All then changes the
    // remaining two, at 0 and 7.
    selectRange({4, 3});
    buttonTagged(TextFinder::Replace)->click();
    EXPECT_EQ(editor->toPlainText(), u"abc xy abc"_s);
    buttonTagged(TextFinder::ReplaceAll)->click();
    EXPECT_EQ(editor->toPlainText(), u"xy xy xy"_s);
}

TEST_F(FindBarTest, DoneAndEscapeHideTheBar)
{
    buttonTagged(TextFinder::HideFindInterface)->click();
    EXPECT_FALSE(container.isFindBarVisible());
    // Shows the bar again so that Escape is tried on a visible one.
    finder->performAction(TextFinder::ShowFindInterface);
    ASSERT_TRUE(container.isFindBarVisible());

    bar.findSearchField()->setFocus();
    int reachedContainer = 0;
    // Counts key presses that reach the bar's view. Qt hands a key event the focused widget
    // ignores to its parent, so a count of 0 means the search field consumed Escape. The filter
    // returns false and so only watches.
    class KeyCounter : public QObject
    {
    public:
        explicit KeyCounter(int &count)
            : m_count(count)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++m_count;
            return false;
        }

    private:
        int &m_count;
    } counter(reachedContainer);
    bar.view()->installEventFilter(&counter);
    QTest::keyClick(bar.findSearchField(), Qt::Key_Escape);
    EXPECT_FALSE(container.isFindBarVisible());
    EXPECT_EQ(reachedContainer, 0) << "Escape is not passed on";
    EXPECT_EQ(bar.findSearchField()->text(), u"abc"_s) << "nor clears the field";
}

TEST_F(FindBarTest, ReturnFindsTheNextMatchAndTabMovesOn)
{
    bar.findSearchField()->setFocus();
    // Return must both write "ABC" to the pasteboard and search with it. The search starts after
    // the selection at 0 and ignores case, so it stops at "Abc", at 4.
    bar.findSearchField()->setText(u"ABC"_s);
    QTest::keyClick(bar.findSearchField(), Qt::Key_Return);
    EXPECT_EQ(findText(), u"ABC"_s);
    EXPECT_EQ(selection(), (platform::TextRange {4, 3}));
    QTest::keyClick(bar.findSearchField(), Qt::Key_Tab);
    EXPECT_FALSE(bar.findSearchField()->hasFocus());
}

TEST_F(FindBarTest, SendersOtherThanControlsAndAGoneFinderDoNothing)
{
    // A plain QObject carries no tag, so there is no action to perform.
    QObject plain;
    bar.internalPerformTextFinderAction(&plain);
    EXPECT_EQ(selection(), (platform::TextRange {0, 3}));
    QAction item;
    platform::setItemTag(&item, TextFinder::NextMatch);
    bar.internalPerformTextFinderAction(&item);
    EXPECT_EQ(selection(), (platform::TextRange {4, 3})) << "a tagged item";
    EXPECT_FALSE(finder->validateAction(TextFinder::SelectAll));
    EXPECT_FALSE(finder->validateAction(TextFinder::SelectAllInSelection));
    // Comes last because the steps above need the finder. The Replace All button still exists and
    // is passed as sender, yet the text must stay as it was.
    finder.reset();
    bar.internalPerformTextFinderAction(buttonTagged(TextFinder::ReplaceAll));
    EXPECT_EQ(editor->toPlainText(), u"abc Abc abc"_s);
}

} // namespace
