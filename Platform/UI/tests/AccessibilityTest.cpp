// Accessibility elements of a custom-drawn view, seen through QAccessible as a screen reader sees them.

#include <Platform/UI/Accessibility/AccessibilityContainer.h>
#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>
#include <Platform/UI/Accessibility/AccessibilityElement.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QWidget>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// A grid-like view: two words across, each with its squares; one square selected and focused.
class GridView : public QWidget, public AccessibilityContainer
{
public:
    // Builds the fixed tree the tests count on: the label, then two rows of two 40x40 cells.
    // Changing an index, size or value here changes the expected numbers below.
    GridView()
    {
        resize(200, 100);
        move(300, 200);
        new QLabel(u"Title"_s, this); // a real child widget comes first
        for (int w = 0; w < 2; ++w) {
            auto word = AccessibilityElement::create();
            word->setRole(QAccessible::Row);
            word->setLabel(u"%1 Across"_s.arg(w + 1));
            word->setFrameInParentSpace(QRectF(0, w * 40, 80, 40));
            // Only the words are given the view; their squares have to find it through the word
            // that holds them.
            word->setParentView(this);
            QList<std::shared_ptr<AccessibilityElement>> squares;
            for (int s = 0; s < 2; ++s) {
                auto square = AccessibilityElement::create();
                square->setRole(QAccessible::Cell);
                square->setLabel(u"Square %1"_s.arg(s + 1));
                // The second square has an invalid value on purpose, to check that it reads as
                // empty text.
                square->setValue(s == 0 ? QVariant(u"A"_s) : QVariant());
                // Nested frames use the view's coordinates, not the word's: the second word's
                // squares start at y = 40, just as the word does.
                square->setFrameInParentSpace(QRectF(s * 40, w * 40, 40, 40));
                squares.append(square);
            }
            word->setChildren(squares);
            words.append(word);
        }
        // Only the first word gets a selection; the second serves as the contrast in the selection
        // test.
        words.at(0)->setSelectedChildren({words.at(0)->children().at(1)});
        words.at(0)->children().at(1)->setFocused(true);
    }

    QList<std::shared_ptr<AccessibilityElement>> accessibilityElements() const override { return words; }

    QList<std::shared_ptr<AccessibilityElement>> words;
};

class AccessibilityTree : public ::testing::Test
{
protected:
    // Showing creates the native window, which the window handle and screen rectangle checks need.
    void SetUp() override { view.show(); }
    GridView view;
};

TEST_F(AccessibilityTree, TheViewListsItsWidgetsThenItsElements)
{
    QAccessibleInterface *viewInterface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(viewInterface, nullptr);
    // One label and two words; the squares belong to their words and must not be counted here.
    ASSERT_EQ(viewInterface->childCount(), 3);
    EXPECT_EQ(viewInterface->child(0)->role(), QAccessible::StaticText);
    QAccessibleInterface *word = viewInterface->child(1);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->role(), QAccessible::Row);
    EXPECT_EQ(word->text(QAccessible::Name), u"1 Across"_s);
    EXPECT_EQ(word->parent(), viewInterface);
    EXPECT_EQ(viewInterface->indexOfChild(word), 1);
    EXPECT_EQ(viewInterface->indexOfChild(viewInterface->child(2)), 2);
}

TEST_F(AccessibilityTree, ElementsAnswerRolesNamesValuesAndScreenRectangles)
{
    // Index 2 is the second word, as the label takes index 0. Its offset of 40 would expose a
    // frame that was added twice or left out.
    QAccessibleInterface *word = QAccessible::queryAccessibleInterface(&view)->child(2);
    ASSERT_EQ(word->childCount(), 2);
    QAccessibleInterface *square = word->child(0);
    EXPECT_EQ(square->role(), QAccessible::Cell);
    EXPECT_EQ(square->text(QAccessible::Name), u"Square 1"_s);
    EXPECT_EQ(square->text(QAccessible::Value), u"A"_s);
    EXPECT_EQ(word->child(1)->text(QAccessible::Value), QString());
    EXPECT_EQ(square->parent(), word);
    EXPECT_EQ(word->indexOfChild(word->child(1)), 1);
    // Frames are given in the view's coordinates (through nested elements too) and reported on the screen.
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(word->rect(), QRect(origin + QPoint(0, 40), QSize(80, 40)));
    EXPECT_EQ(square->rect(), QRect(origin + QPoint(0, 40), QSize(40, 40)));
    // The point lies at (50, 50) in the view: x within 40 to 80 and y within 40 to 80, which is
    // the second square of the second word.
    EXPECT_EQ(word->childAt(origin.x() + 50, origin.y() + 50), word->child(1));
    EXPECT_EQ(square->window(), view.windowHandle());
}

TEST_F(AccessibilityTree, SelectionAndFocusAreStatesOfTheChildren)
{
    QAccessibleInterface *word = QAccessible::queryAccessibleInterface(&view)->child(1);
    const QAccessible::State first = word->child(0)->state();
    const QAccessible::State second = word->child(1)->state();
    EXPECT_FALSE(first.selected);
    // A square that is not selected still counts as selectable, because its word has a selected
    // child.
    EXPECT_TRUE(first.selectable);
    EXPECT_TRUE(second.selected);
    EXPECT_TRUE(second.focused);
    EXPECT_EQ(word->focusChild(), word->child(1));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&view)->child(2)->child(0)->state().selectable) << "that word has no selection";
}

TEST_F(AccessibilityTree, CustomActionsRunThroughTheActionInterface)
{
    int runs = 0;
    auto check = AccessibilityCustomAction::create(u"Check Square"_s, [&runs] {
        ++runs;
        return true;
    });
    auto square = view.words.at(0)->children().at(0);
    square->setCustomActions({check});
    QAccessibleInterface *interface = square->accessibleInterface();
    QAccessibleActionInterface *actions = interface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList {u"Check Square"_s});
    actions->doAction(u"Check Square"_s);
    // No action has this name, so the call must be ignored; the count of 1 below proves that only
    // the first call ran the handler.
    actions->doAction(u"Reveal Square"_s);
    EXPECT_EQ(runs, 1);
    // perform() runs the handler directly and hands back its result. It comes after the count is
    // checked, since it raises runs once more.
    EXPECT_TRUE(check->perform());
    EXPECT_FALSE(AccessibilityCustomAction(u"No Handler"_s).perform());
}

TEST_F(AccessibilityTree, AnElementsInterfaceGoesWithIt)
{
    auto loose = AccessibilityElement::create();
    loose->setLabel(u"Loose"_s);
    QAccessibleInterface *interface = loose->accessibleInterface();
    ASSERT_NE(interface, nullptr);
    // A second request must give the same interface, not a new one.
    EXPECT_EQ(loose->accessibleInterface(), interface);
    // The id is taken while the element lives, because the interface pointer may not be used once
    // the element is gone.
    const QAccessible::Id id = QAccessible::uniqueId(interface);
    EXPECT_EQ(interface->rect(), QRect()) << "no view: no screen position";
    // Drops the only owner, so the element is destroyed and its id must no longer lead to an
    // interface.
    loose.reset();
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);

    // No shared pointer owns this element, so there is nothing an interface could use to follow
    // its lifetime.
    AccessibilityElement onStack;
    EXPECT_EQ(onStack.accessibleInterface(), nullptr) << "only shared elements can be offered";
}

// An element standing for a text field is read by its text; other elements offer no text.
TEST_F(AccessibilityTree, AnElementWithContentTextOffersItThroughTheTextInterface)
{
    // Overriding contentText() is all it takes for an element to offer the text interface.
    class Field : public AccessibilityElement
    {
    public:
        std::optional<QString> contentText() const override { return u"AB, circled"_s; }
    };
    const auto field = std::make_shared<Field>();
    QAccessibleTextInterface *text = field->accessibleInterface()->textInterface();
    ASSERT_NE(text, nullptr);
    // "AB, circled" has 11 characters: four up to and including the space, then seven.
    EXPECT_EQ(text->characterCount(), 11);
    // An end of -1 means up to the end of the text. Otherwise the end is exclusive, so (1, 2)
    // gives one character, and an end of 99 is cut to 11, leaving positions 8 to 10, "led".
    EXPECT_EQ(text->text(0, -1), u"AB, circled"_s);
    EXPECT_EQ(text->text(1, 2), u"B"_s);
    EXPECT_EQ(text->text(8, 99), u"led"_s);
    EXPECT_EQ(text->selectionCount(), 0);
    // An ordinary element must offer no text interface, even though it has a label.
    EXPECT_EQ(view.words.at(0)->accessibleInterface()->textInterface(), nullptr);
}

TEST_F(AccessibilityTree, AnExplicitScreenFrameWins)
{
    auto element = view.words.at(1);
    element->setScreenFrame(QRectF(1, 2, 3, 4));
    EXPECT_EQ(element->accessibleInterface()->rect(), QRect(1, 2, 3, 4));
    // Clearing the explicit frame brings back the one worked out from the view. Only its size is
    // compared, so the test does not depend on where the window was placed.
    element->setScreenFrame(std::nullopt);
    EXPECT_EQ(element->accessibleInterface()->rect().size(), QSize(80, 40));
}

} // namespace
