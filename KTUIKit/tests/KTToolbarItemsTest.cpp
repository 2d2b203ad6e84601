// Toolbar items made by the kit's factory, the adapting button's template image across appearances, item
// validation through the receiver of the button's action, the look-up by identifier, the baseline-correcting
// button cell and the status bar's pixels (also at scale 2).

#include <KTUIKit/Extensions/KTControlConveniences.h>
#include <KTUIKit/Views/KTBaselineCorrectingButtonCell.h>
#include <KTUIKit/Views/KTDarkModeAdaptingToolbarButton.h>
#include <KTUIKit/Views/KTStatusBarView.h>
#include <KTUIKit/Views/KTToolbarItem.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <gtest/gtest.h>

#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QToolBar>

#include <functional>
#include <memory>

#include <optional>

using namespace Qt::StringLiterals;

namespace
{

struct FactoryCase
{
    const char *name;
    QString imageName;
    bool hasView;
    // True if the button is expected to be stretched to the minimum width of 38, false if its
    // image already makes it wider.
    bool widened;
};

class KTToolbarItemFactory : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P(KTToolbarItemFactory, SetsTheLabelsAndSizesTheButton)
{
    const FactoryCase &c = GetParam();
    QObject target;
    // No parent is passed, so the test owns the item and the smart pointer deletes it.
    std::unique_ptr<KTToolbarItem> item(
        KTToolbarItem::ktTexturedToolbarItemWithIdentifier(u"zoom"_s, u"Zoom"_s, c.imageName, false, u"Zooms in"_s, &target, u"zoomIn:"_s));
    EXPECT_EQ(item->itemIdentifier(), u"zoom"_s);
    EXPECT_EQ(item->label(), u"Zoom"_s);
    EXPECT_EQ(item->paletteLabel(), u"Zoom"_s);
    EXPECT_EQ(item->toolTip(), u"Zooms in"_s);
    // An unknown image name still yields an item with its labels and tool tip, but without a view,
    // so the button checks below do not apply to it.
    ASSERT_EQ(item->view() != nullptr, c.hasView);
    if (!c.hasView)
        return;
    auto *button = qobject_cast<KTDarkModeAdaptingToolbarButton *>(item->view());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->target(), &target);
    EXPECT_EQ(button->action(), u"zoomIn:"_s);
    EXPECT_TRUE(button->isFlat());
    if (c.widened) {
        // Checking the hint first proves that the image really exercises this branch. A hint below
        // 38 is raised to 38, a larger one is used as it is; the height follows the hint in both
        // cases.
        EXPECT_LT(button->sizeHint().width(), 38);
        EXPECT_EQ(button->width(), 38);
    } else {
        EXPECT_GT(button->sizeHint().width(), 38);
        EXPECT_EQ(button->width(), button->sizeHint().width());
    }
    EXPECT_EQ(button->height(), button->sizeHint().height());
}

INSTANTIATE_TEST_SUITE_P(Images, KTToolbarItemFactory,
    ::testing::Values(FactoryCase {"NarrowImageIsWidened", u"ToolbarSwatch"_s, true, true},
        FactoryCase {"WideImageKeepsItsWidth", u"ToolbarWideSwatch"_s, true, false}, FactoryCase {"UnknownImageHasNoView", u"NoSuchImage"_s, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Passing nullopt leaves no tool tip of its own on the item, so what the getter returns is derived
// from the text "A".
TEST(KTToolbarItem, ANullToolTipClearsIt)
{
    std::unique_ptr<KTToolbarItem> item(
        KTToolbarItem::ktTexturedToolbarItemWithIdentifier(u"a"_s, u"A"_s, u"ToolbarSwatch"_s, false, std::nullopt, nullptr, u"a:"_s));
    EXPECT_EQ(item->toolTip(), item->text()) << "Qt's tool tip falls back to the text";
}

// The colour in the middle of the icon as the button shows it.
QColor iconColour(const QIcon &icon)
{
    // The ratio of 1.0 is passed explicitly so that a 16 by 16 pixmap has 16 by 16 pixels on any
    // screen and (8, 8) stays in the middle.
    const QImage image = icon.pixmap(QSize(16, 16), 1.0).toImage();
    return image.pixelColor(8, 8);
}

struct TemplateCase
{
    const char *name;
    QString imageName;
    // Asks for the template treatment of an image that is not a template itself. According to the
    // cases below this takes effect in the dark appearance and leaves the light one alone.
    bool force;
    bool templateInLight;
    bool templateInDark;
};

class KTDarkModeAdaptingButtonTemplates : public ::testing::TestWithParam<TemplateCase>
{
};

TEST_P(KTDarkModeAdaptingButtonTemplates, FollowTheAppearanceWithoutChangingTheNamedImage)
{
    const TemplateCase &c = GetParam();
    // Sampled before the button exists, as the reference for the untinted colour and for the check
    // at the end that the shared icon was not modified.
    const QColor named = iconColour(ktIconNamed(c.imageName));
    std::unique_ptr<KTToolbarItem> item(KTToolbarItem::ktTexturedToolbarItemWithIdentifier(u"t"_s, u"T"_s, c.imageName, c.force, {}, nullptr, {}));
    auto *button = qobject_cast<KTDarkModeAdaptingToolbarButton *>(item->view());
    ASSERT_NE(button, nullptr);
    const auto light = platform::Appearance::named(platform::Appearance::Name::Light);
    const auto dark = platform::Appearance::named(platform::Appearance::Name::Dark);
    // Light comes round a second time to show that the change is reversible: a button tinted for
    // dark must get its original colours back.
    for (const auto &[appearance, isTemplate] :
        {std::pair {light, c.templateInLight}, std::pair {dark, c.templateInDark}, std::pair {light, c.templateInLight}}) {
        platform::Appearance::setAppearance(button, appearance);
        EXPECT_EQ(button->isImageTemplate(), isTemplate) << (appearance == dark ? "dark" : "light");
        const QColor shown = iconColour(button->icon());
        // A template is drawn in the palette's button text colour, read after the appearance was
        // set because the palette may differ between the two. Comparing rgb() leaves the alpha
        // out.
        if (isTemplate)
            EXPECT_EQ(shown.rgb(), button->palette().color(QPalette::ButtonText).rgb());
        else
            EXPECT_EQ(shown.rgb(), named.rgb());
    }
    EXPECT_EQ(iconColour(ktIconNamed(c.imageName)), named) << "the shared image is untouched";
}

// A coloured image without force keeps its colours in both appearances, while a template image is
// tinted in both.
INSTANTIATE_TEST_SUITE_P(Images, KTDarkModeAdaptingButtonTemplates,
    ::testing::Values(TemplateCase {"ForcedColouredImage", u"ToolbarSwatch"_s, true, false, true},
        TemplateCase {"UnforcedColouredImage", u"ToolbarSwatch"_s, false, false, false},
        TemplateCase {"TemplateImage", u"ToolbarSwatchTemplate"_s, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Handles "zoomIn:"; validates it (answering `answer`) only when it is a validator.
class ZoomTarget : public QObject, public platform::ActionResponder
{
public:
    bool respondsToAction(const QString &action) const override { return action == u"zoomIn:"_s; }
    void performAction(const QString &, QObject *) override { }
};

// Adds validation to the same action handling, so the two targets differ in nothing else. It
// records the actions it is asked about, which lets a test count the questions as well as see
// their effect.
class ValidatingZoomTarget : public ZoomTarget, public platform::UserInterfaceValidations
{
public:
    bool validateUserInterfaceItem(const platform::UserInterfaceItem &item) override
    {
        asked.append(item.action);
        return answer;
    }
    bool answer = false;
    QStringList asked;
};

TEST(KTToolbarItem, ValidationAsksTheReceiverOfTheButtonsAction)
{
    QToolBar toolbar;
    ValidatingZoomTarget validating;
    ZoomTarget plain;
    // The toolbar is passed as the parent and owns the items, so plain pointers are enough here.
    auto *validated = KTToolbarItem::ktTexturedToolbarItemWithIdentifier(u"v"_s, u"V"_s, u"ToolbarSwatch"_s, false, {}, &validating, u"zoomIn:"_s, &toolbar);
    auto *unvalidated = KTToolbarItem::ktTexturedToolbarItemWithIdentifier(u"p"_s, u"P"_s, u"ToolbarSwatch"_s, false, {}, &plain, u"zoomIn:"_s, &toolbar);
    auto *untargeted = KTToolbarItem::ktTexturedToolbarItemWithIdentifier(u"u"_s, u"U"_s, u"ToolbarSwatch"_s, false, {}, nullptr, u"zoomIn:"_s, &toolbar);
    for (auto *item : {validated, unvalidated, untargeted})
        toolbar.addAction(item);

    platform::validateToolbarItems();
    // Comparing the whole list shows that the validator was asked exactly once, and that the two
    // other items, which share the action name, did not lead to it.
    EXPECT_EQ(validating.asked, QStringList {u"zoomIn:"_s});
    EXPECT_FALSE(validated->isEnabled());
    // The answer has to reach both the item and its button, since the button is what the user sees
    // and clicks.
    EXPECT_FALSE(validated->view()->isEnabled());
    EXPECT_TRUE(unvalidated->isEnabled()) << "a receiver that does not validate leaves the states";
    EXPECT_TRUE(unvalidated->view()->isEnabled());
    EXPECT_TRUE(untargeted->isEnabled()) << "an action for the first responder is not validated here";
    EXPECT_TRUE(untargeted->view()->isEnabled());

    validating.answer = true;
    platform::validateToolbarItems();
    EXPECT_TRUE(validated->isEnabled());
    EXPECT_TRUE(validated->view()->isEnabled());

    // Removing the item from the toolbar does not delete it, as the toolbar is still its parent.
    // The answer is turned to false so that a wrongly asked validator would show up as a disabled
    // item.
    toolbar.removeAction(validated);
    validating.answer = false;
    platform::validateToolbarItems();
    EXPECT_TRUE(validated->isEnabled()) << "an item outside a toolbar is not validated";
}

TEST(KTToolbarItem, LookUpAnswersTheFirstItemWithTheIdentifier)
{
    QToolBar toolbar;
    // An ordinary action without an identifier comes first, so the look-up has to pass over
    // entries that are not toolbar items.
    toolbar.addAction(u"plain"_s);
    // This one is of the platform's base class, which shows that the look-up is not limited to the
    // kit's own items.
    auto *first = new platform::ToolbarItem(u"share"_s, &toolbar);
    auto *second = new KTToolbarItem(u"share"_s, &toolbar);
    auto *other = new KTToolbarItem(u"print"_s, &toolbar);
    toolbar.addAction(other);
    toolbar.addAction(first);
    toolbar.addAction(second);
    // Both "share" items match; the one placed earlier in the toolbar wins, although "print"
    // stands before it.
    EXPECT_EQ(ktToolbarItemWithIdentifier(&toolbar, u"share"_s), first);
    EXPECT_EQ(ktToolbarItemWithIdentifier(&toolbar, u"print"_s), other);
    EXPECT_EQ(ktToolbarItemWithIdentifier(&toolbar, u"Share"_s), nullptr) << "identifiers match exactly";
    EXPECT_EQ(ktToolbarItemWithIdentifier(nullptr, u"share"_s), nullptr);
}

// The topmost row of \a image with a pixel differing from \a background, or -1.
int firstInkedRow(const QImage &image, QRgb background)
{
    // Rows are scanned from the top, so the first hit is the answer. The comparison is exact, so
    // even a faint antialiased pixel counts as ink. The background must be opaque, as qRgb makes
    // it, to equal the pixels of an RGB32 image.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                return y;
    return -1;
}

TEST(KTBaselineCorrectingButtonCell, DrawsTheStylesLabelOnePointHigher)
{
    QPushButton view;
    KTBaselineCorrectingButtonCell cell(u"Apply"_s);
    // Both drawings go through this helper, onto equal white images, so that a difference in the
    // first inked row can come from nothing but the drawing itself.
    const auto draw = [&](const std::function<void(QPainter &)> &drawing) {
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawing(painter);
        return image;
    };
    // The frame starts at y = 4, which leaves rows above it for a label moved upwards.
    const QImage corrected = draw([&](QPainter &painter) { cell.drawInteriorWithFrame(painter, QRectF(0, 4, 80, 24), &view); });
    // The reference: the style draws the same text into the same rectangle, without the
    // correction.
    const QImage plain = draw([&](QPainter &painter) {
        QStyleOptionButton option;
        option.initFrom(&view);
        option.text = u"Apply"_s;
        option.rect = QRect(0, 4, 80, 24);
        view.style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, &view);
    });
    const int plainRow = firstInkedRow(plain, qRgb(255, 255, 255));
    // Rejects a blank reference, which gives -1, and also row 0: the next check would then expect
    // -1, the very answer for a corrected image with nothing in it.
    ASSERT_GE(plainRow, 1);
    EXPECT_EQ(firstInkedRow(corrected, qRgb(255, 255, 255)), plainRow - 1);
    EXPECT_GT(cell.cellSizeForBounds(QRectF(0, 0, 1000, 1000)).width(), 0);
}

TEST(KTStatusBarView, DrawsOnlyAOnePixelLineAlongItsTop)
{
    KTStatusBarView bar;
    bar.resize(60, 20);
    EXPECT_FALSE(bar.fillColor().has_value());
    const double scale = bar.devicePixelRatioF();
    // The image is sized in device pixels and then told its ratio, so at scale 2 it has 120 by 40
    // pixels while the bar still draws in its own 60 by 20 coordinates.
    QImage image(QSize(60, 20) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::red);
    // DrawWindowBackground is left out of the flags; with it the widget's background would cover
    // the red that shows where the bar paints nothing.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The border colour over the red the bar leaves showing.
    const QColor border = KTPlacard::defaultBorderColor().toQColor();
    // Ordinary blending over pure red: the backdrop adds 1 - alpha to the red channel and nothing
    // to the others. Black with an alpha of 0.25, for example, would give 0.75, 0, 0.
    const QColor line
        = QColor::fromRgbF(border.redF() * border.alphaF() + (1 - border.alphaF()), border.greenF() * border.alphaF(), border.blueF() * border.alphaF());
    // Left edge, middle and right edge, in device pixels, so a line that stops short of either end
    // is noticed.
    for (const int x : {0, int(30 * scale), image.width() - 1}) {
        const QColor top = image.pixelColor(x, 0);
        // The tolerance of 2 allows for rounding in the premultiplied 8-bit image.
        EXPECT_NEAR(top.red(), line.red(), 2) << "top pixel row at " << x;
        EXPECT_NEAR(top.green(), line.green(), 2);
        EXPECT_NEAR(top.blue(), line.blue(), 2);
        // Row 1 is a device pixel too: at scale 2 a line one point thick would cover it and fail
        // here.
        EXPECT_EQ(image.pixelColor(x, 1), QColor(Qt::red)) << "one pixel only";
        EXPECT_EQ(image.pixelColor(x, image.height() - 1), QColor(Qt::red)) << "no bottom border";
    }
    EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(Qt::red)) << "no fill, no side borders";
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() / 2), QColor(Qt::red));
}

} // namespace
