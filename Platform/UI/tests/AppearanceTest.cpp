// Appearances: names and best matches, the application's appearance from the palette or forced, widgets'
// effective appearances and the current drawing appearance, checked on pixels.

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Colors/Color.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <optional>

using namespace platform;
using Name = Appearance::Name;

namespace
{

// One row of the table below. The expected value is empty when no candidate is acceptable, and the
// name becomes part of the test's name.
struct BestMatchCase
{
    const char *name;
    Name appearance;
    QList<Name> candidates;
    std::optional<Name> expected;
};

class AppearanceBestMatch : public ::testing::TestWithParam<BestMatchCase>
{
};

TEST_P(AppearanceBestMatch, PicksTheClosestListedName)
{
    const BestMatchCase &c = GetParam();
    EXPECT_EQ(Appearance(c.appearance).bestMatch(c.candidates), c.expected);
}

// An exact name wins wherever it stands in the list. Failing that, a high contrast appearance
// falls back to the plain one of the same darkness, so HighContrastDark among Dark and Light gives
// Dark. Dark never turns into Light: with only Light listed the result is empty.
const BestMatchCase bestMatchCases[] = {
    {"DarkAmongDarkAndLight", Name::Dark, {Name::Dark, Name::Light}, Name::Dark},
    {"LightAmongDarkAndLight", Name::Light, {Name::Dark, Name::Light}, Name::Light},
    {"HighContrastDarkFallsBackToDark", Name::HighContrastDark, {Name::Dark, Name::Light}, Name::Dark},
    {"HighContrastLightFallsBackToLight", Name::HighContrastLight, {Name::Dark, Name::Light}, Name::Light},
    {"HighContrastDarkPrefersItsOwnName", Name::HighContrastDark, {Name::HighContrastLight, Name::HighContrastDark, Name::Light, Name::Dark},
        Name::HighContrastDark},
    {"LightAmongHighContrastNamesAndPlain", Name::Light, {Name::HighContrastLight, Name::HighContrastDark, Name::Light, Name::Dark}, Name::Light},
    {"DarkDoesNotFallBackToLight", Name::Dark, {Name::Light}, std::nullopt},
    {"NothingListed", Name::Light, {}, std::nullopt},
};

// GoogleTest puts these strings into the test names, so they have to be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Names, AppearanceBestMatch, ::testing::ValuesIn(bestMatchCases), [](const auto &info) { return std::string(info.param.name); });

TEST(Appearance, DarkAndHighContrastFollowTheName)
{
    EXPECT_FALSE(Appearance(Name::Light).isDark());
    EXPECT_TRUE(Appearance(Name::Dark).isDark());
    EXPECT_TRUE(Appearance(Name::HighContrastDark).isDark());
    EXPECT_FALSE(Appearance(Name::Light).isHighContrast());
    EXPECT_FALSE(Appearance(Name::Dark).isHighContrast());
    EXPECT_TRUE(Appearance(Name::HighContrastLight).isHighContrast());
    // The darkness read from a built-in palette must agree with the darkness of its name.
    // Otherwise installing that palette would make the application look like the opposite
    // appearance.
    for (Name name : {Name::Light, Name::Dark, Name::HighContrastLight, Name::HighContrastDark})
        EXPECT_EQ(Appearance::isDarkPalette(Appearance::builtInPalette(name)), Appearance(name).isDark()) << Appearance(name).nameString().toStdString();
}

// Counts the effective-appearance notifications while it lives.
class ChangeCounter
{
public:
    // The observer captures this, so a counter must stay where it was created for as long as it is
    // registered.
    ChangeCounter()
        : m_token(NotificationCenter::defaultCenter().addObserver(
            Appearance::EffectiveAppearanceDidChangeNotification, nullptr, [this](const Notification &) { ++count; }))
    {
    }
    int count = 0;

private:
    // Declared after the count, so the count is already 0 when the observer is registered, and the
    // token is destroyed before the count.
    ObserverToken m_token;
};

class ApplicationAppearance : public ::testing::Test
{
protected:
    // The forced appearance is dropped first and the palette reset second, so the palette saved
    // afterwards is the desktop's and not one installed by an earlier test. If the result isn't
    // light, the fatal check keeps the test body from running, since the expectations in these
    // tests start from light.
    void SetUp() override
    {
        Appearance::setApplicationAppearance(std::nullopt);
        QApplication::setPalette(QPalette());
        m_desktopPalette = QApplication::palette();
        ASSERT_EQ(Appearance::effectiveApplicationAppearance(), Appearance(Name::Light)) << "the offscreen desktop is light";
    }
    void TearDown() override
    {
        Appearance::setApplicationAppearance(std::nullopt);
        QApplication::setPalette(QPalette());
    }
    // The palette before a test changes anything, for checking that following the desktop again
    // brings it back.
    QPalette m_desktopPalette;
};

TEST_F(ApplicationAppearance, ADesktopPaletteChangePostsOncePerRealFlip)
{
    ChangeCounter changes;
    QApplication::setPalette(Appearance::builtInPalette(Name::Dark));
    // The notification is posted during the setPalette call, so no events need to be processed
    // before counting.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(Appearance::desktopAppearance(), Appearance(Name::Dark));
    EXPECT_EQ(Appearance::effectiveApplicationAppearance(), Appearance(Name::Dark));

    // Another dark palette is no flip.
    QPalette otherDark = Appearance::builtInPalette(Name::Dark);
    // The palette differs from the installed one, so Qt does apply a change, but it is still dark
    // and the count must stay at 1.
    otherDark.setColor(QPalette::Highlight, Qt::darkGreen);
    QApplication::setPalette(otherDark);
    EXPECT_EQ(changes.count, 1);

    QApplication::setPalette(QPalette());
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(Appearance::effectiveApplicationAppearance(), Appearance(Name::Light));
}

TEST_F(ApplicationAppearance, ForcingDarkInstallsTheDarkPaletteWithFusionAndFollowingRestoresTheDesktop)
{
    ChangeCounter changes;
    Appearance::setApplicationAppearance(Appearance(Name::Dark));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(Appearance::applicationAppearance(), Appearance(Name::Dark));
    // Fusion draws its controls from the application palette, whereas a native style may keep
    // colours of its own and ignore a dark one.
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Appearance::builtInPalette(Name::Dark).color(QPalette::Window));
    EXPECT_TRUE(Appearance::isDarkPalette(QApplication::palette()));

    Appearance::setApplicationAppearance(Appearance(Name::Dark));
    EXPECT_EQ(changes.count, 1) << "no change, no notification";

    // An empty value means following the desktop. That is a second flip, from dark to light, so
    // the count goes to 2.
    Appearance::setApplicationAppearance(std::nullopt);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(Appearance::applicationAppearance().has_value());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), m_desktopPalette.color(QPalette::Window));
    EXPECT_EQ(Appearance::effectiveApplicationAppearance(), Appearance(Name::Light));
}

TEST_F(ApplicationAppearance, ForcingTheAppearanceTheDesktopHasChangesNothingVisible)
{
    ChangeCounter changes;
    // The desktop is light already, so neither forcing Light nor letting go of it alters the
    // effective appearance. What counts is the effective value, not the setting.
    Appearance::setApplicationAppearance(Appearance(Name::Light));
    Appearance::setApplicationAppearance(std::nullopt);
    EXPECT_EQ(changes.count, 0);
}

TEST_F(ApplicationAppearance, HighContrastOnlyComesFromItsNamedAppearances)
{
    EXPECT_FALSE(Appearance::effectiveApplicationAppearance().isHighContrast());
    Appearance::setApplicationAppearance(Appearance(Name::HighContrastDark));
    EXPECT_TRUE(Appearance::effectiveApplicationAppearance().isHighContrast());
    EXPECT_TRUE(Appearance::effectiveApplicationAppearance().isDark());
}

TEST_F(ApplicationAppearance, WidgetsInheritTheNearestAppearance)
{
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *label = new QWidget(panel);
    // Nothing is set on the label or its ancestors, so the lookup ends at the application's
    // appearance.
    EXPECT_EQ(Appearance::effectiveAppearance(label), Appearance(Name::Light));
    Appearance::setAppearance(panel, Appearance(Name::Dark));
    EXPECT_EQ(Appearance::effectiveAppearance(label), Appearance(Name::Dark));
    // Inheritance only runs downwards: the panel's setting must not reach the window that holds
    // it.
    EXPECT_EQ(Appearance::effectiveAppearance(&window), Appearance(Name::Light));
    EXPECT_TRUE(Appearance::isDarkPalette(label->palette())) << "Qt's own widgets inside draw dark too";
    // The window now has an appearance too, but the panel is nearer to the label, so the label
    // stays dark.
    Appearance::setAppearance(&window, Appearance(Name::HighContrastLight));
    EXPECT_EQ(Appearance::effectiveAppearance(label), Appearance(Name::Dark));
    // With the panel's own setting removed, the label's lookup passes it by and finds the
    // window's.
    Appearance::setAppearance(panel, std::nullopt);
    EXPECT_EQ(Appearance::effectiveAppearance(label), Appearance(Name::HighContrastLight));
    // This reads only what was set on the widget itself, so it is empty although the panel
    // inherits an appearance.
    EXPECT_FALSE(Appearance::appearance(panel).has_value());
}

// Paints itself with one appearance-sensitive colour, resolved in its paint scope.
class Swatch : public QWidget
{
public:
    explicit Swatch(Color color)
        : m_color(std::move(color))
    {
        resize(40, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The scope must be open before toQColor is called. Without an argument that call resolves
        // for the current drawing appearance, which the scope takes from this widget.
        DrawingAppearanceScope scope(this);
        QPainter painter(this);
        painter.fillRect(rect(), m_color.toQColor());
    }

private:
    Color m_color;
};

// Grabbing renders the widget afresh, so each call shows the appearance in force at that moment.
// The centre is taken from the image's own size, because on a scaled display the image has more
// pixels than the widget has points.
QColor centrePixel(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(ApplicationAppearance, ASensitivePairDrawsRedInLightAndBlueInDark)
{
    // The first colour of the pair is for light appearances, the second for dark ones. The swatch
    // keeps this one object through all the changes below.
    Swatch swatch(Color::dynamic(Color::fromSRGB(1, 0, 0), Color::fromSRGB(0, 0, 1)));
    EXPECT_EQ(centrePixel(swatch), QColor(Qt::red));

    Appearance::setApplicationAppearance(Appearance(Name::Dark));
    EXPECT_EQ(centrePixel(swatch), QColor(Qt::blue)) << "the same colour object, not rebuilt";

    Appearance::setApplicationAppearance(std::nullopt);
    EXPECT_EQ(centrePixel(swatch), QColor(Qt::red));
    // The application is light again here, so blue can only come from the widget's own setting. A
    // high contrast dark appearance also picks the dark member of the pair.
    Appearance::setAppearance(&swatch, Appearance(Name::HighContrastDark));
    EXPECT_EQ(centrePixel(swatch), QColor(Qt::blue)) << "a widget's own appearance wins";
}

TEST_F(ApplicationAppearance, PerformingAsADrawingAppearanceResolvesComponentReads)
{
    const Color pair = Color::dynamic(Color::fromSRGB(1, 0.5, 0), Color::fromSRGB(0, 0.25, 1));
    // Components lie between 0 and 1, so -1 would show that the closure never ran.
    double red = -1;
    Appearance(Name::Dark).performAsCurrentDrawingAppearance([&] { red = pair.redComponent(); });
    EXPECT_EQ(red, 0.0);
    Appearance(Name::Light).performAsCurrentDrawingAppearance([&] { red = pair.redComponent(); });
    EXPECT_EQ(red, 1.0);

    // A derived colour is fixed when it is made: dark stays dark under a light appearance.
    Color derived;
    // Changing the alpha resolves the pair under the dark appearance and keeps that result, 0 red,
    // 0.25 green and 1 blue.
    Appearance(Name::Dark).performAsCurrentDrawingAppearance([&] { derived = pair.withAlphaComponent(0.5); });
    EXPECT_EQ(derived.kind(), Color::Kind::Fixed);
    // The light member has no blue at all, so 1.0 shows that the derived colour wasn't resolved a
    // second time.
    Appearance(Name::Light).performAsCurrentDrawingAppearance([&] { EXPECT_EQ(derived.blueComponent(), 1.0); });
    EXPECT_EQ(derived.alphaComponent(), 0.5);
}

TEST_F(ApplicationAppearance, ScopesNestAndRestore)
{
    // With no scope open, the drawing appearance is the application's, which the fixture made
    // light.
    EXPECT_EQ(Appearance::currentDrawing(), Appearance(Name::Light));
    {
        DrawingAppearanceScope outer {Appearance(Name::Dark)};
        {
            DrawingAppearanceScope inner {Appearance(Name::HighContrastLight)};
            EXPECT_EQ(Appearance::currentDrawing(), Appearance(Name::HighContrastLight));
        }
        // The end of the inner scope must bring back the outer one's appearance, not the
        // application's. Scopes therefore have to close in the reverse of the order they opened
        // in.
        EXPECT_EQ(Appearance::currentDrawing(), Appearance(Name::Dark));
    }
    EXPECT_EQ(Appearance::currentDrawing(), Appearance(Name::Light));
}

TEST_F(ApplicationAppearance, SystemColoursResolveFromTheAppearancesPalette)
{
    const Color label = Color::system(Color::SystemColor::Label);
    const Color background = Color::system(Color::SystemColor::TextBackground);
    // Text must be dark on a light appearance and light on a dark one, so the lightness has to
    // fall on opposite sides of the middle. The exact shades are left to the palettes.
    EXPECT_LT(label.toQColor(Appearance(Name::Light)).lightnessF(), 0.5f);
    EXPECT_GT(label.toQColor(Appearance(Name::Dark)).lightnessF(), 0.5f);
    EXPECT_GT(background.toQColor(Appearance(Name::Light)).lightnessF(), background.toQColor(Appearance(Name::Dark)).lightnessF());
    const Color secondary = Color::system(Color::SystemColor::SecondaryLabel);
    // The secondary label is set apart by transparency, so the background shows through it.
    EXPECT_LT(secondary.toQColor(Appearance(Name::Light)).alphaF(), 1.0f);
    const QList<Color> rows = Color::alternatingContentBackgroundColors();
    // Fatal, because both entries are read by index right after.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(rows.at(0).toQColor(Appearance(Name::Light)), rows.at(1).toQColor(Appearance(Name::Light)));
    // A pair whose members are system colours resolves them under the same appearance.
    const Color nested = Color::dynamic(background, label);
    // Dark picks the second member, the label, which is itself still unresolved. Passing the
    // appearance on is what makes it the dark label and not the one for the current drawing
    // appearance.
    EXPECT_EQ(nested.toQColor(Appearance(Name::Dark)), label.toQColor(Appearance(Name::Dark)));
}

} // namespace
