/*
 * Builds the controls of the completion sidebar and ties them to a shared CompletionSidebarModel.
 * User actions go to the model, and its change signals come back to the controls, so copies of the
 * same control stay in step without knowing each other. That matters because the action buttons
 * and the replay options are built twice, once for each arrangement a container can show. The copy
 * button also starts drags, which take the GIF from the model's replay controller.
 */
#include "CompletionSidebarControls.h"

#include <VantrelUI/Completion/CompletionReplayControlling.h>
#include <VantrelUI/Completion/CopyGIFIcon.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController_p.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Controls/ArrangementContainer.h>
#include <Platform/UI/Controls/SegmentedControl.h>
#include <Platform/UI/Controls/SpinningIndicator.h>

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

/** The green of the check marks. */
const QColor CompletionGreen(0x34, 0xA8, 0x53);

/** A segmented picker of two segments tagged false and true, kept on the model's value. */
platform::SegmentedControl *makeTwoSegmentPicker(
    QWidget *parent, const QString &name, const QString &toolTip, std::pair<QString, QString> images, std::pair<QString, QString> segmentNames)
{
    // The picker is only built here. Its callers choose the selected segment and connect it to the
    // model, each to a different property.
    auto *picker = new platform::SegmentedControl(parent);
    picker->setAccessibleName(VantrelUILocalizedString(name));
    picker->setToolTip(VantrelUILocalizedString(toolTip));
    // The first of each pair belongs to false and the second to true; the callers turn the tag
    // straight back into a bool.
    picker->addSegment(replaySymbol(images.first, parent), false, VantrelUILocalizedString(segmentNames.first));
    picker->addSegment(replaySymbol(images.second, parent), true, VantrelUILocalizedString(segmentNames.second));
    return picker;
}

/**
 * One of the two action buttons. Its title fills its width; while `busy`, the title turns transparent (the
 * button keeps its size) under a small spinner, and the button is disabled.
 */
class SidebarActionButton final : public QPushButton
{
public:
    SidebarActionButton(const QString &title, QWidget *parent)
        : QPushButton(title, parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Keeps the button from becoming a dialog's default merely by having the focus.
        setAutoDefault(false);
    }

    // Repeating the same value is harmless: a spinner is made only when there is none and removed
    // only when there is one. The colours are worked out last because they depend on whether the
    // spinner exists.
    void setBusy(bool busy)
    {
        if (busy && !m_spinner) {
            m_spinner = new platform::SpinningIndicator(this, platform::SpinningIndicator::ControlSize::small);
            // Clicks on the spinner pass through to the button beneath it.
            m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
            placeSpinner();
            // A child added to a widget already on screen stays hidden until it is shown.
            m_spinner->show();
            m_spinner->setAnimating(true);
        } else if (!busy && m_spinner) {
            // Deleting it clears the QPointer, so isBusy() and applyColors() see at once that it
            // has gone.
            delete m_spinner;
        }
        setEnabled(!busy);
        applyColors();
    }
    bool isBusy() const { return !m_spinner.isNull(); }

    void setTint(std::optional<QColor> tint, bool prominent)
    {
        m_tint = tint;
        m_prominent = prominent;
        applyColors();
    }

protected:
    // The spinner is in no layout, so it has to be centred again whenever the button changes size.
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        placeSpinner();
    }

private:
    void placeSpinner()
    {
        if (m_spinner)
            m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    }

    void applyColors()
    {
        // Starts from the application's palette, not the button's own. Otherwise the transparent
        // title of a busy button would be carried over and never come back.
        QPalette colors = QApplication::palette(this);
        if (m_prominent) {
            const QColor fill = m_tint.value_or(colors.color(QPalette::Active, QPalette::Highlight));
            // The disabled group is set too, because a busy button is disabled and should keep its
            // fill.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                colors.setColor(group, QPalette::Button, fill);
                colors.setColor(group, QPalette::ButtonText, colors.color(QPalette::Active, QPalette::HighlightedText));
            }
        }
        // Has to follow the prominent colours, which would otherwise make the title visible again
        // under the spinner.
        if (m_spinner)
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                colors.setColor(group, QPalette::ButtonText, Qt::transparent);
        setPalette(colors);
        if (m_spinner) {
            // The spinner turns in the colour the title had.
            QPalette spinnerColors = m_spinner->palette();
            // Read from the application's palette again, since the button's own text colour is
            // transparent by now.
            spinnerColors.setColor(QPalette::WindowText,
                m_prominent ? QApplication::palette(this).color(QPalette::HighlightedText) : QApplication::palette(this).color(QPalette::ButtonText));
            m_spinner->setPalette(spinnerColors);
        }
    }

    QPointer<platform::SpinningIndicator> m_spinner;
    std::optional<QColor> m_tint;
    bool m_prominent = false;
};

/** Shortcuts that press `button` while it is shown and enabled (the hidden arrangement's stay quiet). */
void addKeyEquivalents(QPushButton *button, const QList<QKeySequence> &keys)
{
    for (const QKeySequence &key : keys) {
        auto *shortcut = new QShortcut(key, button);
        // The window context lets the key work wherever the focus is in the window, not only on
        // the button.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            // Two copies of the button may hold the same key, so the press goes through only for
            // one that can be seen and used.
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

} // namespace

platform::SegmentedControl *makeSpoilersPicker(CompletionSidebarModel *model, QWidget *parent)
{
    platform::SegmentedControl *picker
        = makeTwoSegmentPicker(parent, u"Spoilers"_s, u"Choose whether the replay shows only which squares you filled, or the answers too."_s,
            {u"EyeSlash"_s, u"Eye"_s}, {u"Hide Answers"_s, u"Show Answers"_s});
    picker->setObjectName(u"SpoilersPicker"_s);
    // Selected before the connections are made, so the starting value is not sent back to the
    // model as a user's choice.
    picker->setSelectedTag(model->showsSpoilers());
    // The model is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards. The connection below does the same for the picker.
    QObject::connect(picker, &platform::SegmentedControl::selectionChanged, model, [model](const QVariant &tag) { model->setShowsSpoilers(tag.toBool()); });
    QObject::connect(model, &CompletionSidebarModel::showsSpoilersChanged, picker, [picker](bool shows) { picker->setSelectedTag(shows); });
    return picker;
}

platform::SegmentedControl *makeSolvingTimePicker(CompletionSidebarModel *model, QWidget *parent)
{
    platform::SegmentedControl *picker
        = makeTwoSegmentPicker(parent, u"Solving Time"_s, u"Choose whether the replay ends by showing how long you took to solve the puzzle."_s,
            {u"TimerSlash"_s, u"Timer"_s}, {u"Hide Solving Time"_s, u"Show Solving Time"_s});
    picker->setObjectName(u"SolvingTimePicker"_s);
    // Same order as in the spoilers picker: first the model's present value, then the connections
    // both ways. The false segment hides the time and the true one shows it.
    picker->setSelectedTag(model->replayShowsSolvingTime());
    QObject::connect(
        picker, &platform::SegmentedControl::selectionChanged, model, [model](const QVariant &tag) { model->setReplayShowsSolvingTime(tag.toBool()); });
    QObject::connect(model, &CompletionSidebarModel::replayShowsSolvingTimeChanged, picker, [picker](bool shows) { picker->setSelectedTag(shows); });
    return picker;
}

CopyGIFButton::CopyGIFButton(CompletionSidebarModel *model, QWidget *parent)
    : QPushButton(VantrelUILocalizedString(u"Copy GIF"_s), parent)
    , m_model(model)
{
    setObjectName(u"CopyGIFButton"_s);
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->copyGIF();
    });
    // Gives the button its icon at rest; later calls come from the hover animation and from
    // palette or font changes.
    updateIcon();
}

void CopyGIFButton::updateIcon()
{
    // The copy symbol, glowing as far as the hover has got; nothing is computed for the glow at rest.
    const CopyGIFIcon icon = CopyGIFIcon::forWidget(*this, m_hoverProgress);
    setIconSize(icon.size().toSize());
    setIcon(icon.icon());
}

// Fades the glow in or out from wherever it stands, so a quick reversal does not jump. If the
// pointer leaves at 0.4, the way runs from 0.4 to 0, and a progress of 0.5 gives 0.4 + (0 - 0.4) ×
// 0.5 = 0.2.
void CopyGIFButton::setHovering(bool hovering)
{
    // Without this, a repeated event would start the animation again with its full duration.
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    const double from = m_hoverProgress;
    const double to = hovering ? 1.0 : 0.0;
    // Each change of direction takes a new number. Steps of an older animation carry the old
    // number and are ignored, so two animations never pull the glow in opposite directions.
    const int generation = ++m_hoverGeneration;
    // An animation step may arrive after the button has been destroyed, so the steps hold a
    // guarded pointer and their own copies of the values.
    QPointer<CopyGIFButton> self(this);
    platform::AnimationContext::runAnimationGroup([&](platform::AnimationContext &context) {
        context.setDuration(HoverAnimationDuration);
        context.setTimingFunction(platform::AnimationCurve::EaseOut);
        context.animate(this, [self, from, to, generation](double progress) {
            // A newer change of direction takes over from where this one got to.
            if (!self || generation != self->m_hoverGeneration)
                return;
            self->m_hoverProgress = from + (to - from) * progress;
            self->updateIcon();
        });
    });
}

void CopyGIFButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    setHovering(true);
}

void CopyGIFButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    setHovering(false);
}

void CopyGIFButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The icon is an image made for the widget's present look, so it has to be made again when the
    // colours or the font change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        updateIcon();
}

void CopyGIFButton::mousePressEvent(QMouseEvent *event)
{
    // Kept as the starting point for telling a drag from a click. Other buttons leave it alone.
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QPushButton::mousePressEvent(event);
}

void CopyGIFButton::mouseMoveEvent(QMouseEvent *event)
{
    // A drag begins once the pointer has moved far enough with the left button held, counting
    // horizontal and vertical distance together. With a start distance of 10, 6 across and 4 down
    // is enough.
    if (m_pressPosition && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, so further moves during the same press cannot start a second drag.
        m_pressPosition.reset();
        // A drag, not a click: the button comes up without copying.
        setDown(false);
        startDrag();
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

QPixmap CopyGIFButton::dragPreview() const
{
    // The glowing icon at 32 points with 16 of padding all round.
    return QPixmap::fromImage(CopyGIFIcon::dragImage(devicePixelRatioF(), palette().color(QPalette::ButtonText)));
}

void CopyGIFButton::startDrag()
{
    // Without a replay there is no GIF to carry, so the gesture ends without a drag.
    if (!m_model || !m_model->replayController())
        return;
    // The transfer asks whether the GIF is spoiler free, the opposite of what the model stores,
    // hence the negation. The file name is fixed at this moment.
    const ReplayAnimationTransfer transfer(m_model->replayController(), !m_model->showsSpoilers());
    auto *drag = new QDrag(this);
    // The drag takes over the data made here. The GIF is produced in this call, so the drag does
    // not begin until it is ready.
    drag->setMimeData(transfer.makeMimeData());
    const QPixmap preview = dragPreview();
    drag->setPixmap(preview);
    // The pixmap's size is in device pixels and the hot spot in logical ones. At a ratio of 2, a
    // preview 128 pixels wide gives 128 / 2 / 2 = 32, the middle of its 64 points.
    drag->setHotSpot(QPoint(int(preview.width() / preview.devicePixelRatio() / 2), int(preview.height() / preview.devicePixelRatio() / 2)));
    // Does not return until the drop or cancellation. Only copying is offered, so a receiver
    // cannot ask for a move.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

CopyFeedbackView::CopyFeedbackView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"CopyFeedbackView"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    m_image = new QLabel(this);
    m_image->setPixmap(replaySymbol(u"CheckmarkCircleFill"_s, this, QSize(16, 16), CompletionGreen).pixmap(QSize(16, 16)));
    m_spinner = new platform::SpinningIndicator(this, platform::SpinningIndicator::ControlSize::small);
    m_label = new QLabel(this);
    row->addWidget(m_image);
    row->addWidget(m_spinner);
    row->addWidget(m_label);
    // Comes last because it uses the image, the spinner and the label, which must exist by then.
    setFeedback(CompletionSidebarModel::CopyFeedback::copied);
}

// Shows either the check mark or the spinner, never both. Any value other than `copied` counts as
// preparing, and the spinner's animation stops when it is hidden.
void CopyFeedbackView::setFeedback(CompletionSidebarModel::CopyFeedback feedback)
{
    m_feedback = feedback;
    const bool copied = feedback == CompletionSidebarModel::CopyFeedback::copied;
    m_image->setVisible(copied);
    m_spinner->setVisible(!copied);
    m_spinner->setAnimating(!copied);
    m_label->setText(VantrelUILocalizedString(copied ? u"Copied!"_s : u"Preparing…"_s));
}

QString CopyFeedbackView::text() const
{
    return m_label->text();
}

CompletionActionButtons::CompletionActionButtons(CompletionSidebarModel *model, ControlSize size, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"CompletionActionButtons"_s);
    auto *choice = new platform::ArrangementContainer(Qt::Horizontal, this);
    choice->setObjectName(u"CompletionActionButtonsArrangements"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(choice);

    // Makes one pair of buttons for one arrangement. A widget can sit in only one layout, so each
    // arrangement needs its own pair, wired to the same model.
    const auto makePair = [model, size](QWidget *arrangement) {
        auto *later = new SidebarActionButton(VantrelUILocalizedString(u"Maybe Later"_s), arrangement);
        later->setObjectName(u"MaybeLaterButton"_s);
        auto *another = new SidebarActionButton(VantrelUILocalizedString(u"Solve Another…"_s), arrangement);
        another->setObjectName(u"SolveAnotherButton"_s);
        another->setDefault(true);
        for (QPushButton *button : {static_cast<QPushButton *>(later), static_cast<QPushButton *>(another)})
            if (size == ControlSize::large)
                button->setMinimumHeight(LargeButtonHeight);
        later->setTint(model->actionButtonTint(), false);
        another->setTint(model->actionButtonTint(), true);
        addKeyEquivalents(later, {QKeySequence(Qt::Key_Escape)});
        // Return is the key on the main keyboard and Enter the one on the number pad; Qt treats
        // them as different keys.
        addKeyEquivalents(another, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
        QObject::connect(later, &QPushButton::clicked, model, [model] { model->close(); });
        QObject::connect(another, &QPushButton::clicked, model, [model] { model->solveAnother(); });
        // The signal reports changes only, so a sidebar built while a puzzle is already being
        // opened has to take the present state here.
        another->setBusy(model->isOpeningAnotherPuzzle());
        QObject::connect(model, &CompletionSidebarModel::openingAnotherPuzzleChanged, another, [another](bool opening) { another->setBusy(opening); });
        return std::pair {later, another};
    };

    // Created without a parent; the container receives both arrangements at the end, once they are
    // filled.
    auto *sideBySide = new QWidget;
    auto *row = new QHBoxLayout(sideBySide);
    row->setContentsMargins(0, 0, 0, 0);
    const auto [rowLater, rowAnother] = makePair(sideBySide);
    row->addWidget(rowLater);
    row->addWidget(rowAnother);

    auto *stacked = new QWidget;
    auto *column = new QVBoxLayout(stacked);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto [columnLater, columnAnother] = makePair(stacked);
    // Stacked, the main action comes first, at the top; side by side it comes last.
    column->addWidget(columnAnother);
    column->addWidget(columnLater);

    choice->addArrangement(sideBySide);
    choice->addArrangement(stacked);
}

// Builds the options in one row and again in two rows, with separate controls in each. A choice
// made in either goes through the model and appears in the other, so changing arrangement loses
// nothing.
QWidget *makeReplayOptionsRow(CompletionSidebarModel *model, QWidget *parent)
{
    auto *choice = new platform::ArrangementContainer(Qt::Horizontal, parent);
    choice->setObjectName(u"ReplayOptionsRow"_s);

    auto *oneRow = new QWidget;
    auto *row = new QHBoxLayout(oneRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(makeSpoilersPicker(model, oneRow));
    row->addWidget(makeSolvingTimePicker(model, oneRow));
    row->addWidget(new CopyGIFButton(model, oneRow));
    // The stretch takes up the spare width, keeping the controls together at the leading edge.
    row->addStretch(1);

    auto *twoRows = new QWidget;
    auto *column = new QVBoxLayout(twoRows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    pickers->addWidget(makeSpoilersPicker(model, twoRows));
    pickers->addWidget(makeSolvingTimePicker(model, twoRows));
    pickers->addStretch(1);
    column->addLayout(pickers);
    // Aligned to the leading edge, so the button starts in line with the pickers above it.
    column->addWidget(new CopyGIFButton(model, twoRows), 0, Qt::AlignLeading);

    choice->addArrangement(oneRow);
    choice->addArrangement(twoRows);
    return choice;
}
