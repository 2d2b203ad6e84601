// The restore-default and confirm buttons, the colour picker with its colour well and the shared colour panel,
// and views lined up with a button's title.

#include <KTUIKit/Controllers/KTColorPicker.h>
#include <KTUIKit/Controllers/KTColorPickerColorWell.h>
#include <KTUIKit/Extensions/KTButtonTitleAlignment.h>
#include <KTUIKit/Views/KTHotKeyConfirmButton.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>

#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Responders/ActionHandlers.h>

#include <TimedClicks.h>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

using namespace Qt::StringLiterals;
using platform::Appearance;
using platform::Color;

namespace
{

// Acts as the target of an action and keeps each sender in order. It registers a handler for the
// one action name it is given; the list's length then tells how often the action was sent, and its
// items tell by whom. The button and colour picker tests use it to show that a user's change sends
// exactly one action while changes made in code send none.
class Receiver : public QObject, public platform::ActionHandlers
{
public:
    explicit Receiver(const QString &action)
    {
        setActionHandler(action, [this](QObject *sender) { senders.append(sender); });
    }
    QList<QObject *> senders;
};

// --- Restore-default and confirm buttons ---------------------------------------------------------------

TEST(KTRestoreDefaultButton, ToolTipsImagesAndAccessibleNames)
{
    KTRestoreDefaultButton plain;
    EXPECT_EQ(plain.toolTip(), u"Restore default value"_s);
    EXPECT_TRUE(plain.text().isEmpty());
    EXPECT_EQ(plain.size(), QSize(14, 14));
    EXPECT_EQ(plain.iconSize(), QSize(14, 14)) << "the image takes the button's size";
    EXPECT_FALSE(plain.icon().isNull());
    KTRestoreDefaultButton large(nullptr, QSize(20, 20), u"Use the standard font"_s);
    EXPECT_EQ(large.toolTip(), u"Use the standard font"_s) << "a given tool tip is kept";
    EXPECT_EQ(large.iconSize(), QSize(20, 20));
    KTHotKeyConfirmButton confirm;
    EXPECT_EQ(confirm.toolTip(), u"Keep this keyboard shortcut"_s);
    EXPECT_EQ(confirm.accessibleName(), u"Keep this keyboard shortcut"_s);
    // Icons have no equality of their own, so both are drawn at the same size and compared as
    // images.
    EXPECT_NE(confirm.icon().pixmap(QSize(14, 14)).toImage(), plain.icon().pixmap(QSize(14, 14)).toImage());
}

TEST(KTRestoreDefaultButton, ADoubleClickActsOnceAndShowingItLeavesTheWindowAsItWas)
{
    Receiver receiver(u"restore:"_s);
    QWidget window;
    window.setGeometry(100, 100, 200, 80);
    auto *button = new KTRestoreDefaultButton(&window);
    button->move(10, 10);
    button->setAction(u"restore:"_s);
    button->setTarget(&receiver);
    // Hidden before the window first appears, so that showing it later is a change to a window
    // already on screen. The frame is compared around that step.
    button->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect frame = window.geometry();
    button->show();
    EXPECT_EQ(window.geometry(), frame);
    vantrel::test::clickTimes(button, QPoint(7, 7), 2, 1000);
    EXPECT_EQ(receiver.senders.size(), 1) << "the second click of a double click sends nothing";
    // A separate single click counts again, so the total goes from 1 to 2: the button drops only
    // the repeat within a double click, not every later click.
    vantrel::test::clickTimes(button, QPoint(7, 7), 1, 5000);
    EXPECT_EQ(receiver.senders.size(), 2);
    EXPECT_EQ(receiver.senders.value(0), button);
}

// --- Colour picker -------------------------------------------------------------------------------------

class ColorPicker : public ::testing::Test
{
protected:
    // The receiver is declared before the picker, so it exists when it becomes the target here and
    // is destroyed after the picker.
    ColorPicker()
    {
        picker.setTarget(&receiver);
        picker.setAction(u"colorChanged:"_s);
        picker.resize(80, 24);
    }
    // The colour panel is shared by all wells, so a test that ended with an active picker would
    // leave the panel open and connected for the next one.
    ~ColorPicker() override { picker.deactivate(); }

    // Asks for isHidden() because most of these tests never show the picker, and isVisible() is
    // false for any child of a window that is not shown.
    bool restoreShown() const { return picker.restoreDefaultButton() && !picker.restoreDefaultButton()->isHidden(); }

    Receiver receiver {u"colorChanged:"_s};
    KTColorPicker picker;
};

TEST_F(ColorPicker, StartsWhiteWithAClearWellAndNoRestoreButton)
{
    ASSERT_NE(picker.colorWell(), nullptr);
    ASSERT_NE(picker.restoreDefaultButton(), nullptr);
    EXPECT_EQ(picker.color(), Color::white());
    // Before a colour is set the two differ: the picker reports white while its well holds clear.
    // Setting a colour brings them together, as the restore button cases check.
    EXPECT_EQ(picker.colorWell()->color(), Color::clear());
    EXPECT_FALSE(restoreShown());
    EXPECT_EQ(picker.containerView()->parentWidget(), &picker);
}

struct RestoreButtonCase
{
    const char *name;
    Color color;
    std::optional<Color> defaultColor;
    bool shown;
};

class ColorPickerRestoreButton : public ColorPicker, public ::testing::WithParamInterface<RestoreButtonCase>
{
};

// The button needs both a default and a difference from it, so a missing default keeps it hidden.
// Making the current colour the default must then hide it in each case, including those where it
// was showing.
TEST_P(ColorPickerRestoreButton, ShowsOnlyWhileTheColourDiffersFromTheDefault)
{
    const RestoreButtonCase &c = GetParam();
    picker.setColor(c.color);
    picker.setDefaultColor(c.defaultColor);
    EXPECT_EQ(restoreShown(), c.shown);
    EXPECT_EQ(picker.colorWell()->color(), c.color);
    picker.setDefaultColor(c.color);
    EXPECT_FALSE(restoreShown());
    EXPECT_TRUE(receiver.senders.isEmpty()) << "changes made in code send nothing";
}

const Color Red = Color::fromSRGB(1, 0, 0);
const Color Blue = Color::fromSRGB(0, 0, 1);
// White in the light appearance and black in the dark one. Against a plain white default it still
// counts as different: the colours themselves are compared, not what they look like at the moment.
const Color WhiteOrBlack = Color::dynamic(Color::white(), Color::black());

INSTANTIATE_TEST_SUITE_P(KTColorPicker, ColorPickerRestoreButton,
    ::testing::Values(RestoreButtonCase {"NoDefault", Red, std::nullopt, false}, RestoreButtonCase {"SameAsDefault", Red, Red, false},
        RestoreButtonCase {"DiffersFromDefault", Red, Blue, true}, RestoreButtonCase {"DynamicAgainstItsLightMember", WhiteOrBlack, Color::white(), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ColorPicker, TheColourPanelChangesTheColourAndSendsTheActionOncePerChange)
{
    picker.setColor(Red);
    picker.setDefaultColor(Red);
    picker.activate(true);
    ASSERT_TRUE(picker.isActive());
    QColorDialog *panel = platform::ColorWell::sharedColorPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentColor(), QColor(Qt::red)) << "the panel opens on the well's colour";
    EXPECT_TRUE(receiver.senders.isEmpty()) << "activating sends nothing";
    // Setting the panel's colour in code takes the same path as a user's choice: from the panel to
    // the active well, on to the picker, and from there to the receiver as one action.
    panel->setCurrentColor(QColor(Qt::blue));
    // Compares components only, since the colour has come back through a QColor.
    EXPECT_EQ(picker.color().rgba(), Blue.rgba());
    EXPECT_EQ(receiver.senders, (QList<QObject *> {&picker}));
    EXPECT_TRUE(restoreShown());
    // Hands the well's unchanged colour to the picker once more. The picker compares before it
    // sends, so the count stays at 1.
    picker.takeColor(picker.colorWell());
    EXPECT_EQ(receiver.senders.size(), 1) << "the same colour again is no change";
    picker.deactivate();
    EXPECT_FALSE(picker.isActive());
    EXPECT_FALSE(panel->isVisible()) << "deactivating closes the shared panel";
    // The shared panel can still change after it is closed; the picker must stay blue because its
    // well no longer listens.
    panel->setCurrentColor(QColor(Qt::green));
    EXPECT_EQ(picker.color().rgba(), Blue.rgba()) << "an inactive well takes nothing from the panel";
}

TEST_F(ColorPicker, RestoringTheDefaultGoesThroughTheWellAndSendsOnlyOnAChange)
{
    picker.setColor(Red);
    picker.setDefaultColor(Blue);
    // Makes an empty event the current one until the test ends, so that no mouse event from
    // elsewhere has a bearing on the click made in code.
    platform::ScopedCurrentEvent noEvent {platform::Event {}};
    picker.restoreDefaultButton()->click();
    EXPECT_EQ(picker.color(), Blue);
    EXPECT_EQ(receiver.senders.size(), 1);
    EXPECT_FALSE(restoreShown());
    // Calls the restore directly, with the colour already blue: no change, so no second action.
    picker.restoreDefaultColor(nullptr);
    EXPECT_EQ(receiver.senders.size(), 1) << "already the default";
    picker.setDefaultColor(std::nullopt);
    // With no default there is nothing to restore, and the colour stays as it is instead of
    // falling back to white or clear.
    picker.restoreDefaultColor(nullptr);
    EXPECT_EQ(picker.color(), Blue);
}

TEST_F(ColorPicker, TheWellKeepsAnAppearanceDependentColourThroughActivationAndShowsItResolved)
{
    picker.setColor(WhiteOrBlack);
    picker.activate(true);
    // A panel holds one plain colour. If the well accepted what the panel reports while opening,
    // the pair would be replaced by a single fixed colour and would stop following the appearance.
    EXPECT_EQ(picker.colorWell()->color(), WhiteOrBlack) << "the panel's assignment while opening is ignored";
    picker.deactivate();
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    KTColorPickerColorWell *well = picker.colorWell();
    // Draws the well anew on each call, so each check sees the appearance set just before it.
    const auto middle = [&] { return well->grab().toImage().pixelColor(well->rect().center()); };
    picker.setEffectiveColorAppearance(Appearance(Appearance::Name::Dark));
    EXPECT_EQ(middle(), QColor(Qt::black));
    picker.setEffectiveColorAppearance(Appearance(Appearance::Name::Light));
    EXPECT_EQ(middle(), QColor(Qt::white));
    // Drawing resolves the pair only for display; the stored colour must remain the pair after
    // both appearances.
    EXPECT_EQ(well->color(), WhiteOrBlack);
    EXPECT_EQ(picker.effectiveColorAppearance(), Appearance(Appearance::Name::Light));
}

TEST(KTColorPickerColorWell, OneWellIsActiveAtATimeAndClosingThePanelDeactivatesIt)
{
    KTColorPickerColorWell first;
    KTColorPickerColorWell second;
    first.resize(40, 20);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    QTest::mouseClick(&first, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(first.isActive());
    // Activating the second well must release the first, because both would otherwise take their
    // colour from the one shared panel.
    second.activate(true);
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(second.isActive());
    // Rejecting the dialog is what closing it by hand or pressing Escape does, so the active well
    // has to notice that too.
    platform::ColorWell::sharedColorPanel()->reject();
    EXPECT_FALSE(second.isActive());
}

// --- Button title alignment ----------------------------------------------------------------------------

// What the style puts before a check box's or radio button's title: its indicator and the label spacing.
// (Qt's styles place the title one pixel either way of that sum.)
double styleTitleOffset(const QAbstractButton *button)
{
    // Works the offset out from the style's metrics alone, independently of the measuring code
    // under test. Because of the one-pixel difference between styles, callers compare with a
    // tolerance of 1.
    const QStyle *style = button->style();
    if (qobject_cast<const QRadioButton *>(button))
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
            + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
}

struct AlignmentCase
{
    const char *name;
    bool radio;
    bool buttonFirst;
    Qt::LayoutDirection direction;
};

class TitleAlignment : public ::testing::TestWithParam<AlignmentCase>
{
};

// With a title 20 from the button's leading edge, a label placed after the button needs label =
// button + 20. Written with the button first, the same alignment is button = label - 20, hence the
// negative constant. Leading edges follow the layout direction, so right to left uses the same
// signs.
TEST_P(TitleAlignment, TheConstantIsTheTitleOffsetWithTheSignOfTheOrder)
{
    const AlignmentCase &c = GetParam();
    QWidget window;
    window.setLayoutDirection(c.direction);
    // The cast gives both branches of the conditional a common type, which the two button classes
    // do not have by themselves.
    QAbstractButton *button = c.radio ? static_cast<QAbstractButton *>(new QRadioButton(u"Choose"_s, &window)) : new QCheckBox(u"Choose"_s, &window);
    // Gives the button its natural size before anything is measured on it.
    button->adjustSize();
    auto *label = new QLabel(u"Explanation"_s, &window);
    auto constraint = c.buttonFirst ? platform::LayoutConstraint::create(
                          button, platform::LayoutAttribute::Leading, platform::LayoutRelation::Equal, label, platform::LayoutAttribute::Leading)
                                    : platform::LayoutConstraint::create(
                                        label, platform::LayoutAttribute::Leading, platform::LayoutRelation::Equal, button, platform::LayoutAttribute::Leading);
    KTButtonTitleAlignment alignment(constraint);
    const double offset = styleTitleOffset(button);
    // A zero offset would make the positive and negative constants equal, and the sign check below
    // would prove nothing.
    ASSERT_GT(offset, 0);
    const std::optional<double> measured = titleLeadingOffset(button);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(*measured, offset, 1.0);
    EXPECT_EQ(constraint->constant(), c.buttonFirst ? -*measured : *measured);
}

INSTANTIATE_TEST_SUITE_P(KTButtonTitleAlignment, TitleAlignment,
    ::testing::Values(AlignmentCase {"ViewAfterCheckBox", false, false, Qt::LeftToRight}, AlignmentCase {"CheckBoxAfterView", false, true, Qt::LeftToRight},
        AlignmentCase {"ViewAfterRadioButton", true, false, Qt::LeftToRight}, AlignmentCase {"RightToLeft", false, false, Qt::RightToLeft},
        AlignmentCase {"RightToLeftCheckBoxFirst", false, true, Qt::RightToLeft}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTButtonTitleAlignment, RightToLeftMeasuresFromTheRightEdge)
{
    QCheckBox box(u"Choose"_s);
    box.setLayoutDirection(Qt::RightToLeft);
    box.resize(200, 24);
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    // The style returns the title's rectangle in ordinary left-based coordinates, already mirrored
    // for the direction that initFrom() copied from the box.
    const QRect title = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    ASSERT_GT(title.center().x(), 0);
    EXPECT_LT(title.x(), 100) << "the title lies left of the box in right-to-left layout";
    // The leading edge is now the right one, so the offset runs from the width of 200 back to the
    // title's right end. A title from 20 to 175 would give 25.
    EXPECT_EQ(titleLeadingOffset(&box), 200.0 - (title.x() + title.width()));
}

TEST(KTButtonTitleAlignment, FollowsTheButtonUntilItIsFreedAndLeavesOtherConstraintsAlone)
{
    QWidget window;
    auto *box = new QCheckBox(u"Choose"_s, &window);
    auto *label = new QLabel(u"Explanation"_s, &window);
    window.show();
    // A hidden widget hears of its new size only when it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // This constructor makes the constraint itself and activates it, unlike the one used above,
    // which adjusts a constraint it is given.
    auto *alignment = new KTButtonTitleAlignment(label, box);
    // Held here so that the constraint can still be examined after the alignment has been deleted.
    const platform::LayoutConstraintPtr constraint = alignment->constraint();
    EXPECT_TRUE(constraint->isActive());
    const double offset = constraint->constant();
    const std::function<void()> changes[] = {[&] { box->setFont(QFont(u"DejaVu Sans"_s, 20)); }, [&] { box->resize(300, 40); }, [&] { box->move(30, 5); },
        [&] { box->setLayoutDirection(Qt::RightToLeft); }, [&] { Appearance::setAppearance(box, Appearance(Appearance::Name::Dark)); }};
    for (const auto &change : changes) {
        // Plants a value that no real offset would have. If the alignment missed the change it
        // would still be there, and since no events are processed in between, a delayed update
        // would fail as well.
        constraint->setConstant(999);
        change();
        EXPECT_NE(constraint->constant(), 999) << "each change updates the constant at once";
    }
    // The changes add up, so the last constant must match a fresh measurement of the box with its
    // new font, size and direction.
    EXPECT_EQ(constraint->constant(), titleLeadingOffset(box));
    delete alignment;
    constraint->setConstant(999);
    box->setFont(QFont(u"DejaVu Sans"_s, 9));
    EXPECT_EQ(constraint->constant(), 999) << "a freed alignment no longer touches the constraint";
    EXPECT_GT(offset, 0);

    // Ends at the label's trailing edge, so the title's offset has no place in it, even though the
    // second view is a button.
    auto trailing = platform::LayoutConstraint::create(
        label, platform::LayoutAttribute::Trailing, platform::LayoutRelation::Equal, box, platform::LayoutAttribute::Leading, 1, 7);
    // Joins two leading edges, but neither view is a button with a title.
    auto betweenViews = platform::LayoutConstraint::create(
        label, platform::LayoutAttribute::Leading, platform::LayoutRelation::Equal, &window, platform::LayoutAttribute::Leading, 1, 7);
    KTButtonTitleAlignment ignoredTrailing(trailing);
    KTButtonTitleAlignment ignoredViews(betweenViews);
    // Changes the font after both alignments exist, so the two checks cover a later update as well
    // as the construction: the constants must still be the 7 they were created with.
    box->setFont(QFont(u"DejaVu Sans"_s, 14));
    EXPECT_EQ(trailing->constant(), 7);
    EXPECT_EQ(betweenViews->constant(), 7);
}

} // namespace
