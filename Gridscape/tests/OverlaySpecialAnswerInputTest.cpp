// The multi-letter entry on the kit's overlay input, driven through the grid view: the field lies on the square,
// upper-cases what is typed, keeps the grid's baseline, survives a suspension, and commits on Return.

#include "PuzzleViewTestSupport.h"

#include <Gridscape/View/OverlaySpecialAnswerInput.h>

#include <KTUIKit/Overlay/KTOverlayInputTextField.h>
#include <KTUIKit/Overlay/KTOverlayInputViewController.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace gridtest;

namespace
{

const QStringList FiveByFive {u"ABCDE"_s, u"F#GHI"_s, u"JKLMN"_s, u"OPQ#R"_s, u"STUVW"_s};

TEST(OverlaySpecialAnswerInputTest, TypesUpperCaseOverTheSquareAndCommitsOnReturn)
{
    resetGridPreferences();
    QWidget window;
    auto *view = new PuzzleView(&window);
    view->setGeometry(0, 0, 126, 126);
    auto puzzle = puzzleFromRows(FiveByFive);
    view->setPuzzle(puzzle);
    window.resize(200, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto input = std::make_unique<OverlaySpecialAnswerInput>();
    OverlaySpecialAnswerInput *overlay = input.get();
    view->setSpecialAnswerInput(std::move(input));
    view->setSelectedSquare(GridPosition {2, 2});
    view->beginSpecialAnswerEntry();
    ASSERT_TRUE(overlay->isBeingPresented());

    KTOverlayInputTextField *field = overlay->controller().textField();
    QLineEdit *editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    // The grid's baseline (measured up from the frame's bottom) arrives measured down from its top.
    const QRectF frame = overlay->presentationFrame();
    ASSERT_TRUE(overlay->controller().textBaselineOffset().has_value());
    EXPECT_DOUBLE_EQ(*overlay->controller().textBaselineOffset(), frame.height() - overlay->textBaselineOffset());
    // The field lies over the square.
    const QRect square = view->displayRect(GridPosition {2, 2}).toAlignedRect();
    const QRect fieldRect(field->mapTo(&window, QPoint(0, 0)), field->size());
    EXPECT_TRUE(QRect(view->mapTo(&window, square.topLeft()), square.size()).adjusted(-1, -1, 1, 1).contains(fieldRect));

    editor->selectAll();
    QTest::keyClicks(editor, u"ab"_s);
    EXPECT_EQ(editor->text(), u"AB"_s);

    // A suspension (a sheet over the window) hides the field without ending the entry.
    overlay->setSuspended(true);
    EXPECT_TRUE(view->isPresentingSpecialAnswerInputView());
    overlay->setSuspended(false);
    editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, u"c"_s);

    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(view->isPresentingSpecialAnswerInputView());
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {2, 2}), u"ABC"_s);
}

} // namespace
