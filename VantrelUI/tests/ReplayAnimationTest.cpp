// The replay's animated GIF: which frames are drawn with which trail and selection, how long each shows, the
// ending and the opening picture, the GIF read back, and the temporary files exports wait in.

#include "ReplayTestSupport.h"

#include <VantrelUI/Replay/ReplayAnimationBuilder.h>
#include <VantrelUI/Replay/ReplayAnimationRenderJob.h>
#include <VantrelUI/Replay/ReplayTemporaryFiles.h>
#include <VantrelUI/Replay/SolvingReplayEngine.h>

#include <KTUIKit/Images/KTImage.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <numeric>

using namespace Qt::StringLiterals;
using namespace replaytest;

namespace
{

/** What the builder asked the grid to draw, frame by frame. */
struct DrawCall
{
    qsizetype entries = 0; // non-empty entries of the puzzle at the time
    // An empty trail still counts as true, which sets frame 1 apart from the opening grid, drawn
    // with no trail at all.
    bool hasStrengths = false;
    std::optional<GridPosition> selected;
};

// The function from drawFrame keeps a pointer to this object, so a Recorder has to stay in place
// and alive for as long as a builder or a job may still draw with it.
struct Recorder
{
    // Read at each drawing. It has to be the very clone the builder applies steps to, or the entry
    // counts say nothing about the frame.
    std::shared_ptr<CrosswordPuzzle> puzzle;
    QList<DrawCall> calls;

    ReplayAnimationBuilder::DrawFrame drawFrame()
    {
        return [this](const SolvingReplayEngine::Strengths &strengths, std::optional<GridPosition> selected) -> std::optional<QImage> {
            calls.append(DrawCall {puzzle->userEnteredAnswers().size(), strengths.has_value(), selected});
            // Each drawing is an image of its own, so frames that merged cannot be told apart from drawn ones.
            QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
            // The call is already counted, so the first picture has hue 37, the second 74 and the
            // tenth 370 - 360 = 10. As 37 and 360 share no factor, hues repeat only after 360
            // drawings.
            image.fill(QColor::fromHsv(int(calls.size() * 37 % 360), 200, 200));
            return image;
        };
    }
};

struct Built
{
    ReplayAnimationBuilder::Frames frames;
    Recorder recorder;
};

// Runs the whole path once: a history with one step per square, an engine made from it, and a
// fresh clone that builder and recorder share. The builder ends with this function, so nothing
// draws through the recorder once the result is handed back.
Built build(qint64 width, qint64 height, ReplayDuration duration, bool showsTime = false)
{
    auto source = makePuzzle(width, height);
    source->solvingHistory().setSessions({typedSolve(width, height, 2.0)});
    auto engine = SolvingReplayEngine::make(*source);
    Built built;
    built.recorder.puzzle = engine->freshPuzzleClone();
    ReplayAnimationBuilder builder(engine->timeline(), duration, built.recorder.puzzle, QColor(20, 40, 120), showsTime, built.recorder.drawFrame());
    built.frames = builder.buildAll();
    return built;
}

QList<int> hundredths(const ReplayAnimationBuilder::Frames &frames)
{
    QList<int> result;
    for (const auto &frame : frames)
        result.append(int(std::lround(frame.duration * 100)));
    return result;
}

/** Lets the job's slices, encoding and delivery run until it ends (or a generous number of rounds passed). */
void settle(const std::shared_ptr<ReplayAnimationRenderJob> &job)
{
    // A job goes back and forth between main queue and worker pool, so each round waits for the
    // pool and then delivers what it queued. The cap keeps a job that never ends from looping here
    // for ever.
    for (int round = 0; round < 200 && !job->isFinished(); ++round) {
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
    }
}

// The fade is a process-wide default that some tests set to 0. Removing it before each test gives
// the built-in fade whatever ran earlier, and removing it afterwards keeps it out of other suites.
class ReplayAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::UserDefaults::standard().removeObject(SolvingReplayEngine::TrailFadeDurationKey); }
    void TearDown() override { platform::UserDefaults::standard().removeObject(SolvingReplayEngine::TrailFadeDurationKey); }
};

} // namespace

// A frame lasts 0.08 s: 1 s gives 12.5 frames and 15 s gives 187.5, both going up to the next
// whole number, while 30 s gives 375 exactly.
TEST_F(ReplayAnimationTest, FrameCountsFollowTheDurationAndTheFade)
{
    const QList<std::pair<ReplayDuration, int>> stepFrames {{ReplayDuration::seconds1, 13}, {ReplayDuration::seconds5, 63}, {ReplayDuration::seconds15, 188},
        {ReplayDuration::seconds30, 375}, {ReplayDuration::minute1, 750}};
    for (const auto &[duration, frames] : stepFrames)
        EXPECT_EQ(ReplayAnimationBuilder::stepFrameCount(duration), frames) << replayDurationSeconds(duration);
    // The tail lets the trail fade after the last step. Half a second less of fade saves six
    // frames (0.48 s), and without a fade a single frame remains.
    EXPECT_EQ(ReplayAnimationBuilder::tailFrameCount(1.0), 24);
    EXPECT_EQ(ReplayAnimationBuilder::tailFrameCount(0.0), 1);
    EXPECT_EQ(ReplayAnimationBuilder::tailFrameCount(0.5), 18);
}

TEST_F(ReplayAnimationTest, TheSquareAStepSelectsIsTheFirstOfItsFirstActionOverSquares)
{
    const GridPosition a {3, 1};
    const GridPosition b {0, 2};
    // The order of squares inside an action counts, not their place in the grid: check({b, a})
    // gives b. Actions without squares are passed over, so the unknown action and the stopped
    // timer do not hide the change to b. A change made without its parameters names no square and
    // selects nothing.
    const QList<std::pair<SolvingStep, std::optional<GridPosition>>> cases {
        {change(3, 1, u"A"_s), a},
        {SolvingStep(SolvingStep::Action::check({b, a})), b},
        {SolvingStep(SolvingStep::Action::reveal({a})), a},
        {SolvingStep({SolvingStep::Action::unknown(u"j@(1/1)"_s), SolvingStep::Action::stopTimer(), SolvingStep::Action::change(b, u"B"_s)}), b},
        {SolvingStep(SolvingStep::Action::reset()), std::nullopt},
        {SolvingStep(SolvingStep::Action::withParameters(SolvingStep::Action::Kind::change, {})), std::nullopt},
        {SolvingStep(), std::nullopt},
    };
    for (const auto &[step, expected] : cases)
        EXPECT_EQ(ReplayAnimationBuilder::primaryGridPosition(step), expected) << step.shorthandDescription().toStdString();
}

// By frame q, 100 * q / 188 steps are in, rounded down: 0 at frame 1 and 1 at frame 2 (1.06). As
// the ratio is below one, a frame adds one step or none.
TEST_F(ReplayAnimationTest, AHundredStepsSpreadOverTheFifteenSecondFrames)
{
    const Built built = build(10, 10, ReplayDuration::seconds15);
    const QList<DrawCall> &calls = built.recorder.calls;
    ASSERT_GT(calls.size(), 3);
    EXPECT_EQ(calls.at(0).entries, 0) << "the opening grid is empty";
    EXPECT_FALSE(calls.at(0).hasStrengths);
    // Frame 1 applies nothing new but has a trail (empty) where the opening had none: drawn. Frame 2 applies the
    // first step and selects its square.
    EXPECT_EQ(calls.at(1).entries, 0);
    EXPECT_FALSE(calls.at(1).selected.has_value());
    EXPECT_EQ(calls.at(2).entries, 1);
    EXPECT_EQ(calls.at(2).selected, (GridPosition {0, 0}));
    // Steps go in one at a time (188 frames for 100 steps), each drawn with its square selected.
    QList<qsizetype> stepCounts;
    // Frames drawn just because the trail fades pass no selection, so the calls that have one are
    // those that applied a step. A step drawn twice or skipped would break the run from 1 to 100.
    for (const DrawCall &call : calls) {
        if (call.selected)
            stepCounts.append(call.entries);
    }
    QList<qsizetype> expected(100);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(stepCounts, expected);

    // 1.0 s opening picture, 0.08 s empty grid, 212 loop frames of 0.08 s (merged ones lengthened), 26 of 0.04 and 3 s.
    const QList<int> delays = hundredths(built.frames);
    EXPECT_EQ(delays.first(), 100);
    EXPECT_EQ(delays.at(1), 8);
    EXPECT_EQ(delays.last(), 300);
    // Index size - 27 is the first of the 26 badge frames, with the final rest behind them. The
    // pop-in takes 26 * 0.04 = 1.04 s.
    EXPECT_EQ(delays.mid(delays.size() - 27, 26), QList<int>(26, 4));
    // A merged frame gives its time to the one before, so the sum holds however many merge. 212 is
    // the 188 step frames plus the 24 tail frames of a one-second fade, making 8 + 1696 = 1704
    // hundredths.
    const int loop = std::accumulate(delays.begin() + 1, delays.end() - 27, 0);
    EXPECT_EQ(loop, 8 + 212 * 8);
    EXPECT_EQ(built.frames.front().image, built.frames.back().image) << "the GIF opens and ends on the finished picture";
}

TEST_F(ReplayAnimationTest, FourHundredStepsInThirteenFramesSelectTheLastSquareOfEach)
{
    const Built built = build(20, 20, ReplayDuration::seconds1);
    QList<std::pair<qsizetype, GridPosition>> stepFrames;
    for (const DrawCall &call : built.recorder.calls) {
        if (call.selected)
            stepFrames.append({call.entries, *call.selected});
    }
    ASSERT_EQ(stepFrames.size(), 13);
    for (int q = 1; q <= 13; ++q) {
        // Integer division puts 30 steps into frame 1, so its selection is the square of step 30,
        // at cell offset 29. Frame 2 has 61 steps and offset 60, and frame 13 reaches 400 exactly.
        const qsizetype applied = std::min<qsizetype>(400 * q / 13, 400);
        EXPECT_EQ(stepFrames.at(q - 1).first, applied) << q;
        EXPECT_EQ(stepFrames.at(q - 1).second, GridPosition::fromCellOffset(applied - 1, 20)) << q;
    }
}

TEST_F(ReplayAnimationTest, WithoutATrailEveryFrameWithoutNewStepsLengthensTheOneBefore)
{
    // Has to come before build, which makes the engine and the builder. A fade of 0 turns the
    // trail off, and a frame that applies no step then looks just like the one before.
    platform::UserDefaults::standard().setValue(SolvingReplayEngine::TrailFadeDurationKey, 0.0);
    const Built built = build(10, 10, ReplayDuration::seconds15);
    for (const DrawCall &call : built.recorder.calls)
        EXPECT_FALSE(call.hasStrengths);
    // The opening grid, one frame per step, no frame of its own for the single tail frame.
    EXPECT_EQ(built.recorder.calls.size(), 1 + 100);
    const QList<int> delays = hundredths(built.frames);
    // The opening picture, the empty grid, one frame per step, 26 badge frames and the rest: 129.
    // The badge is painted over the last picture, so those frames never reach the recorder.
    ASSERT_EQ(delays.size(), 1 + 1 + 100 + 26 + 1);
    // The empty grid shows through frame 1; each step until the next, the last through the tail frame.
    EXPECT_EQ(delays.at(1), 16);
    const int loop = std::accumulate(delays.begin() + 1, delays.end() - 27, 0);
    EXPECT_EQ(loop, 8 + (188 + 1) * 8);
}

TEST_F(ReplayAnimationTest, TheGIFReadsBackWithTheFramesAndDelays)
{
    platform::UserDefaults::standard().setValue(SolvingReplayEngine::TrailFadeDurationKey, 0.0);
    Built built = build(5, 5, ReplayDuration::seconds1, true);
    const auto gif = KTImage::animatedGIFData(built.frames, 0);
    ASSERT_TRUE(gif);
    const auto image = KTImage::fromData(*gif);
    ASSERT_TRUE(image);
    const int count = int(built.frames.size());
    ASSERT_EQ(int(image->cgImages().size()), count);
    EXPECT_DOUBLE_EQ(image->nextImageDelay(0, 0).value(), 1.0);
    // 25 steps over 13 frames put one step into frame 1 already, so the empty grid is not
    // lengthened here and keeps 0.08 s, unlike the 0.16 s of the slower replay above.
    EXPECT_DOUBLE_EQ(image->nextImageDelay(1, 0).value(), 0.08);
    EXPECT_DOUBLE_EQ(image->nextImageDelay(count - 2, 0).value(), 0.04);
    EXPECT_DOUBLE_EQ(image->nextImageDelay(count - 1, 0).value(), 3.0);
    EXPECT_EQ(image->cgImages().front(), image->cgImages().back());
}

TEST_F(ReplayAnimationTest, AnEmptyTimelineOrNothingDrawnGivesNoFrames)
{
    auto puzzle = makePuzzle(3, 3);
    auto engine = SolvingReplayEngine::make(*puzzle);
    Recorder recorder {engine->freshPuzzleClone(), {}};
    ReplayAnimationBuilder empty(engine->timeline(), ReplayDuration::seconds1, recorder.puzzle, Qt::blue, false, recorder.drawFrame());
    EXPECT_TRUE(empty.isFinished());
    EXPECT_TRUE(empty.buildAll().empty());
    EXPECT_TRUE(recorder.calls.isEmpty());

    puzzle->solvingHistory().setSessions({typedSolve(3, 3, 1.0)});
    engine = SolvingReplayEngine::make(*puzzle);
    int asked = 0;
    // Each drawing fails here. With no picture to put the badge on, the result is empty rather
    // than an ending alone.
    ReplayAnimationBuilder failing(engine->timeline(), ReplayDuration::seconds1, engine->freshPuzzleClone(), Qt::blue, false,
        [&](const SolvingReplayEngine::Strengths &, std::optional<GridPosition>) -> std::optional<QImage> {
            ++asked;
            return std::nullopt;
        });
    EXPECT_TRUE(failing.buildAll().empty());
    EXPECT_GT(asked, 1) << "a failed opening leaves nothing to lengthen, and the builder goes on";
}

TEST_F(ReplayAnimationTest, TheEndingFramesPopTheBadgeInOverTheLastPicture)
{
    QImage base(400, 240, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::white);
    const QColor badge(20, 40, 120);
    const auto start = renderReplayEndingFrame(base, u"Solved!"_s, badge, SolvingReplayEngine::endingAppearance(0.04));
    const auto rest = renderReplayEndingFrame(base, u"Solved!"_s, badge, SolvingReplayEngine::EndingAppearance {});
    ASSERT_TRUE(start && rest);
    EXPECT_EQ(rest->size(), base.size());
    // At rest the badge's left padding (an 18-point font: about 112 points wide in all) is in its own colour;
    // early in the pop-in the badge is a third of that size and faint.
    const QPoint probe(152, 120);
    EXPECT_LT(std::abs(qBlue(rest->pixel(probe)) - badge.blue()), 6);
    EXPECT_GT(qBlue(start->pixel(probe)), 150);
    EXPECT_FALSE(renderReplayEndingFrame(QImage(), u"Solved!"_s, badge, {}).has_value());
}

TEST(ReplayTemporaryFiles, EachWriteHasAFolderOfItsOwnInOursAndOldFoldersGoAtLaunch)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // Kept so that the variable can be put back at the end. A null value means it was not set at
    // all, which differs from being set to nothing.
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    namespace fs = std::filesystem;

    const auto first = writeTemporaryAnimationFile("GIF89a one", u"Puzzle Replay.gif"_s);
    const auto second = writeTemporaryAnimationFile("GIF89a two", u"Puzzle Replay.gif"_s);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->fileName(), u"Puzzle Replay.gif"_s);
    QFile file(first->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("GIF89a one"));
    const fs::path ours = fs::path(first->toLocalFile().toStdString()).parent_path().parent_path();
    EXPECT_EQ(ours.parent_path(), fs::path(temporary.path().toStdString()));
    // The mask keeps the nine read, write and execute bits. What remains must be 0700, so that
    // other users cannot look in.
    EXPECT_EQ(fs::status(ours).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(writeTemporaryAnimationFile("x", u"../escape.gif"_s).has_value());

    // A folder from two days ago goes with what it holds; a link in it to a folder outside leaves that folder be.
    const fs::path outside = fs::path(temporary.path().toStdString()) / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    const fs::path old = fs::path(first->toLocalFile().toStdString()).parent_path();
    fs::create_directory_symlink(outside, old / "link");
    fs::create_directory_symlink(outside, ours / "top-level-link");
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // Adding the link changed the folder's modification time, so the time is set back last; done
    // earlier, the folder would look fresh and stay.
    fs::last_write_time(old, twoDaysAgo);
    removeStaleTemporaryAnimationFolders();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(second->toLocalFile().toStdString())) << "a fresh folder stays";
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::is_symlink(ours / "top-level-link"));

    // Our name taken by a link (someone else's doing) is refused.
    fs::remove_all(ours);
    fs::create_directory_symlink(outside, ours);
    EXPECT_FALSE(replayTemporaryFolder().has_value());
    EXPECT_FALSE(writeTemporaryAnimationFile("x", u"a.gif"_s).has_value());
    removeStaleTemporaryAnimationFolders();
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    fs::remove(ours);

    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
}

TEST_F(ReplayAnimationTest, ACancelledRenderEndsBetweenSlicesWithNothing)
{
    auto source = makePuzzle(5, 5);
    source->solvingHistory().setSessions({typedSolve(5, 5, 1.0)});
    auto engine = SolvingReplayEngine::make(*source);
    Recorder recorder {engine->freshPuzzleClone(), {}};
    int encodings = 0;
    // A budget of zero, the last argument, ends a slice after one frame, which makes progress
    // countable. Starting draws nothing by itself: the two event rounds below give exactly two
    // slices.
    auto job = ReplayAnimationRenderJob::start(
        std::make_unique<ReplayAnimationBuilder>(engine->timeline(), ReplayDuration::seconds1, recorder.puzzle, Qt::blue, false, recorder.drawFrame()),
        [&](const ReplayAnimationBuilder::Frames &) {
            ++encodings;
            return std::optional<QByteArray>("GIF");
        },
        0.0);
    QList<std::optional<QByteArray>> results;
    job->addCompletion([&](const std::optional<QByteArray> &data) { results.append(data); });
    job->addCompletion([&](const std::optional<QByteArray> &data) { results.append(data); });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(job->slicesRun(), 2);
    EXPECT_EQ(recorder.calls.size(), 2) << "a slice of no budget draws one frame";
    job->cancel();
    // Gives anything still under way the chance to run, so that the unchanged counts mean
    // something.
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    EXPECT_EQ(job->slicesRun(), 2);
    EXPECT_EQ(recorder.calls.size(), 2);
    EXPECT_EQ(encodings, 0);
    EXPECT_EQ(results, (QList<std::optional<QByteArray>> {std::nullopt, std::nullopt})) << "every waiter hears, with nothing";

    // Uncancelled, the same render reaches the encoder once and everyone shares its result.
    results.clear();
    auto whole = ReplayAnimationRenderJob::start(std::make_unique<ReplayAnimationBuilder>(engine->timeline(), ReplayDuration::seconds1,
                                                     engine->freshPuzzleClone(), Qt::blue, false, recorder.drawFrame()),
        [&](const ReplayAnimationBuilder::Frames &frames) {
            ++encodings;
            return std::optional<QByteArray>(QByteArray::number(qsizetype(frames.size())));
        });
    whole->addCompletion([&](const std::optional<QByteArray> &data) { results.append(data); });
    settle(whole);
    ASSERT_TRUE(whole->isFinished());
    EXPECT_EQ(encodings, 1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.constFirst().has_value());
    // Nothing is drained after this call, so the completion has to run inside addCompletion
    // itself.
    whole->addCompletion([&](const std::optional<QByteArray> &data) { results.append(data); });
    EXPECT_EQ(results.size(), 2) << "a late asker hears at once";
}

TEST_F(ReplayAnimationTest, WithoutAnEncoderOfItsOwnARenderCompressesEachFrameAsItIsDrawn)
{
    auto source = makePuzzle(5, 5);
    source->solvingHistory().setSessions({typedSolve(5, 5, 1.0)});
    auto engine = SolvingReplayEngine::make(*source);
    const auto makeBuilder = [&](Recorder &recorder) {
        recorder.puzzle = engine->freshPuzzleClone();
        return std::make_unique<ReplayAnimationBuilder>(engine->timeline(), ReplayDuration::seconds1, recorder.puzzle, Qt::blue, false, recorder.drawFrame());
    };

    // Cancelled after three frames went to the worker pool: every waiter hears, with nothing.
    Recorder cancelled;
    auto job = ReplayAnimationRenderJob::start(makeBuilder(cancelled), {}, 0.0);
    QList<std::optional<QByteArray>> results;
    job->addCompletion([&](const std::optional<QByteArray> &data) { results.append(data); });
    for (int slice = 0; slice < 3; ++slice)
        QCoreApplication::sendPostedEvents();
    EXPECT_EQ(cancelled.calls.size(), 3);
    job->cancel();
    settle(job);
    EXPECT_EQ(job->slicesRun(), 3);
    EXPECT_EQ(cancelled.calls.size(), 3);
    EXPECT_EQ(results, QList<std::optional<QByteArray>> {std::nullopt});

    // Uncancelled: the GIF of the whole list, byte for byte.
    Recorder streamed;
    // Both recorders start empty, so their nth drawings have the same colour. Without that the two
    // GIFs could not match byte for byte.
    Recorder listed;
    const auto expected = KTImage::animatedGIFData(makeBuilder(listed)->buildAll(), 0);
    ASSERT_TRUE(expected);
    results.clear();
    auto complete = ReplayAnimationRenderJob::start(makeBuilder(streamed));
    complete->addCompletion([&](const std::optional<QByteArray> &data) { results.append(data); });
    settle(complete);
    ASSERT_TRUE(complete->isFinished());
    EXPECT_EQ(results, QList<std::optional<QByteArray>> {expected});
}
