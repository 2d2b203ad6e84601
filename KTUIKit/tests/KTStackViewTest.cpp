// Stack views with their view controllers per gravity area, and the separator line's rectangle and blending.

#include <KTUIKit/Views/KTStackView.h>

#include <Platform/UI/Controllers/ViewController.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

using Gravity = platform::StackView::Gravity;

// The owner deletes the controllers at the end of the test. The minimum size gives every view a
// height of at least 20, so the positions checked later are not those of collapsed views.
platform::ViewController *controllerWithView(QObject *owner)
{
    auto *controller = new platform::ViewController(owner);
    controller->setView(new QWidget);
    controller->view()->setMinimumSize(20, 20);
    return controller;
}

// Works through one stack step by step, so each part relies on the areas filled before it.
TEST(KTStackView, KeepsTheControllersOfEachArea)
{
    QObject owner;
    KTStackView stack(Qt::Vertical);
    stack.resize(100, 300);
    QList<platform::ViewController *> top {controllerWithView(&owner), controllerWithView(&owner)};
    QList<platform::ViewController *> bottom {controllerWithView(&owner)};
    stack.ktSetViewControllers(top, Gravity::Top);
    stack.ktSetViewControllers(bottom, Gravity::Bottom);
    ASSERT_TRUE(stack.viewControllersInGravity(Gravity::Top).has_value());
    EXPECT_EQ(stack.viewControllersInGravity(Gravity::Top)->size(), 2);
    EXPECT_FALSE(stack.viewControllersInGravity(Gravity::Center).has_value());
    EXPECT_EQ(stack.views(Gravity::Top), (QList<QWidget *> {top[0]->view(), top[1]->view()}));

    // Replacing the centre leaves the other areas alone; the stored list is a copy.
    QList<platform::ViewController *> centre {controllerWithView(&owner)};
    stack.ktSetViewControllers(centre, Gravity::Center);
    centre.append(controllerWithView(&owner));
    EXPECT_EQ(stack.viewControllersInGravity(Gravity::Center)->size(), 1);
    EXPECT_EQ(stack.viewControllersInGravity(Gravity::Top)->size(), 2);
    EXPECT_EQ(stack.viewControllersInGravity(Gravity::Bottom)->size(), 1);

    // Gravities outside 1…3 store nothing and answer nothing.
    stack.ktSetViewControllers({controllerWithView(&owner)}, Gravity(4));
    EXPECT_FALSE(stack.viewControllersInGravity(Gravity(0)).has_value());
    EXPECT_FALSE(stack.viewControllersInGravity(Gravity(4)).has_value());
    // Two at the top, one in the centre and one at the bottom. The view offered for gravity 4 was
    // not added.
    EXPECT_EQ(stack.arrangedSubviews().size(), 4);

    // The areas sit at the start, middle and end of the stack.
    stack.show();
    // The layout has to run before positions can be read.
    QApplication::processEvents();
    EXPECT_EQ(top[0]->view()->y(), 0);
    // QRect::bottom() is the last row inside the rectangle, so a view ending at the height of 300
    // answers 299.
    EXPECT_EQ(bottom[0]->view()->geometry().bottom(), 299);
    const int middle = stack.views(Gravity::Center).first()->geometry().center().y();
    EXPECT_NEAR(middle, 150, 20);

    // A view leaving its area is hidden and no longer the stack's.
    QWidget *leaving = top[1]->view();
    stack.ktSetViewControllers({top[0]}, Gravity::Top);
    EXPECT_TRUE(leaving->isHidden());
    EXPECT_EQ(leaving->parentWidget(), nullptr);
    // Without a parent the widget is no longer deleted along with the stack, so the test does it.
    delete leaving;
}

struct SeparatorCase
{
    const char *name;
    QRectF bounds;
    QRectF line;
};

class KTSeparatorLineRect : public ::testing::TestWithParam<SeparatorCase>
{
};

// The longer side gives the direction, and equal sides count as horizontal. For 100 by 10 the line
// lies at y = 10 / 2 = 5. For the offset case x is 0.5 + 9 / 2 = 5, and the top of 0.25 moves to
// the whole coordinate 1.
TEST_P(KTSeparatorLineRect, LineAcrossTheMiddle)
{
    EXPECT_EQ(ktSeparatorLineRect(GetParam().bounds), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Bounds, KTSeparatorLineRect,
    ::testing::Values(SeparatorCase {"Horizontal", QRectF(0, 0, 100, 10), QRectF(0, 5, 100, 1)},
        SeparatorCase {"VerticalOffset", QRectF(0.5, 0.25, 9, 40), QRectF(5, 1, 1, 40)},
        SeparatorCase {"SquareIsHorizontal", QRectF(0, 0, 20, 20), QRectF(0, 10, 20, 1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTSeparatorLine, DrawsOneLineThatBlendsWithTheBackground)
{
    QWidget parent;
    // Without this the parent would not paint its palette's white, and the blending would have no
    // known background.
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    parent.resize(100, 10);
    auto *line = new KTSeparatorLine(&parent);
    line->resize(100, 10);
    EXPECT_EQ(line->color(), platform::Color::fromWhite(1.0 / 3.0));
    line->setColor(platform::Color::fromSRGB(0, 0, 0, 0.5));
    const QImage image = parent.grab().toImage();
    // The grabbed image is measured in device pixels, so the points are scaled before a pixel is
    // read.
    const double scale = image.devicePixelRatio();
    const QColor onLine = image.pixelColor(int(50 * scale), int(5 * scale));
    // Half of 255 is about 128; the tolerance allows for rounding.
    EXPECT_NEAR(onLine.red(), 128, 2) << "half-transparent black over white";
    // The line covers only y 5 to 6, so at y 2 the background must show unchanged.
    EXPECT_EQ(image.pixelColor(int(50 * scale), int(2 * scale)), QColor(Qt::white));
}

} // namespace
