/*
 * Turns a solving timeline into GIF frames with a small state machine: opening, steps, ending,
 * finished. runSlice() does one unit of work per pass, and drawFrame() replays the timeline onto
 * the puzzle in place, so frames must be drawn in ascending order. The caller's draw function
 * makes the grid images; appendFrame() stores each with its duration and passes it to the frame
 * handler if one is set. appendEnding() then paints over the newest stored image and puts the
 * final result in front.
 */
#include "ReplayAnimationBuilder.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QPainter>

#include <cmath>

namespace
{

using ActionKind = SolvingStep::Action::Kind;

} // namespace

ReplayAnimationBuilder::ReplayAnimationBuilder(const SolvingReplayEngine::Timeline &timeline, ReplayDuration targetDuration,
    std::shared_ptr<CrosswordPuzzle> puzzle, const QColor &badgeColor, bool showsSolvingTime, DrawFrame drawFrame)
    : m_timeline(timeline)
    , m_puzzle(std::move(puzzle))
    , m_badgeColor(badgeColor)
    , m_showsSolvingTime(showsSolvingTime)
    , m_draw(std::move(drawFrame))
    , m_stepFrames(stepFrameCount(targetDuration))
{
    m_fade = SolvingReplayEngine::trailFadeDuration();
    m_totalFrames = m_stepFrames + tailFrameCount(m_fade);
    // Taken from frameTime() like the times in drawFrame(), so the comparison there turns true
    // exactly at frame m_stepFrames: with 13 step frames, at 13 × 0.08 = 1.04 s.
    m_fadeStart = frameTime(m_stepFrames);
    if (m_timeline.isEmpty())
        m_phase = Phase::finished;
}

int ReplayAnimationBuilder::stepFrameCount(ReplayDuration duration)
{
    // One second gives 12.5, which lround() takes away from zero to 13. The lower bound of 1 keeps
    // the division by the step frames in drawFrame() valid.
    return std::max(1, int(std::lround(replayDurationSeconds(duration) / FrameInterval)));
}

int ReplayAnimationBuilder::tailFrameCount(double fadeDuration)
{
    // The negated test also catches NaN, which compares false with everything; an infinite fade
    // could not be converted to int below.
    if (!(fadeDuration > 0) || !std::isfinite(fadeDuration))
        return 1;
    // A fade of 1 s gives 1.88 / 0.08 = 23.5, so 24 frames: rounding up keeps the tail from ending
    // early.
    return int(std::ceil((0.8 + fadeDuration + FrameInterval) / FrameInterval));
}

double ReplayAnimationBuilder::frameTime(qint64 frames)
{
    // Whole frames times the interval, so that equal frame counts give exactly equal times.
    return std::floor(double(frames) * FrameInterval / FrameInterval + 0.000001) * FrameInterval;
}

std::optional<GridPosition> ReplayAnimationBuilder::primaryGridPosition(const SolvingStep &step)
{
    for (const SolvingStep::Action &action : step.actions()) {
        switch (action.kind()) {
        case ActionKind::change:
        case ActionKind::check:
        case ActionKind::reveal:
        case ActionKind::foundEntry:
            // The first action of these kinds decides, even when it has no squares: later actions
            // are then not tried.
            if (action.parameters().isEmpty())
                return std::nullopt;
            return action.parameters().constFirst().gridPosition;
        default:
            break;
        }
    }
    return std::nullopt;
}

bool ReplayAnimationBuilder::runSlice(double budgetSeconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The budget is checked after each unit of work, so even a zero budget makes progress and
    // repeated calls reach the end.
    do {
        switch (m_phase) {
        case Phase::opening:
            drawOpening();
            m_phase = Phase::steps;
            break;
        case Phase::steps:
            // Frames run from 1 to m_totalFrames inclusive; the opening stands for frame 0, where
            // no step is applied yet.
            drawFrame(m_nextFrame++);
            if (m_nextFrame > m_totalFrames)
                m_phase = Phase::ending;
            break;
        // The whole ending is one unit of work, so this pass can run well past the budget.
        case Phase::ending:
            appendEnding();
            m_phase = Phase::finished;
            break;
        case Phase::finished:
            break;
        }
    } while (m_phase != Phase::finished && double(elapsed.nsecsElapsed()) / 1e9 < budgetSeconds);
    return isFinished();
}

ReplayAnimationBuilder::Frames ReplayAnimationBuilder::buildAll()
{
    while (!runSlice(1e9)) { }
    return takeFrames();
}

std::vector<double> ReplayAnimationBuilder::durations(const Frames &frames)
{
    std::vector<double> result;
    result.reserve(frames.size());
    for (const KTImage::AnimatedGIFFrame &frame : frames)
        result.push_back(frame.duration);
    return result;
}

void ReplayAnimationBuilder::appendFrame(const QImage &image, double duration)
{
    if (m_frameHandler) {
        // Only the newest image is drawn on again (by the ending); the handler has the others.
        if (!m_frames.empty())
            m_frames.back().image = QImage();
        m_frameHandler(image, FramePlacement::appended);
    }
    // The entry is kept with a handler too: the ending needs its image, and its duration may still
    // grow through lengthening.
    m_frames.push_back({image, duration});
}

void ReplayAnimationBuilder::drawOpening()
{
    m_puzzle->setNotificationsEnabled(false);
    if (const std::optional<QImage> image = m_draw(std::nullopt, std::nullopt))
        appendFrame(*image, FrameInterval);
}

void ReplayAnimationBuilder::appendOrLengthen(const std::optional<QImage> &image)
{
    if (image)
        appendFrame(*image, FrameInterval);
}

void ReplayAnimationBuilder::drawFrame(int frame)
{
    // Never zero here, since an empty timeline starts out finished; the division by count below
    // relies on that.
    const qsizetype count = m_timeline.size();
    // Spreads the steps evenly: with 10 steps over 13 frames, frame 1 has 10 / 13 = 0 steps
    // applied, frame 2 has 1 and frame 13 has all 10. In the tail the quotient passes count and is
    // clamped.
    const qsizetype target = std::min<qsizetype>(count * frame / m_stepFrames, count);
    // With more steps than frames several are applied at once: 100 steps over 13 frames put 7 into
    // frame 1, and only the last of them sets the selected square.
    for (qsizetype i = m_applied; i < target; ++i)
        SolvingReplayEngine::applyStep(*m_puzzle, m_timeline.at(i).step);
    const double time = frameTime(frame);
    const qint64 stepFrames = m_stepFrames;
    // The callback must invert the target formula, or a trail would start before or after its
    // entry appears. For 10 steps over 13 frames, entry 0 gives (10 + 13 - 1) / 10 = 2, the frame
    // in which target first becomes 1.
    SolvingReplayEngine::Strengths strengths = SolvingReplayEngine::recentEntryStrengths(m_timeline, target, time, [count, stepFrames](qsizetype i) {
        // The frame at which entry i was applied: ceil((i + 1) × stepFrames / count), in integers.
        return frameTime((count + stepFrames * (i + 1) - 1) / count);
    });
    if (time >= m_fadeStart)
        SolvingReplayEngine::mergeStrengths(
            strengths, SolvingReplayEngine::fadeOutSweepStrengths(m_puzzle->gridHeight(), m_puzzle->gridWidth(), time - m_fadeStart));

    const auto lengthenLast = [this] {
        // Only an opening that could not be drawn leaves nothing to lengthen; the time is then simply not shown.
        if (!m_frames.empty())
            m_frames.back().duration += FrameInterval;
    };
    // New steps always need a drawing, even if the strengths equal those of the frame before,
    // because the grid itself changed.
    if (m_applied < target)
        appendOrLengthen(m_draw(strengths, primaryGridPosition(m_timeline.at(target - 1).step)));
    else if (!strengths) {
        // The trail has just gone, so one drawing without it is needed; the unchanged frames after
        // that only add time.
        if (m_previousStrengths)
            appendOrLengthen(m_draw(std::nullopt, std::nullopt));
        else
            lengthenLast();
    } else if (m_previousStrengths && *m_previousStrengths == *strengths)
        lengthenLast();
    else
        appendOrLengthen(m_draw(strengths, std::nullopt));
    // Remembered even when the draw failed or was skipped, as the next frame is compared with this
    // one.
    m_previousStrengths = std::move(strengths);
    m_applied = target;
}

void ReplayAnimationBuilder::appendEnding()
{
    if (m_frames.empty())
        return;
    const double solvingTime = m_showsSolvingTime ? m_puzzle->coalescedElapsedSolvingTime() : 0.0;
    const QString message = SolvingReplayEngine::solvedMessage(solvingTime);
    // A copy that shares its pixels until changed. It must be taken before the first append below,
    // because appendFrame() clears the stored image when a handler is set.
    QImage base = m_frames.back().image;
    base.setDevicePixelRatio(1.0);
    // Each frame joins the list as it is drawn, so that a frame handler can take it at once.
    QImage last;
    const auto append = [&](const std::optional<QImage> &image, double duration) {
        if (!image)
            return;
        appendFrame(*image, duration);
        last = *image;
    };
    // Starts one interval in, as the last step frame already shows the grid without the badge; the
    // resting appearance follows separately with its longer hold.
    for (double t = EndingFrameInterval; t < SolvingReplayEngine::EndingAnimationDuration; t += EndingFrameInterval)
        append(renderReplayEndingFrame(base, message, m_badgeColor, SolvingReplayEngine::endingAppearance(t)), EndingFrameInterval);
    append(renderReplayEndingFrame(base, message, m_badgeColor, SolvingReplayEngine::EndingAppearance {}), SolvingReplayEngine::EndingHoldDuration);
    // Null when no ending frame could be rendered; the step frames then stay as they are, without
    // an opening picture.
    if (last.isNull())
        return;
    // The GIF opens on the finished, badged grid, held for a moment.
    m_frames.insert(m_frames.begin(), KTImage::AnimatedGIFFrame {last, SolvingReplayEngine::OpeningHoldDuration});
    // The insertion above goes round appendFrame(), which would clear the newest image and report
    // this picture as appended.
    if (m_frameHandler)
        m_frameHandler(last, FramePlacement::prepended);
}

std::optional<QImage> renderReplayEndingFrame(
    const QImage &base, const QString &message, const QColor &badgeColor, const SolvingReplayEngine::EndingAppearance &appearance)
{
    if (base.isNull())
        return std::nullopt;
    QImage frame(base.size(), QImage::Format_ARGB32_Premultiplied);
    // QImage comes back null when the size is invalid or the memory cannot be allocated.
    if (frame.isNull())
        return std::nullopt;
    frame.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // A new QImage has uninitialised pixels, which would show through wherever the base is
    // transparent.
    frame.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image it draws on is returned.
        QPainter painter(&frame);
        painter.drawImage(QRect(QPoint(0, 0), base.size()), base);
        SolvingReplayEngine::drawEnding(
            painter, QRectF(0, 0, base.width(), base.height()), message, badgeColor, appearance.scale, appearance.opacity, appearance.shimmerPosition);
    }
    return frame;
}
