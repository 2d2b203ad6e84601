// The replay's content controller: the animated GIF, rendered once per set of options, and its copy and save.

#include "SolvingReplayContentViewController.h"

#include <VantrelUI/Logging.h>
#include <VantrelUI/Replay/ReplayAnimationBuilder.h>
#include <VantrelUI/Replay/ReplayAnimationMimeData.h>
#include <VantrelUI/Replay/ReplayAnimationRenderJob.h>
#include <VantrelUI/Replay/ReplayGIFCompression.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>

#include <KTFoundation/Types/KTFileType.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/UI/Panels/SavePanel.h>
#include <Platform/UI/Services/Pasteboard.h>

#include <QApplication>
#include <QDrag>
#include <QPixmap>
#include <QTextBoundaryFinder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

/** The MIME type of the GIF type identifier ("com.compuserve.gif"). */
QString gifMimeType()
{
    // Looked up once, at the first call, and shared by the copy and the save panel. The literal
    // type steps in when the identifier is unknown or its type names no MIME type.
    static const QString type = [] {
        const std::optional<KTFileType> gif = KTFileType::typeWithIdentifier(u"com.compuserve.gif"_s);
        return gif && !gif->preferredMIMEType().isEmpty() ? gif->preferredMIMEType() : u"image/gif"_s;
    }();
    return type;
}
// Linux refuses longer names.
constexpr qsizetype MaximumFileNameBytes = 255;

} // namespace

// The value under which GIFs are cached and renders compared. Since every field takes part in the
// comparison, a new step, another duration or a switched option each makes the earlier GIF count
// as outdated.
SolvingReplayContentViewController::AnimationSettings SolvingReplayContentViewController::currentAnimationSettings() const
{
    return AnimationSettings {m_isSpoilerFree, showsSolvingTime(), m_engine->targetDuration(), m_engine->totalSteps(), palette(m_isSpoilerFree).names(),
        SolvingReplayEngine::trailFadeDuration()};
}

void SolvingReplayContentViewController::setAnimationEncoder(std::function<std::optional<QByteArray>(const std::vector<KTImage::AnimatedGIFFrame> &)> encoder)
{
    m_animationEncoder = std::move(encoder);
}

// Just looks: it neither rebuilds the replay nor starts a render, whereas animationData() does
// both when needed.
bool SolvingReplayContentViewController::hasPreparedAnimation() const
{
    // Steps not yet rebuilt are missing from any GIF at hand.
    return !hasPendingRebuild() && m_cachedAnimation && m_cachedAnimation->first == currentAnimationSettings();
}

std::shared_ptr<ReplayAnimationRenderJob> SolvingReplayContentViewController::animationExport() const
{
    return m_animationExport ? m_animationExport->second : nullptr;
}

// Compares the whole settings value, so a GIF made for other options is passed over but stays in
// the single cache slot until a new one replaces it.
std::optional<QByteArray> SolvingReplayContentViewController::renderedFor(const AnimationSettings &settings) const
{
    if (m_cachedAnimation && m_cachedAnimation->first == settings)
        return m_cachedAnimation->second;
    return std::nullopt;
}

// `completion` may run before this returns (GIF at hand, or no builder); otherwise it runs when
// the render ends. Callers must be ready for both orders.
void SolvingReplayContentViewController::animationData(std::function<void(const std::optional<QByteArray> &)> completion)
{
    // The GIF shows every step made so far, also those of a burst not yet rebuilt.
    reloadPendingReplay();
    // Read after the rebuild above, which can raise the step count; settings taken earlier would
    // describe a GIF without the newest steps.
    const AnimationSettings settings = currentAnimationSettings();
    if (const std::optional<QByteArray> cached = renderedFor(settings)) {
        completion(cached);
        return;
    }
    // There is one slot for a render. One for other options gives it up here, and its waiters come
    // back through the completion below to ask for the new options.
    if (m_animationExport && !(m_animationExport->first == settings)) {
        m_animationExport->second->cancel();
        m_animationExport.reset();
    }
    // A render still in the slot has the same settings, so this caller joins it: a copy during the
    // preparation in the completion window costs no second render.
    if (!m_animationExport) {
        const std::shared_ptr<ReplayAnimationRenderJob> job = startRender(settings);
        if (!job) {
            completion(std::nullopt);
            return;
        }
        m_animationExport = std::pair {settings, job};
    }
    QPointer<SolvingReplayContentViewController> self(this);
    // The settings are captured as they were at the request, so the completion can tell a change
    // of options from a render that simply gave nothing.
    m_animationExport->second->addCompletion([self, settings, completion](const std::optional<QByteArray> &data) {
        if (data || !self) {
            completion(data);
            return;
        }
        // The options changed while this render ran: ask again for the new ones.
        if (!(self->currentAnimationSettings() == settings)) {
            // For example, spoiler-free is switched on while a copy waits: the old render is
            // cancelled, the waiter gets no data, the settings differ, and the same `completion`
            // is queued for the spoiler-free GIF.
            self->animationData(completion);
            return;
        }
        // A drag drew the same GIF at once and dropped this render: its waiters get that one.
        completion(self->renderedFor(settings));
    });
}

std::shared_ptr<PuzzleView> SolvingReplayContentViewController::makeAnimationPuzzleView(const std::shared_ptr<CrosswordPuzzle> &puzzle) const
{
    auto view = std::make_shared<PuzzleView>();
    view->setBackingScaleOverride(2.0);
    const double cell = AnimationCellSize;
    const double line = PuzzleGridGeometry::puzzleGridLineWidth(cell, 2.0);
    // Rounded up so that the outer grid line is not cut off: 15 squares take 15 × 14 = 210 points,
    // and with a line of 0.5 the 210.5 becomes 211.
    view->resize(int(std::ceil(double(puzzle->gridWidth()) * cell + line)), int(std::ceil(double(puzzle->gridHeight()) * cell + line)));
    view->setEditingMode(PuzzleViewEditingMode::viewing);
    view->setHighlightsFocusedWord(false);
    view->setShowsCellStatusSymbols(false);
    view->setPuzzle(puzzle);
    // Takes the controller's present options, not an AnimationSettings value. Whoever builds
    // frames must therefore pass settings that equal the present ones, as both callers of
    // makeAnimationBuilder() do.
    applyReplayAppearance(view.get());
    return view;
}

std::unique_ptr<ReplayAnimationBuilder> SolvingReplayContentViewController::makeAnimationBuilder(
    const AnimationSettings &settings, ReplayFrameRenderer::Redrawing redrawing) const
{
    std::shared_ptr<CrosswordPuzzle> puzzle;
    try {
        // The builder and its grid share this one clone, so drawing a GIF does not touch the
        // puzzle on screen.
        puzzle = m_engine->freshPuzzleClone();
    } catch (...) {
        // Any exception becomes null; startRender() beeps for it, and animationDataNow() returns
        // nothing.
        return nullptr;
    }
    // Shared because the draw function below holds it: the renderer and its grid live as long as
    // the builder keeps that function.
    auto renderer = std::make_shared<ReplayFrameRenderer>(makeAnimationPuzzleView(puzzle), redrawing);
    return std::make_unique<ReplayAnimationBuilder>(m_engine->timeline(), settings.duration, puzzle,
        SolvingReplayEngine::endingBadgeColor(palette(settings.spoilerFree).solved), settings.showsSolvingTime,
        [renderer](const SolvingReplayEngine::Strengths &strengths, std::optional<GridPosition> square) { return renderer->draw(strengths, square); });
}

// Blocks the main thread until the GIF is finished, unlike animationData(), which lets the event
// loop run between slices.
std::optional<QByteArray> SolvingReplayContentViewController::animationDataNow()
{
    reloadPendingReplay();
    const AnimationSettings settings = currentAnimationSettings();
    if (const std::optional<QByteArray> cached = renderedFor(settings))
        return cached;
    // The receiver waits: a render in flight would need the event loop to finish, so draw it all here instead;
    // the waiters of the abandoned one get what is drawn here.
    if (m_animationExport) {
        m_animationExport->second->cancel();
        m_animationExport.reset();
    }
    std::unique_ptr<ReplayAnimationBuilder> builder = makeAnimationBuilder(settings);
    if (!builder)
        return std::nullopt;
    std::optional<QByteArray> data;
    if (m_animationEncoder) {
        // A replaced encoder needs the complete list of frames, so nothing is compressed until all
        // are drawn.
        const ReplayAnimationBuilder::Frames frames = builder->buildAll();
        data = frames.empty() ? std::nullopt : m_animationEncoder(frames);
    } else {
        // Each frame is compressed on the worker pool while the next ones are drawn.
        const auto compression = ReplayGIFCompression::make();
        // Must be set before buildAll(), which produces the frames the handler passes on.
        builder->setFrameHandler(compression->frameHandler());
        std::vector<double> durations = ReplayAnimationBuilder::durations(builder->buildAll());
        // Lets go of the builder, and with it the hidden grid, before the wait for the
        // compression.
        builder.reset();
        // No durations means no frames were drawn, which counts as a failure.
        data = durations.empty() ? std::nullopt : compression->finishAndWait(std::move(durations));
    }
    if (data)
        m_cachedAnimation = std::pair {settings, *data};
    else
        qCWarning(lcVantrelUI) << "Failed to create GIF data";
    return data;
}

QImage SolvingReplayContentViewController::snapshotImage() const
{
    // The view must already be loaded, so the view() call below does not build it from a const
    // method.
    if (!m_puzzleView || m_puzzleView->size().isEmpty() || !isViewLoaded())
        return {};
    QWidget *root = const_cast<SolvingReplayContentViewController *>(this)->view();
    // Grabs the root rather than the grid, so that views lying over the grid are in the image. The
    // geometry is in the coordinates of the grid's parent, which therefore has to be the root.
    return root->grab(m_puzzleView->geometry()).toImage();
}

QMimeData *SolvingReplayContentViewController::makeDragMimeData()
{
    // The mime data can outlive the controller; the guarded pointer then makes the request yield
    // nothing.
    QPointer<SolvingReplayContentViewController> self(this);
    return ReplayAnimationMimeData::madeBeforeDrag(
        [self]() -> std::optional<QByteArray> {
            if (!self)
                return std::nullopt;
            return self->animationDataNow();
        },
        animationFileName(m_isSpoilerFree));
}

void SolvingReplayContentViewController::startAnimationDrag(QWidget *source)
{
    const QImage snapshot = snapshotImage();
    if (snapshot.isNull() || !source)
        return;
    // Not deleted here: Qt disposes of the drag object after exec(), and the drag owns its mime
    // data.
    auto *drag = new QDrag(source);
    drag->setMimeData(makeDragMimeData());
    drag->setPixmap(QPixmap::fromImage(snapshot));
    // The cursor's place within `source` becomes the point at which the image is held, which fits
    // when `source` covers the same rectangle as the grid.
    drag->setHotSpot(source->mapFromGlobal(QCursor::pos()));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Does not fill the render slot itself; animationData() stores the returned job there before
// adding its own waiter.
std::shared_ptr<ReplayAnimationRenderJob> SolvingReplayContentViewController::startRender(const AnimationSettings &settings)
{
    std::unique_ptr<ReplayAnimationBuilder> builder = makeAnimationBuilder(settings);
    if (!builder) {
        QApplication::beep();
        return nullptr;
    }
    const auto job = ReplayAnimationRenderJob::start(std::move(builder), m_animationEncoder, m_renderSliceBudget);
    QPointer<SolvingReplayContentViewController> self(this);
    // The render's own ending: keep what it made while the options still match, and clear the slot it held.
    job->addCompletion([self, settings, weakJob = std::weak_ptr<ReplayAnimationRenderJob>(job)](const std::optional<QByteArray> &data) {
        const auto finished = weakJob.lock();
        // A cancelled render ends without data on purpose, so neither the log line here nor the
        // beep below reports it.
        if (!data && finished && !finished->isCancelled())
            qCWarning(lcVantrelUI) << "Failed to create GIF data";
        if (!self)
            return;
        if (data && self->currentAnimationSettings() == settings)
            self->m_cachedAnimation = std::pair {settings, *data};
        // The comparison protects a successor: when a 15-second render ends late and the slot
        // already holds one for another duration, that one stays.
        if (self->m_animationExport && self->m_animationExport->first == settings)
            self->m_animationExport.reset();
        if (!data && finished && !finished->isCancelled())
            QApplication::beep();
    });
    return job;
}

void SolvingReplayContentViewController::animationSettingsDidChange()
{
    if (m_animationExport && !(m_animationExport->first == currentAnimationSettings())) {
        m_animationExport->second->cancel();
        m_animationExport.reset();
    }
    // Each change starts the delay anew, so several changes within half a second lead to one
    // render.
    m_animationPreparation.cancel();
    m_animationPreparation = platform::WorkItem();
    // Whether the view is loaded is asked before view() is used. Without a visible window nothing
    // is prepared, and a later request renders the GIF instead.
    if (m_placement != ControlsPlacement::external || !isViewLoaded() || !view()->window() || !view()->window()->isVisible())
        return;
    QPointer<SolvingReplayContentViewController> self(this);
    m_animationPreparation = platform::MainQueue::asyncAfter(AnimationPreparationDelay, [self] {
        // The empty completion suffices: startRender() stores the result in the cache, where the
        // next copy, save or drag finds it.
        if (self)
            self->animationData([](const std::optional<QByteArray> &) {});
    });
}

void SolvingReplayContentViewController::viewWillDisappear()
{
    // Nobody is left to copy or drag what they would make: neither the waiting preparation nor a render goes on.
    m_animationPreparation.cancel();
    m_animationPreparation = platform::WorkItem();
    if (m_animationExport) {
        m_animationExport->second->cancel();
        m_animationExport.reset();
    }
}

QString SolvingReplayContentViewController::animationFileName(bool spoilerFree) const
{
    QString title = m_engine->replayPuzzle()->title();
    // A slash would split the name into folders and a null character would end it. "Mon/Tue: Easy"
    // gives "Mon-Tue- Easy Replay.gif".
    title.replace(u'/', u'-').replace(u':', u'-').replace(QChar(0), u'-');
    const QString suffix = spoilerFree ? VantrelUILocalizedString(u" Replay (Spoiler-Free)"_s) + u".gif"_s : VantrelUILocalizedString(u" Replay"_s) + u".gif"_s;
    // A long title from puzzle data must not make every save and drag fail: shorten it a character at a time.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, title);
    qsizetype end = title.size();
    // The limit counts UTF-8 bytes, suffix included. " Replay.gif" takes 11, leaving 244 for the
    // title: 244 plain letters, but 122 of "é".
    while (end > 0 && (title.left(end) + suffix).toUtf8().size() > MaximumFileNameBytes) {
        boundaries.setPosition(end);
        // Steps back by whole graphemes, so an accent or a joined emoji is not cut in two. The
        // boundary finder answers -1 when there is none left; the lower bound of 0 then ends the
        // loop with the bare suffix.
        end = std::max<qsizetype>(0, boundaries.toPreviousBoundary());
    }
    return title.left(end) + suffix;
}

void SolvingReplayContentViewController::pauseUnlessLooping()
{
    if (m_loopsPlayback)
        return;
    m_engine->pause();
    updateControls();
}

// The pause happens at once, not when the GIF is ready, so the replay stands still during a long
// render.
void SolvingReplayContentViewController::copyAnimationToPasteboard(std::function<void(bool)> completion)
{
    pauseUnlessLooping();
    animationData([completion](const std::optional<QByteArray> &data) {
        if (!data) {
            QApplication::beep();
            if (completion)
                completion(false);
            return;
        }
        platform::Pasteboard pasteboard = platform::Pasteboard::general();
        // Reached with the data in hand, so a failed render leaves the earlier clipboard contents.
        // The type declared has to be the one the data is set under.
        pasteboard.declareTypes({gifMimeType()});
        pasteboard.setData(gifMimeType(), *data);
        if (completion)
            completion(true);
    });
}

void SolvingReplayContentViewController::saveAnimationToFile()
{
    pauseUnlessLooping();
    if (!isViewLoaded() || !view()->window())
        return;
    QWidget *window = view()->window();
    auto *panel = new platform::SavePanel(window);
    panel->setMimeTypeFilters({gifMimeType()});
    panel->setDefaultSuffix(u"gif"_s);
    panel->selectFile(animationFileName(m_isSpoilerFree));
    QPointer<SolvingReplayContentViewController> self(this);
    // The options are read when the file is chosen, not when the panel opens: switching them
    // meanwhile changes the GIF, while the proposed name stays.
    platform::beginSavePanelSheet(window, panel, [self](const QString &file) {
        if (self && !file.isEmpty())
            self->writeAnimation(file);
    });
}

void SolvingReplayContentViewController::writeAnimation(const QString &path, std::function<void(bool)> completion)
{
    animationData([path, completion](const std::optional<QByteArray> &data) {
        bool written = false;
        if (!data) {
            QApplication::beep();
        } else if (const std::optional<platform::Error> error = platform::writeFileAtomically(path.toStdString(), *data)) {
            QApplication::beep();
            qCWarning(lcVantrelUI).noquote() << u"Failed to write GIF: "_s + error->localizedDescription();
        } else {
            written = true;
        }
        // Runs after success and after either failure, so a caller that passed a completion hears
        // the outcome once.
        if (completion)
            completion(written);
    });
}
