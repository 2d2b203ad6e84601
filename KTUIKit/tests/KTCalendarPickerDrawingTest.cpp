/*
 * Grabs the calendar picker into an image and samples its pixels, so that colours, boxes, borders
 * and numerals are checked as drawn. The fixture pins the locale, size, time zone and date; the
 * drawing tests then probe points, mostly derived from the picker's own cell and control
 * rectangles. Those rectangles are in logical coordinates while pixelColor takes image pixels, so
 * the probes suppose a device pixel ratio of 1. ICU's default locale is shared by the whole
 * process, so the fixture puts the old one back.
 */
#include "KTCalendarPickerTestSupport.h"

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Colors/Color.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <unicode/locid.h>

using namespace calendar_test;
using namespace Qt::StringLiterals;

namespace
{
class DrawnCalendarPicker : public TestableCalendarPicker
{
public:
    using KTCalendarPicker::dayNumeralFont;
    using KTCalendarPicker::dayOfWeekLabelFont;
    using KTCalendarPicker::monthHeadingFont;
};

// A font's size in the calendar's units (device-independent pixels).
qreal units(const QFont &font, const QWidget &view)
{
    // A point is 1/72 inch, so at 96 dpi a font of 9.75 points gives 9.75 × 96 / 72 = 13 units.
    // The size must have been set in points: pointSizeF returns -1 for a font sized in pixels.
    return font.pointSizeF() * view.logicalDpiY() / 72;
}

// Compares channel by channel and ignores alpha. With the default tolerance a red of 125 matches
// 122 to 128, which absorbs rounding.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor grey(double white)
{
    return platform::Color::fromWhite(white).toQColor();
}

// Red where the delegate asks, the calendar's own attributes elsewhere.
class RedDaysDelegate : public FakeCalendarDelegate
{
public:
    KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *, const KTCalendarDayProperties &properties, const KTCalendarTextAttributes &attributes) override
    {
        // Starting from the proposed attributes keeps everything but the foreground colour. A day
        // without the key yields an invalid QVariant, which converts to false, so it passes
        // through unchanged.
        KTCalendarTextAttributes result = attributes;
        if (properties.userInfo.value(u"red"_s).toBool())
            result.foregroundColor = Qt::red;
        return result;
    }
};

class CalendarDrawing : public testing::Test
{
protected:
    CalendarDrawing()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        picker.resize(139, 160);
        picker.setTimeZone(utc());
        picker.setDate(day(2024, 9, 15));
        picker.setDelegate(&delegate);
    }
    ~CalendarDrawing() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale, status);
    }

    // A day that is off the grid gives an empty rectangle, over which a pixel loop counts nothing.
    QRectF cellRect(const char *iso) const
    {
        for (const auto &cell : picker.displayDates()) {
            if (isoDay(cell.date) == iso)
                return cell.rect;
        }
        return {};
    }
    // A point of the selection box left of the right-aligned number.
    QPoint boxProbe(const char *iso) const
    {
        const QRectF r = cellRect(iso);
        // With a unit of 1 this is 3 pixels in from the cell's left edge and 1 above its middle.
        return QPointF(r.x() + picker.unit() + 2, r.y() + r.height() / 2 - picker.unit()).toPoint();
    }

    // Initialised before the constructor body sets en_US, so it holds the locale to restore.
    icu::Locale previousLocale = icu::Locale::getDefault();
    // Declared before the picker and so destroyed after it, which keeps the address given to
    // setDelegate valid for the picker's whole life.
    RedDaysDelegate delegate;
    DrawnCalendarPicker picker;
};
} // namespace

TEST_F(CalendarDrawing, FontsScaleWithTheWidth)
{
    EXPECT_NEAR(units(picker.monthHeadingFont(), picker), 13, 0.01);
    EXPECT_TRUE(picker.monthHeadingFont().bold());
    EXPECT_NEAR(units(picker.dayOfWeekLabelFont(), picker), 10, 0.01);
    EXPECT_TRUE(picker.dayOfWeekLabelFont().bold());
    EXPECT_NEAR(units(picker.dayNumeralFont(), picker), 10, 0.01);
    EXPECT_FALSE(picker.dayNumeralFont().bold());
    picker.resize(278, 320);
    EXPECT_NEAR(units(picker.monthHeadingFont(), picker), 26, 0.01);
}

TEST_F(CalendarDrawing, ArrowsAreSixBySevenUnitsAndTheirHitAreasThreeUnitsLarger)
{
    (void)picker.grab();
    // The next arrow starts at 139 - 11 = 128 and is 6 wide; 3 more on both sides make the hit
    // area 125 to 137. The others span 94 to 106 and 109 to 122, so 3 units stay free between
    // neighbours.
    EXPECT_EQ(picker.nextMonthControlRect(), QRectF(139 - 11 - 3, (picker.topSectionHeight() - 7) / 2 - 3, 12, 13));
    EXPECT_EQ(picker.previousMonthControlRect(), QRectF(139 - 42 - 3, (picker.topSectionHeight() - 7) / 2 - 3, 12, 13));
    EXPECT_EQ(picker.returnControlRect(), QRectF(139 - 27 - 3, (picker.topSectionHeight() - 7) / 2 - 3, 13, 13));
    const QImage image = picker.grab().toImage();
    // The centre is at x = 131, so the sample at 129 falls just inside the arrow's left edge at
    // 128.
    EXPECT_TRUE(near(image.pixelColor(picker.nextMonthControlRect().center().toPoint() - QPoint(2, 0)), grey(0.49)));
}

TEST_F(CalendarDrawing, TheSelectionBoxIsGreyUntilTheCalendarHasFocus)
{
    const QImage unfocused = picker.grab().toImage();
    EXPECT_TRUE(near(unfocused.pixelColor(boxProbe("2024-09-15")), grey(0.86))) << unfocused.pixelColor(boxProbe("2024-09-15")).name().toStdString();
    EXPECT_TRUE(near(unfocused.pixelColor(boxProbe("2024-09-16")), picker.calendarColor().toQColor())) << "other days have no box";

    picker.show();
    // Qt gives keyboard focus to a visible widget in the active window, so showing and activating
    // come before setFocus.
    QApplication::setActiveWindow(&picker);
    picker.setFocus();
    ASSERT_TRUE(picker.hasFocus());
    const QImage focused = picker.grab().toImage();
    const QColor accent = platform::Color::system(platform::Color::SystemColor::SelectedContentBackground).toQColor();
    EXPECT_TRUE(near(focused.pixelColor(boxProbe("2024-09-15")), accent));
    // The number turns white on the accent.
    const QRectF r = cellRect("2024-09-15");
    // Counting bright pixels over the cell avoids depending on the exact shape or place of the
    // digits.
    int white = 0;
    for (int y = int(r.top()); y < int(r.bottom()); ++y) {
        for (int x = int(r.left()); x < int(r.right()); ++x)
            white += focused.pixelColor(x, y).lightness() > 240;
    }
    EXPECT_GT(white, 5);
    picker.hide();
}

TEST_F(CalendarDrawing, TheDarkAppearanceUsesItsOwnGreys)
{
    platform::Appearance::setAppearance(&picker, platform::Appearance(platform::Appearance::Name::Dark));
    const QImage image = picker.grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(boxProbe("2024-09-15")), grey(0.28))) << image.pixelColor(boxProbe("2024-09-15")).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(picker.nextMonthControlRect().center().toPoint() - QPoint(2, 0)), grey(0.68)));
}

TEST_F(CalendarDrawing, TheDelegateMayChangeANumbersAttributes)
{
    delegate.userInfo = [](const KTCalendarDate &date) { return QVariantMap {{u"red"_s, date.dayOfMonth() == 18}}; };
    picker.revalidate();
    const QImage image = picker.grab().toImage();
    const auto redPixels = [&](const char *iso) {
        const QRectF r = cellRect(iso);
        int count = 0;
        for (int y = int(r.top()); y < int(r.bottom()); ++y) {
            for (int x = int(r.left()); x < int(r.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limits take solid red and leave out pale edge pixels: an even blend of red
                // and white, about (255, 128, 128), is not counted.
                count += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        }
        return count;
    };
    EXPECT_GT(redPixels("2024-09-18"), 5);
    EXPECT_EQ(redPixels("2024-09-17"), 0);
}

TEST_F(CalendarDrawing, TheBorderIsStrokedOnlyWhenBordered)
{
    picker.setCalendarColor(platform::Color::white());
    picker.setBorderColor(platform::Color::fromSRGB(0, 0, 1));
    // The point is on the left edge, halfway down. Exact equality needs the border to cover the
    // whole pixel, as a half-covered one would blend with the white behind it.
    EXPECT_EQ(picker.grab().toImage().pixelColor(0, 80), QColor(Qt::blue));
    picker.setBordered(false);
    EXPECT_EQ(picker.grab().toImage().pixelColor(0, 80), QColor(Qt::white));
}

TEST_F(CalendarDrawing, WeekdayLabelsAreTheLocalesShortSymbolsCutToTwo)
{
    EXPECT_EQ(picker.dayHeadingString(KTCalendarPicker::Day::sunday), u"Su"_s);
    EXPECT_EQ(picker.dayHeadingString(KTCalendarPicker::Day::wednesday), u"We"_s);
    UErrorCode status = U_ZERO_ERROR;
    // The same picker must now answer in German, so the labels have to follow the default locale
    // at the time of the call, not the one at construction.
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(picker.dayHeadingString(KTCalendarPicker::Day::sunday), u"So"_s);
}
