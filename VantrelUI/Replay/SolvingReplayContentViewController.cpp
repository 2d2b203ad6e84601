// The replay's content controller: its view, controls and options.

#include "SolvingReplayContentViewController.h"
#include "SolvingReplayContentViewController_p.h"

#include <VantrelUI/Replay/ReplayAnimationRenderJob.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/PuzzleNotifications.h>

#include <KTUIKit/Extensions/KTColorExtensions.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QtSvg/QSvgRenderer>

using namespace Qt::StringLiterals;
using platform::LayoutAnchor;
using platform::LayoutAttribute;

ReplayEndingView::ReplayEndingView(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through to whatever lies below, and without a system background the grid
    // stays visible around the ending.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ReplayEndingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SolvingReplayEngine::drawEnding(painter, QRectF(rect()), message, badgeColor, appearance.scale, appearance.opacity, appearance.shimmerPosition);
}

void ReplayRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide is the window system's (minimising): the window is still open.
    if (!event->spontaneous() && m_willDisappear)
        m_willDisappear();
}

ReplayDragSourceView::ReplayDragSourceView(QWidget *parent, std::function<void(QWidget *)> startDrag)
    : QWidget(parent)
    , m_startDrag(std::move(startDrag))
{
}

// Only notes where the press happened; mouseMoveEvent() decides whether it becomes a drag.
// Accepting the press also brings the following moves to this view.
void ReplayDragSourceView::mousePressEvent(QMouseEvent *event)
{
    // The click is the drag's: the read-only grid below has nothing to do with it.
    m_pressPosition = event->position().toPoint();
    event->accept();
}

void ReplayDragSourceView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPosition || !(event->buttons() & Qt::LeftButton))
        return;
    // Small movements of the hand are not a drag: with a start distance of 10, a move by (6, 3)
    // counts 9 and is ignored, while (6, 4) counts 10 and starts one.
    if ((event->position().toPoint() - *m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the callback runs, so further moves of the same press return at the top and
    // one press starts at most one drag.
    m_pressPosition.reset();
    if (m_startDrag)
        m_startDrag(this);
}

// Draws the named symbol from the resources as an icon in one colour: the given one, else the
// widget's text colour, else black. A missing resource gives an empty icon.
QIcon replaySymbol(const QString &name, const QWidget *widget, QSize pointSize, std::optional<QColor> color)
{
    QFile file(u":/VantrelUI/Images/Replay/"_s + name + u".svg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(file.readAll());
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    // Sized in device pixels so that it stays sharp: 16 × 16 points at a ratio of 1.5 make 24 × 24
    // pixels, while the painter below still works in points.
    QPixmap pixmap(pointSize * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(), QSizeF(pointSize)));
    // Only the shape counts: it takes the colour of text, so it follows light and dark.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), QSizeF(pointSize)), color.value_or(widget ? widget->palette().color(QPalette::WindowText) : QColor(Qt::black)));
    painter.end();
    // Colour and ratio are fixed in the pixels from here on. An icon has to be made again to
    // follow a change of either, as updateControls() does for the play button.
    return QIcon(pixmap);
}

QStringList SolvingReplayContentViewController::Palette::names() const
{
    QStringList result;
    // The order is fixed: background, solved, incorrect, revealed, settled. name() gives "#rrggbb"
    // and so leaves out any transparency.
    for (const platform::Color &color : {background, solved, incorrect, revealed, settled})
        result.append(color.toQColor().name());
    return result;
}

const SolvingReplayContentViewController::Palette &SolvingReplayContentViewController::palette(bool spoilerFree)
{
    // Both palettes are built on the first call and live until the program ends, so the returned
    // reference stays valid. The hidden one is made from the normal one, which must come first,
    // and differs only in the revealed colour.
    static const Palette normal {ktColorWithHexString(u"#F5F5F2"_s), ktColorWithHexString(u"#5B7DB8"_s), ktColorWithHexString(u"#F6C445"_s),
        ktColorWithHexString(u"#D4C4E8"_s), ktColorWithHexString(u"#D0D0D0"_s)};
    static const Palette hidden {normal.background, normal.solved, normal.incorrect, ktColorWithHexString(u"#CEAAF2"_s), normal.settled};
    return spoilerFree ? hidden : normal;
}

// The puzzle must not be null, since the engine is made from it at once. The controller keeps only
// a weak link to it, so later uses lock it and cope with its being gone.
SolvingReplayContentViewController::SolvingReplayContentViewController(std::shared_ptr<CrosswordPuzzle> puzzle, ControlsPlacement placement, QObject *parent)
    : platform::ViewController(parent)
    , m_engine(SolvingReplayEngine::make(*puzzle))
    , m_sourcePuzzle(puzzle)
    , m_placement(placement)
    , m_renderSliceBudget(ReplayAnimationRenderJob::DefaultSliceBudget)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    m_defaultShowsSolvingTime = VantrelPreferences::sharedInstance().autoShowTimer();
    const QVariant chosen = defaults.objectForKey(ShowsSolvingTimeKey);
    // Only a stored bool counts as a choice. Without one the member stays empty and
    // showsSolvingTime() uses the default, a difference that boolForKey() would lose by reading an
    // unset key as false.
    if (chosen.typeId() == QMetaType::Bool)
        m_chosenShowsSolvingTime = chosen.toBool();
    m_isSpoilerFree = defaults.boolForKey(SpoilerFreeKey);
    m_engine->setDelegate(this);
    // Comes last because loadView() reads the engine, the placement and the spoiler-free setting.
    loadViewIfNeeded();
}

SolvingReplayContentViewController::~SolvingReplayContentViewController()
{
    // A scheduled repeating timer lives until invalidated: end ours with the controller.
    if (m_trailTimer)
        m_trailTimer->invalidate();
    if (m_endingTimer)
        m_endingTimer->invalidate();
    m_loopRestart.cancel();
    m_pendingRebuild.cancel();
    m_animationPreparation.cancel();
    if (m_animationExport)
        m_animationExport->second->cancel();
    // The delegate goes before pause(), so nothing the engine might report while stopping can
    // reach a controller that is being destroyed.
    m_engine->clearDelegate();
    m_engine->pause();
}

void SolvingReplayContentViewController::loadView()
{
    // The callbacks given to the views may be called when the controller no longer exists; the
    // QPointer is null then, and each callback checks it.
    QPointer<SolvingReplayContentViewController> self(this);
    auto *root = new ReplayRootView([self] {
        if (self)
            self->viewWillDisappear();
    });
    root->setObjectName(u"ReplayContentView"_s);
    installActions(root);
    setView(root);

    m_puzzleView = new PuzzleView(root);
    m_puzzleView->setObjectName(u"ReplayGrid"_s);
    m_puzzleView->setEditingMode(PuzzleViewEditingMode::viewing);
    m_puzzleView->setHighlightsFocusedWord(false);
    m_puzzleView->setShowsCellStatusSymbols(false);
    m_puzzleView->setPuzzle(m_engine->replayPuzzle());
    platform::setTranslatesAutoresizingMaskIntoConstraints(m_puzzleView, false);

    // The grid ends above whatever these two name: the root's bottom edge, or the top edge of the
    // control bar when there is one.
    QObject *reference = root;
    LayoutAttribute referenceEdge = LayoutAttribute::Bottom;
    if (m_placement == ControlsPlacement::bottomBar) {
        // Must run before installControlBarContent(), which lays out the play button and the
        // duration menu created here.
        configurePlaybackControls();
        auto *bar = new QWidget(root);
        bar->setObjectName(u"ReplayControlBar"_s);
        platform::setTranslatesAutoresizingMaskIntoConstraints(bar, false);
        platform::addConstraints(root,
            {LayoutAnchor(bar, LayoutAttribute::Leading).constraintEqualTo({root, LayoutAttribute::Leading}),
                LayoutAnchor(bar, LayoutAttribute::Trailing).constraintEqualTo({root, LayoutAttribute::Trailing}),
                LayoutAnchor(bar, LayoutAttribute::Bottom).constraintEqualTo({root, LayoutAttribute::Bottom}),
                LayoutAnchor(bar, LayoutAttribute::Height).constraintEqualToConstant(ControlBarHeight)});
        installControlBarContent(bar);
        m_controlBar = bar;
        reference = bar;
        referenceEdge = LayoutAttribute::Top;
    }
    // Kept in a member so that setFixedGridHeight() can turn it off. The "less than or equal"
    // constraint below stays active then and still keeps the grid clear of the bar or the bottom
    // edge.
    m_gridFillsHeightConstraint = LayoutAnchor(m_puzzleView, LayoutAttribute::Bottom).constraintEqualTo({reference, referenceEdge}, -GridMargin);
    platform::addConstraints(root,
        {LayoutAnchor(m_puzzleView, LayoutAttribute::Leading).constraintEqualTo({root, LayoutAttribute::Leading}, GridMargin),
            LayoutAnchor(m_puzzleView, LayoutAttribute::Trailing).constraintEqualTo({root, LayoutAttribute::Trailing}),
            LayoutAnchor(m_puzzleView, LayoutAttribute::Top).constraintEqualTo({root, LayoutAttribute::Top}, GridMargin),
            LayoutAnchor(m_puzzleView, LayoutAttribute::Bottom).constraintLessThanOrEqualTo({reference, referenceEdge}, -GridMargin),
            m_gridFillsHeightConstraint});

    m_endingView = new ReplayEndingView(root);
    m_endingView->hide();
    m_dragSourceView = new ReplayDragSourceView(root, [self](QWidget *source) {
        if (self)
            self->startAnimationDrag(source);
    });
    m_dragSourceView->setObjectName(u"ReplayDragSource"_s);
    m_dragSourceView->setAttribute(Qt::WA_NoSystemBackground);
    // Both overlays cover exactly the grid, which leaves the control bar free for the mouse. They
    // are raised in list order, so the drag source ends on top and receives presses even while the
    // ending shows.
    for (QWidget *overlay : {static_cast<QWidget *>(m_endingView.data()), m_dragSourceView.data()}) {
        platform::setTranslatesAutoresizingMaskIntoConstraints(overlay, false);
        platform::addConstraints(root,
            {LayoutAnchor(overlay, LayoutAttribute::Leading).constraintEqualTo({m_puzzleView, LayoutAttribute::Leading}),
                LayoutAnchor(overlay, LayoutAttribute::Trailing).constraintEqualTo({m_puzzleView, LayoutAttribute::Trailing}),
                LayoutAnchor(overlay, LayoutAttribute::Top).constraintEqualTo({m_puzzleView, LayoutAttribute::Top}),
                LayoutAnchor(overlay, LayoutAttribute::Bottom).constraintEqualTo({m_puzzleView, LayoutAttribute::Bottom})});
        overlay->raise();
    }

    // The last three calls need the finished views: the appearance is set on the grid, and
    // updateControls() fills in the controls and the trail.
    observeSourcePuzzle();
    applyReplayAppearance(m_puzzleView);
    updateControls();
}

void SolvingReplayContentViewController::observeSourcePuzzle()
{
    // Locked only to name the sender: passing the puzzle limits the observer to steps applied to
    // that one. If the puzzle is already gone there is nothing to observe.
    const auto source = m_sourcePuzzle.lock();
    if (!source)
        return;
    QPointer<SolvingReplayContentViewController> self(this);
    m_stepObserver = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleNotification::solvingStepDidApply(), source.get(), [self](const platform::Notification &notification) {
            if (self)
                self->solvingStepDidApply(notification);
        });
}

void SolvingReplayContentViewController::installActions(QWidget *root)
{
    // The cast is unchecked, so root must be a ReplayRootView, as loadView() passes it.
    auto *handlers = static_cast<ReplayRootView *>(root);
    QPointer<SolvingReplayContentViewController> self(this);
    const auto bind = [&](const QString &action, std::function<void(SolvingReplayContentViewController &)> run) {
        // self and run are captured by value, because the handler stays with the root long after
        // bind and its arguments are gone.
        handlers->setActionHandler(action, [self, run](QObject *) {
            if (self)
                run(*self);
        });
    };
    bind(u"playPauseAction:"_s, [](auto &c) { c.togglePlayback(); });
    bind(u"stepBackAction:"_s, [](auto &c) { c.stepBack(); });
    bind(u"stepForwardAction:"_s, [](auto &c) { c.stepForward(); });
    bind(u"resetAction:"_s, [](auto &c) { c.resetReplay(); });
    bind(u"copyAnimationAction:"_s, [](auto &c) { c.copyAnimationToPasteboard(); });
    bind(u"saveToFileAction:"_s, [](auto &c) { c.saveAnimationToFile(); });
}

void SolvingReplayContentViewController::configurePlaybackControls()
{
    m_playPauseButton = new QToolButton;
    m_playPauseButton->setObjectName(u"PlayPauseButton"_s);
    m_playPauseButton->setAutoRaise(true);
    m_playPauseButton->setIconSize(QSize(16, 16));
    connect(m_playPauseButton, &QToolButton::clicked, this, [this] { togglePlayback(); });

    m_durationMenu = new QComboBox;
    m_durationMenu->setObjectName(u"DurationMenu"_s);
    // Each item carries its seconds as data, which the handler below turns back into a duration.
    // Titles are used only to find the item to select.
    for (const ReplayDuration duration : allReplayDurations())
        m_durationMenu->addItem(replayDurationDisplayTitle(duration), replayDurationSeconds(duration));
    m_durationMenu->setCurrentIndex(m_durationMenu->findText(replayDurationDisplayTitle(m_engine->targetDuration())));
    // activated is sent for the user's choice only, so the setCurrentIndex() in
    // setReplayDuration() does not come back here.
    connect(m_durationMenu, &QComboBox::activated, this, [this](int index) {
        const std::optional<ReplayDuration> duration = replayDurationFromSeconds(m_durationMenu->itemData(index).toDouble());
        if (duration)
            setReplayDuration(*duration);
        updateControls();
    });

    // These controls get no parent here, so unique pointers own them. They are created together,
    // which is why updateControls() tests only m_stepLabel before using the whole group.
    m_stepBackButton = std::make_unique<QToolButton>();
    m_stepForwardButton = std::make_unique<QToolButton>();
    m_resetButton = std::make_unique<QToolButton>();
    m_progressSlider = std::make_unique<QSlider>(Qt::Horizontal);
    m_stepLabel = std::make_unique<QLabel>(u"0 / 0"_s);
    m_timeLabel = std::make_unique<QLabel>(u"0:00"_s);
    connect(m_stepBackButton.get(), &QToolButton::clicked, this, [this] { stepBack(); });
    connect(m_stepForwardButton.get(), &QToolButton::clicked, this, [this] { stepForward(); });
    connect(m_resetButton.get(), &QToolButton::clicked, this, [this] { resetReplay(); });
    // The flag tells the user's moves from the program's: updateControls() sets it around its own
    // setValue(), and without the check that would cause another seek.
    connect(m_progressSlider.get(), &QSlider::valueChanged, this, [this](int value) {
        if (!m_isUpdatingSlider)
            seekToSliderPosition(value);
    });
    // At least 1, so the slider keeps a range from 0 to 1 even for a replay without steps.
    m_progressSlider->setMaximum(std::max<int>(1, int(m_engine->totalSteps())));
}

void SolvingReplayContentViewController::installControlBarContent(QWidget *bar)
{
    m_spoilerFreeSwitch = new QCheckBox;
    m_spoilerFreeSwitch->setObjectName(u"SpoilerFreeSwitch"_s);
    // Set before the signal is connected, so showing the stored state does not count as a change
    // by the user.
    m_spoilerFreeSwitch->setChecked(m_isSpoilerFree);
    m_spoilerFreeSwitch->setToolTip(VantrelUILocalizedString(u"Spoiler-Free Mode"_s));
    m_spoilerFreeSwitch->setAccessibleName(VantrelUILocalizedString(u"Spoiler-Free Mode"_s));
    connect(m_spoilerFreeSwitch, &QCheckBox::toggled, this, [this](bool checked) { setSpoilerFree(checked); });
    auto *eye = new QLabel;
    eye->setObjectName(u"SpoilerFreeImage"_s);
    // The eye is only a picture beside the switch, so it takes the palette's placeholder colour
    // instead of the full text colour.
    eye->setPixmap(replaySymbol(u"EyeSlash"_s, bar, QSize(16, 16), bar->palette().color(QPalette::PlaceholderText)).pixmap(QSize(16, 16)));
    eye->setAccessibleName(VantrelUILocalizedString(u"Spoiler-Free Mode"_s));

    m_shareButton = new QToolButton;
    m_shareButton->setObjectName(u"ShareButton"_s);
    m_shareButton->setAutoRaise(true);
    // A press opens the menu straight away, as the button has no action of its own; the style
    // sheet below removes the menu arrow.
    m_shareButton->setPopupMode(QToolButton::InstantPopup);
    m_shareButton->setIcon(replaySymbol(u"ShareUp"_s, bar));
    m_shareButton->setAccessibleName(VantrelUILocalizedString(u"Share"_s));
    m_shareButton->setToolTip(VantrelUILocalizedString(u"Share Animation"_s));
    m_shareButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
    auto *menu = new QMenu(m_shareButton);
    menu->addAction(VantrelUILocalizedString(u"Copy as GIF"_s), this, [this] { copyAnimationToPasteboard(); });
    menu->addAction(VantrelUILocalizedString(u"Save to File…"_s), this, [this] { saveAnimationToFile(); });
    m_shareButton->setMenu(menu);

    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    auto *left = new QHBoxLayout;
    left->setSpacing(4);
    left->addWidget(m_playPauseButton);
    left->addWidget(m_durationMenu);
    auto *right = new QHBoxLayout;
    right->setSpacing(4);
    right->addWidget(eye);
    right->addWidget(m_spoilerFreeSwitch);
    right->addWidget(m_shareButton);
    row->addLayout(left);
    // The stretch takes all the spare width, which keeps playback at the left end and the sharing
    // controls at the right.
    row->addStretch(1);
    row->addLayout(right);
}

// Gives the grid a height of its own instead of letting it fill the space. The view is loaded
// first because the constraints refer to the grid.
void SolvingReplayContentViewController::setFixedGridHeight(double height)
{
    loadViewIfNeeded();
    if (m_gridFillsHeightConstraint)
        m_gridFillsHeightConstraint->setActive(false);
    // An earlier fixed height is turned off before the new one is added: 250 and 300 active
    // together could not both be met.
    if (m_gridHeightConstraint)
        m_gridHeightConstraint->setActive(false);
    m_gridHeightConstraint = LayoutAnchor(m_puzzleView, LayoutAttribute::Height).constraintEqualToConstant(height);
    platform::addConstraint(view(), m_gridHeightConstraint);
}

// Takes the view as a parameter, so a grid other than m_puzzleView can be given the same look. It
// reads the current setting and must be called again when that changes, as setSpoilerFree() does.
void SolvingReplayContentViewController::applyReplayAppearance(AbstractPuzzleView *view) const
{
    if (!view)
        return;
    // The replay shows the finished look of a printed grid whatever the desktop's colours.
    platform::Appearance::setAppearance(view, platform::Appearance::named(platform::Appearance::Name::Light));
    const Palette &colors = palette(m_isSpoilerFree);
    view->setPuzzleGridBackgroundColor(colors.background);
    view->setSolvedCellFillColor(colors.solved);
    view->setIncorrectCellFillColor(colors.incorrect);
    view->setRevealedCellFillColor(colors.revealed);
    view->setSettledCellFillColor(colors.settled);
    view->setHidesSolvedCellText(m_isSpoilerFree);
    view->update();
}

ReplayDuration SolvingReplayContentViewController::replayDuration() const
{
    return m_engine->targetDuration();
}

void SolvingReplayContentViewController::setReplayDuration(ReplayDuration duration)
{
    // A replay under way is paused around the change, so play() starts with the new duration; one
    // that stands still just takes the value and stays paused.
    if (m_engine->isPlaying()) {
        m_engine->pause();
        m_engine->setTargetDuration(duration);
        m_engine->play();
    } else {
        m_engine->setTargetDuration(duration);
    }
    if (m_durationMenu)
        m_durationMenu->setCurrentIndex(m_durationMenu->findText(replayDurationDisplayTitle(duration)));
    animationSettingsDidChange();
}

void SolvingReplayContentViewController::setSpoilerFree(bool spoilerFree)
{
    if (spoilerFree == m_isSpoilerFree)
        return;
    m_isSpoilerFree = spoilerFree;
    // Stored at once; the constructor reads it back for the next controller.
    platform::UserDefaults::standard().setValue(SpoilerFreeKey, spoilerFree);
    if (m_spoilerFreeSwitch) {
        // setChecked() would send toggled and call this method again. The member is already
        // updated, so the early return would end that call too, but the blocker avoids it
        // altogether.
        const QSignalBlocker blocker(m_spoilerFreeSwitch);
        m_spoilerFreeSwitch->setChecked(spoilerFree);
    }
    animationSettingsDidChange();
    applyReplayAppearance(m_puzzleView);
}

bool SolvingReplayContentViewController::showsSolvingTime() const
{
    // The user's choice wins over the default, even when it is false and the default is true.
    return m_chosenShowsSolvingTime.value_or(m_defaultShowsSolvingTime);
}

void SolvingReplayContentViewController::setShowsSolvingTime(bool shows)
{
    const bool before = showsSolvingTime();
    // Stored even if the visible result stays the same. Choosing true while the default is true
    // fixes it: a later default of false no longer has any effect.
    m_chosenShowsSolvingTime = shows;
    platform::UserDefaults::standard().setValue(ShowsSolvingTimeKey, shows);
    if (before != shows) {
        refreshEndingMessage();
        animationSettingsDidChange();
    }
}

void SolvingReplayContentViewController::setDefaultShowsSolvingTime(bool shows)
{
    if (shows == m_defaultShowsSolvingTime)
        return;
    m_defaultShowsSolvingTime = shows;
    // With a choice made, the new default is only remembered; neither the message nor the
    // animation depends on it.
    if (!m_chosenShowsSolvingTime) {
        refreshEndingMessage();
        animationSettingsDidChange();
    }
}

void SolvingReplayContentViewController::refreshEndingMessage()
{
    if (!m_endingView)
        return;
    m_endingView->message = endingMessage();
    m_endingView->update();
}

QString SolvingReplayContentViewController::endingMessage() const
{
    // 0 is passed when the time is not to be shown, whatever the puzzle's real time is.
    if (!showsSolvingTime())
        return SolvingReplayEngine::solvedMessage(0);
    const auto source = m_sourcePuzzle.lock();
    // Uses the source puzzle's time while that puzzle exists, else the replay's own. The local
    // shared pointer keeps the source alive while the reference is in use.
    const CrosswordPuzzle &puzzle = source ? *source : *m_engine->replayPuzzle();
    return SolvingReplayEngine::solvedMessage(puzzle.coalescedElapsedSolvingTime());
}

// Brings the controls and the grid's trail in line with the engine. Controls may not have been
// created, since loadView() makes them only for the bottom bar, so each group is tested first.
void SolvingReplayContentViewController::updateControls()
{
    const bool playing = m_engine->isPlaying();
    if (m_playPauseButton) {
        m_playPauseButton->setIcon(replaySymbol(playing ? u"PauseFill"_s : u"PlayFill"_s, m_playPauseButton));
        const QString description = VantrelUILocalizedString(playing ? u"Pause"_s : u"Play"_s);
        m_playPauseButton->setAccessibleName(description);
        m_playPauseButton->setToolTip(description);
        m_playPauseButton->setEnabled(m_engine->totalSteps() > 0);
    }
    if (m_stepLabel) {
        m_stepLabel->setText(u"%1 / %2"_s.arg(m_engine->currentIndex()).arg(m_engine->totalSteps()));
        // The fraction is cut off and the seconds are padded to two digits: 125.7 becomes 125 and
        // shows as 2:05.
        const qint64 seconds = qint64(m_engine->currentTimeOffset());
        m_timeLabel->setText(u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
        // During a seek from the slider the flag is already set, and the slider is left where the
        // user put it.
        if (!m_isUpdatingSlider) {
            m_isUpdatingSlider = true;
            m_progressSlider->setValue(int(m_engine->currentIndex()));
            m_isUpdatingSlider = false;
        }
        m_stepBackButton->setEnabled(m_engine->currentIndex() > 0);
        m_stepForwardButton->setEnabled(m_engine->currentIndex() < m_engine->totalSteps());
    }
    if (m_puzzleView) {
        m_puzzleView->setRecentEntryStrengths(m_engine->currentRecentEntryStrengths(m_trailEndTime));
        m_puzzleView->update();
    }
}

void SolvingReplayContentViewController::togglePlayback()
{
    if (m_engine->isPlaying()) {
        m_engine->pause();
    } else {
        // At the end there is nothing left to play, so the replay goes back to the start first.
        // Pausing halfway and playing again continues from the same step.
        if (m_engine->currentIndex() >= m_engine->totalSteps())
            m_engine->reset();
        m_engine->play();
    }
    updateControls();
}

void SolvingReplayContentViewController::stepBack()
{
    m_engine->stepBackward();
    updateControls();
}

void SolvingReplayContentViewController::stepForward()
{
    m_engine->stepForward();
    updateControls();
}

void SolvingReplayContentViewController::resetReplay()
{
    m_engine->reset();
    updateControls();
}

void SolvingReplayContentViewController::seekToSliderPosition(int position)
{
    // While the engine seeks, an update it sets off must not move the slider. The call after the
    // flag is cleared then sets the slider to the step the engine really reached.
    m_isUpdatingSlider = true;
    m_engine->seek(position);
    m_isUpdatingSlider = false;
    updateControls();
}

bool SolvingReplayContentViewController::isEndingVisible() const
{
    // isHidden() tells whether the view itself was hidden; isVisible() would also be false
    // whenever the window is not on screen.
    return m_endingView && !m_endingView->isHidden();
}

SolvingReplayEngine::EndingAppearance SolvingReplayContentViewController::endingAppearance() const
{
    return m_endingView ? m_endingView->appearance : SolvingReplayEngine::EndingAppearance {};
}

QWidget *SolvingReplayContentViewController::endingView() const
{
    return m_endingView;
}

bool SolvingReplayContentViewController::isTrailTimerRunning() const
{
    // The pointer alone is not enough, because an invalidated timer can still be held.
    return m_trailTimer && m_trailTimer->isValid();
}

bool SolvingReplayContentViewController::isEndingTimerRunning() const
{
    return m_endingTimer && m_endingTimer->isValid();
}

bool SolvingReplayContentViewController::hasPendingLoopRestart() const
{
    // Any handle not cancelled counts as pending, so the answer turns false only once
    // m_loopRestart reports itself cancelled.
    return !m_loopRestart.isCancelled();
}
