// The replay's trail of recent entries, the sweep at its end, and the ending badge: its curve, colour,
// message and drawing, probed in images.

#include "ReplayTestSupport.h"

#include <VantrelUI/Replay/SolvingReplayEngine.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace replaytest;

namespace
{

using Timeline = SolvingReplayEngine::Timeline;
using Strengths = QHash<GridPosition, double>;

// Exercises the replay engine's trail, sweep and ending functions on made-up timelines and on one
// real engine, and probes the painted badge pixel by pixel. The fade duration lives in shared user
// defaults, so the fixture removes it around each test and the default of 1 second applies until a
// test stores another. A manual clock starts at 100 s and is moved by the test itself, which lets
// strengths be compared with worked numbers. The drawing tests paint into an image and then look
// for pixels close to the expected colours.
class ReplayTrailTest : public ::testing::Test
{
protected:
    // Removing the key, instead of storing 1.0, lets the first test see what an absent value reads
    // as.
    void SetUp() override { platform::UserDefaults::standard().removeObject(SolvingReplayEngine::TrailFadeDurationKey); }
    void TearDown() override
    {
        // Some tests end with a fade of -2.0 or of their last case still stored, which later tests
        // in the process would inherit. Queued main-queue work is run here because the manual
        // clock is still installed: fixture members are destroyed after TearDown.
        platform::UserDefaults::standard().removeObject(SolvingReplayEngine::TrailFadeDurationKey);
        platform::MainQueue::drain();
    }

    // Entry i gets time i, the same moment atIndex gives it, so the timeline and the moments
    // handed to the engine agree.
    static Timeline timelineOf(const QList<SolvingStep> &steps)
    {
        Timeline timeline;
        for (qsizetype i = 0; i < steps.size(); ++i)
            timeline.append(SolvingReplayEngine::TimelineEntry {double(i), steps.at(i), u"S"_s});
        return timeline;
    }
    /** Entry i happened at second i. */
    static double atIndex(qsizetype i) { return double(i); }

    // Declared before the scope that takes it, since members are initialised in order of
    // declaration; destruction runs the other way, so the scope ends first.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(100));
    platform::ScopedClock scope {clock};
};

} // namespace

TEST_F(ReplayTrailTest, TheFadeDurationReadsWhatIsStoredAndOnlyFiniteValues)
{
    EXPECT_EQ(SolvingReplayEngine::trailFadeDuration(), 1.0) << "absent";
    const double infinity = std::numeric_limits<double>::infinity();
    // Negative values, minus infinity included, are clamped to 0; NaN and plus infinity fall back
    // to the default of 1; a string that reads as a number counts as that number.
    const QList<std::pair<QVariant, double>> cases {
        {0.4, 0.4},
        {0.0, 0.0},
        {-2.0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {infinity, 1.0},
        {-infinity, 0.0},
        {u"2.5"_s, 2.5},
    };
    for (const auto &[stored, expected] : cases) {
        platform::UserDefaults::standard().setValue(SolvingReplayEngine::TrailFadeDurationKey, stored);
        EXPECT_EQ(SolvingReplayEngine::trailFadeDuration(), expected) << stored.toString().toStdString();
    }
}

// A square's strength is 1 - age / fade, taken from its latest action. With a fade of 5 at second
// 1.5, the entry of second 0 has 1 - 1.5 / 5 = 0.7 and that of second 1 has 1 - 0.5 / 5 = 0.9. If
// the latest action clears or reveals the square, an earlier entry does not shine through.
TEST_F(ReplayTrailTest, TheMostRecentActionOnASquareDecidesItsGlow)
{
    const GridPosition a {0, 0};
    const GridPosition b {1, 0};
    const GridPosition c {2, 0};
    struct Case
    {
        const char *name;
        QList<SolvingStep> steps;
        // The number of entries already applied, so an exclusive bound: 1 takes in entry 0 and
        // leaves out entry 1.
        qsizetype through;
        // May lie before an entry's own time: at -3 the entry of second 0 would have a negative
        // age, and its strength stays at 1.
        double at;
        Strengths expected;
        // Last in the struct so that a case can leave it out of its braces and take a fade of one
        // second.
        double fade = 1.0;
    };
    // Entry i happened at second i.
    const QList<Case> cases {
        {"fading linearly", {change(0, 0, u"A"_s), change(1, 0, u"B"_s)}, 2, 1.5, {{a, 0.7}, {b, 0.9}}, 5.0},
        {"an entry one fade old ends the walk", {change(0, 0, u"A"_s), change(1, 0, u"B"_s)}, 2, 1.0, {{b, 1.0}}},
        {"older than the fade does not glow", {change(0, 0, u"A"_s), change(1, 0, u"B"_s)}, 2, 1.5, {{b, 0.5}}},
        {"an entry after the moment glows fully", {change(0, 0, u"A"_s)}, 1, -3.0, {{a, 1.0}}},
        {"only entries before the index count", {change(0, 0, u"A"_s), change(1, 0, u"B"_s)}, 1, 0.25, {{a, 0.75}}},
        {"typed twice glows with the later", {change(0, 0, u"A"_s), change(0, 0, u"Q"_s)}, 2, 1.5, {{a, 0.9}}, 5.0},
        {"typed then cleared does not glow", {change(0, 0, u"A"_s), clearing(0, 0)}, 2, 1.0, {}, 5.0},
        {"typed then emptied by an empty value does not glow", {change(0, 0, u"A"_s), change(0, 0, QString())}, 2, 1.0, {}, 5.0},
        {"a reset hides what came before", {change(0, 0, u"A"_s), SolvingStep(SolvingStep::Action::reset()), change(2, 0, u"C"_s)}, 3, 2.0, {{c, 1.0}}, 5.0},
        {"a revealed square never glows", {change(1, 0, u"B"_s), SolvingStep(SolvingStep::Action::reveal({b, c}))}, 2, 1.0, {}, 5.0},
        {"within one step the last action wins",
            {SolvingStep({SolvingStep::Action::change(a, u"A"_s), SolvingStep::Action::reveal({a}), SolvingStep::Action::change(b, u"B"_s)})}, 1, 0.0,
            {{b, 1.0}}},
    };
    for (const Case &c : cases) {
        SolvingReplayEngine::setTrailFadeDuration(c.fade);
        const SolvingReplayEngine::Strengths got = SolvingReplayEngine::recentEntryStrengths(timelineOf(c.steps), c.through, c.at, atIndex);
        ASSERT_TRUE(got.has_value()) << c.name;
        // The sizes are compared first, so a square that glows without being expected fails too;
        // the loop below looks only at expected squares, where a missing one reads as -1.
        ASSERT_EQ(got->keys().size(), c.expected.size()) << c.name;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_NEAR(got->value(it.key(), -1), it.value(), 1e-9) << c.name;
    }

    // Stored directly as a negative number, which reads back as 0. With the trail off the result
    // is no value at all, unlike the empty set of strengths that means a trail with nothing
    // glowing, and the sweep gives nothing either.
    platform::UserDefaults::standard().setValue(SolvingReplayEngine::TrailFadeDurationKey, -2.0);
    EXPECT_FALSE(SolvingReplayEngine::recentEntryStrengths(timelineOf({change(0, 0, u"A"_s)}), 1, 0, atIndex).has_value()) << "a fade of 0 is off";
    EXPECT_TRUE(SolvingReplayEngine::fadeOutSweepStrengths(15, 15, 0.1).isEmpty());
    EXPECT_FALSE(SolvingReplayEngine::isTrailFadingOut(clock->monotonicSeconds()));
}

TEST_F(ReplayTrailTest, TheSweepCrossesAFifteenSquareGridInAboutThreeQuartersOfASecond)
{
    const GridPosition last {14, 14};
    const double arrival = 14.0 / 60.0 + 14.0 * 0.55 / 15.0; // ≈ 0.747
    EXPECT_NEAR(arrival, 0.747, 0.0005);
    // A square the sweep has not reached is missing from the result; it is not there with a
    // strength of 0.
    EXPECT_FALSE(SolvingReplayEngine::fadeOutSweepStrengths(15, 15, arrival - 0.001).contains(last));
    const auto lit = SolvingReplayEngine::fadeOutSweepStrengths(15, 15, arrival + 1e-9);
    ASSERT_TRUE(lit.contains(last));
    EXPECT_NEAR(lit.value(last), 1.0, 1e-6);
    EXPECT_NEAR(lit.value(GridPosition {0, 0}), 1.0 - arrival, 1e-6) << "the first square has faded for as long";
    EXPECT_TRUE(SolvingReplayEngine::fadeOutSweepStrengths(15, 0, 0.5).isEmpty());

    // The engine's present strengths during the fade-out merge the trail with the sweep, larger value first.
    auto puzzle = makePuzzle(3, 3);
    // Nine entries at seconds 0 to 8.
    puzzle->solvingHistory().setSessions({typedSolve(3, 3, 1.0)});
    auto engine = SolvingReplayEngine::make(*puzzle);
    // Reaching the last step by seeking starts the fade-out as well, so the test need not play the
    // replay through.
    engine->seek(engine->totalSteps());
    const double since = clock->monotonicSeconds();
    EXPECT_TRUE(SolvingReplayEngine::isTrailFadingOut(since));
    clock->advance(0.1);
    const auto strengths = engine->currentRecentEntryStrengths(since);
    ASSERT_TRUE(strengths.has_value());
    // Eight seconds play in one (speed 8): entry i was applied i/8 s into the replay, which ended 0.1 s ago.
    EXPECT_NEAR(strengths->value(GridPosition {2, 2}), 0.9, 1e-9) << "the trail of the last entry";
    // The entry here is 1 + 0.1 = 1.1 s old, past the fade of 1, so the trail adds nothing. The
    // sweep lit the square at the very end of the replay, 0.1 s ago.
    EXPECT_NEAR(strengths->value(GridPosition {0, 0}), 0.9, 1e-9) << "the sweep alone";
    // This is entry 3, applied at 3/8 s, so its age is 0.725 s and its trail 0.275. The sweep
    // arrived after 0.25 / 3 = 0.083 s and has faded for 0.017 s, which leaves 0.983.
    EXPECT_NEAR(strengths->value(GridPosition {0, 1}), 1.0 - (0.1 - 0.25 / 3), 1e-9) << "the sweep, brighter than the trail's 0.275";
    // Now 1.9 s after the end, when both the sweep and the fade of the squares it lit are over.
    clock->advance(0.8 + 1.0);
    EXPECT_FALSE(SolvingReplayEngine::isTrailFadingOut(since));
}

TEST_F(ReplayTrailTest, TheEndingPopsInShimmersAndRests)
{
    struct Case
    {
        double time;
        double scale;
        double opacity;
        std::optional<double> shimmer;
    };
    // Opacity rises linearly over 0.24 s while the scale overshoots to about 1.088, settling at 1
    // by 0.48 s. The shimmer then moves from -0.3 by 0.8 in 0.3 s and is gone at 1.08 s, when the
    // badge is at rest.
    const QList<Case> cases {
        {-1, 0, 0, std::nullopt},
        {0, 0, 0, std::nullopt},
        {0.12, 0.81741, 0.5, std::nullopt},
        {0.24, 1.08779, 1, std::nullopt},
        {0.48, 1, 1, -0.3},
        {0.78, 1, 1, 0.5},
        {1.08, 1, 1, std::nullopt},
        {5, 1, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto appearance = SolvingReplayEngine::endingAppearance(c.time);
        EXPECT_NEAR(appearance.scale, c.scale, 1e-4) << c.time;
        EXPECT_NEAR(appearance.opacity, c.opacity, 1e-9) << c.time;
        // Stops the test on a mismatch, because the dereference below needs both to hold a value.
        ASSERT_EQ(appearance.shimmerPosition.has_value(), c.shimmer.has_value()) << c.time;
        if (c.shimmer) {
            EXPECT_NEAR(*appearance.shimmerPosition, *c.shimmer, 1e-9) << c.time;
        }
    }
}

TEST_F(ReplayTrailTest, MessagesAndBadgeColours)
{
    // Without a positive time the message leaves the time out. Fractions of a second are cut off,
    // not rounded: 125.9 s is 2:05. From an hour on, minutes take two digits: 3725 s is 1:02:05.
    EXPECT_EQ(SolvingReplayEngine::solvedMessage(0), u"Solved!"_s);
    EXPECT_EQ(SolvingReplayEngine::solvedMessage(-5), u"Solved!"_s);
    EXPECT_EQ(SolvingReplayEngine::solvedMessage(125.9), u"Solved in 2:05!"_s);
    EXPECT_EQ(SolvingReplayEngine::solvedMessage(3725), u"Solved in 1:02:05!"_s);

    // The two greys hold the threshold between relative luminances of 0.175 and 0.181. An invalid
    // colour counts as dark.
    const QList<std::pair<QColor, bool>> lightness {
        {QColor(255, 244, 170), true}, // pale yellow
        {QColor(20, 40, 120), false}, // dark blue
        {QColor(Qt::white), true},
        {QColor(Qt::black), false},
        {QColor(118, 118, 118), true}, // relative luminance 0.181
        {QColor(116, 116, 116), false}, // 0.175
        {QColor(), false},
    };
    for (const auto &[colour, light] : lightness)
        EXPECT_EQ(SolvingReplayEngine::isLightColor(colour), light) << colour.name().toStdString();

    // Saturation half as much again, capped at 1: a 40 % saturated green becomes 60 %.
    const QColor badge = SolvingReplayEngine::endingBadgeColor(platform::Color::fromHSB(1.0 / 3.0, 0.4, 0.8));
    EXPECT_NEAR(badge.hsvSaturationF(), 0.6, 0.01);
    EXPECT_NEAR(badge.valueF(), 0.8, 0.01);
    // 0.9 × 1.5 would be 1.35, so the cap applies.
    EXPECT_NEAR(SolvingReplayEngine::endingBadgeColor(platform::Color::fromHSB(0.6, 0.9, 0.5)).hsvSaturationF(), 1.0, 0.01);
}

namespace
{

struct DrawnEnding
{
    QImage image;
    // Stays an empty rectangle if no pixel matches, which the test checks before measuring it.
    QRect badge; // the pixels of the badge's colour
    int textPixels = 0; // pixels of the text's colour inside the badge
};

// Compares channel by channel and ignores alpha.
bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Paints the badge at rest over white, then scans twice: the first pass joins matching pixels into
// the badge's bounds, the second counts text pixels inside them. Text gets the wider tolerance of
// 40 because its antialiased edges blend with the badge.
DrawnEnding drawEnding(const QString &message, const QColor &badgeColour, const QColor &textColour, QSize size = QSize(600, 400))
{
    DrawnEnding drawn;
    drawn.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    drawn.image.fill(Qt::white);
    {
        // The painter ends with this block, before the pixels are read.
        QPainter painter(&drawn.image);
        SolvingReplayEngine::drawEnding(painter, QRectF(QPointF(0, 0), QSizeF(size)), message, badgeColour, 1, 1, std::nullopt);
    }
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (near(drawn.image.pixel(x, y), badgeColour, 4))
                drawn.badge |= QRect(x, y, 1, 1);
        }
    }
    for (int y = drawn.badge.top(); y <= drawn.badge.bottom(); ++y) {
        for (int x = drawn.badge.left(); x <= drawn.badge.right(); ++x)
            drawn.textPixels += near(drawn.image.pixel(x, y), textColour, 40) ? 1 : 0;
    }
    return drawn;
}

} // namespace

TEST_F(ReplayTrailTest, TheEndingDimsTheGridAndCentresALegibleBadge)
{
    const QColor paleYellow(255, 244, 170);
    const QColor darkBlue(20, 40, 120);
    const QColor darkText = QColor::fromRgbF(0.11f, 0.11f, 0.12f);
    for (const auto &[badgeColour, textColour] : {std::pair {paleYellow, darkText}, std::pair {darkBlue, QColor(Qt::white)}}) {
        SCOPED_TRACE(badgeColour.name().toStdString());
        const DrawnEnding drawn = drawEnding(u"Solved in 2:05!"_s, badgeColour, textColour);
        // Black at 18 % over white.
        EXPECT_NEAR(qRed(drawn.image.pixel(2, 2)), 209, 1);
        ASSERT_FALSE(drawn.badge.isEmpty());
        EXPECT_NEAR(drawn.badge.center().x(), 300, 2);
        EXPECT_NEAR(drawn.badge.center().y(), 200, 2);
        // A 30-point font (7.5 % of 400) with its padding.
        EXPECT_GT(drawn.badge.height(), 50);
        // At most 420 pixels of text, 27 of padding on each side and 2 of tolerance: 476.
        EXPECT_LT(drawn.badge.width(), 0.7 * 600 + 2 * 0.9 * 30 + 2);
        EXPECT_GT(drawn.textPixels, 100) << "the text shows in its colour";
        // The shadow darkens what lies just below the badge, not what lies above it.
        const int x = drawn.badge.center().x();
        EXPECT_LT(qRed(drawn.image.pixel(x, drawn.badge.bottom() + 4)), qRed(drawn.image.pixel(x, drawn.badge.top() - 4)) - 5);
    }

    const DrawnEnding shortMessage = drawEnding(u"Solved!"_s, darkBlue, Qt::white);
    const DrawnEnding longMessage = drawEnding(u"Solved in a very long time indeed, after many evenings of thought!"_s, darkBlue, Qt::white);
    EXPECT_LT(longMessage.badge.height(), shortMessage.badge.height()) << "a long message takes a smaller font";
    EXPECT_LE(longMessage.badge.width(), 600);
    EXPECT_GT(longMessage.badge.width(), 0.7 * 600) << "the text itself fills 70 % of the width";

    // Invisible at the start of the pop-in: only the dim shows, at no strength.
    QImage start(200, 100, QImage::Format_ARGB32_Premultiplied);
    start.fill(Qt::white);
    {
        QPainter painter(&start);
        // At time 0 both scale and opacity are 0, so the centre, where the badge would sit, has to
        // stay plain white.
        const auto appearance = SolvingReplayEngine::endingAppearance(0);
        SolvingReplayEngine::drawEnding(painter, QRectF(0, 0, 200, 100), u"Solved!"_s, darkBlue, appearance.scale, appearance.opacity, std::nullopt);
    }
    EXPECT_EQ(start.pixel(100, 50), QColor(Qt::white).rgb());
}
