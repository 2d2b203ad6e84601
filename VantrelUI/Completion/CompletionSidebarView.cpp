/*
 * Builds the completion sidebar from widgets bound to one model, so several layouts of it can
 * exist side by side and stay in step. The adaptive arrangement makes three complete sidebars and
 * lets a container choose among them, while the other two arrangements make just one. The header
 * turns the localized headline into rich text and works out its own minimum width and its height
 * for a given width. Copy feedback travels from the model's signal to a popover placed at the
 * visible Copy GIF button, and closing the popover reports back by clearing that feedback.
 */
#include "CompletionSidebarView.h"

#include <VantrelUI/Completion/CompletionSidebarControls.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController_p.h>
#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/UI/Controls/ArrangementContainer.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextOption>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

const QColor SealGreen(0x34, 0xA8, 0x53);
constexpr int SealSize = 20;
constexpr int SealSpacing = 6;
constexpr int HeadlinePixelSize = 16;
// Keeps a strip of the options in reach when the scrolling sidebar gets very little height.
constexpr int MinimumScrollingOptionsHeight = 44;

/** The header's solving time: shown while the replay shows it and the puzzle took any time. */
std::optional<double> shownSolvingTime(const CompletionSidebarModel &model)
{
    // A time of 0 counts as none, so the headline then says only that the puzzle was solved.
    if (model.replayShowsSolvingTime() && model.puzzleSolvingTime() > 0)
        return model.puzzleSolvingTime();
    return std::nullopt;
}

/** A label of the regular sidebar ("Share your solution:"). */
QLabel *sidebarLabel(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(VantrelUILocalizedString(key), parent);
    label->setTextFormat(Qt::PlainText);
    // A narrowed sidebar wraps it rather than cutting it off.
    label->setWordWrap(true);
    return label;
}

} // namespace

CompletionHeaderView::CompletionHeaderView(std::optional<double> solvingTime, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"CompletionHeaderView"_s);
    // The seal is painted beside the headline rather than made a widget: a decoration that screen readers skip.
    auto *row = new QHBoxLayout(this);
    // The left margin of 20 + 6 = 26 pixels keeps the headline clear of the seal, which
    // paintEvent() draws there without the layout knowing of it.
    row->setContentsMargins(SealSize + SealSpacing, 0, 0, 0);
    m_headline = new QLabel(this);
    m_headline->setObjectName(u"CompletionHeadline"_s);
    m_headline->setTextFormat(Qt::RichText);
    m_headline->setWordWrap(true);
    QFont font = m_headline->font();
    font.setPixelSize(HeadlinePixelSize);
    m_headline->setFont(font);
    row->addWidget(m_headline, 1);
    // It never widens what holds it: the text wraps to the width offered.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Lets a parent layout ask heightForWidth(), so the fixed height grows as the text wraps onto
    // more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSolvingTime(solvingTime);
}

QPixmap CompletionHeaderView::sealImage() const
{
    return replaySymbol(u"CheckmarkSealFill"_s, this, QSize(SealSize, SealSize), SealGreen).pixmap(QSize(SealSize, SealSize));
}

void CompletionHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Centres the seal on the header's full height: a header 50 pixels high puts its top at (50 -
    // 20) / 2 = 15.
    painter.drawPixmap(QPointF(0, (height() - SealSize) / 2.0), sealImage());
}

// Replaces the text and everything derived from it. The label's text must be set first, since the
// accessible name and the minimum width are both computed from it, and a changed time or language
// can change the widest word.
void CompletionHeaderView::setSolvingTime(std::optional<double> solvingTime)
{
    m_headline->setText(headline(solvingTime));
    // Screen readers get the text without its bold tags.
    m_headline->setAccessibleName(QTextDocumentFragment::fromHtml(m_headline->text()).toPlainText());
    // Laid out at no width, breaking only between words as the label does, the text's widest line is its widest word.
    QTextDocument words;
    QTextOption wrapping = words.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WordWrap);
    words.setDefaultTextOption(wrapping);
    words.setDocumentMargin(0);
    // The measuring document needs the label's own font and no margin, or its width would not
    // match what the label draws.
    words.setDefaultFont(m_headline->font());
    words.setHtml(m_headline->text());
    words.setTextWidth(0);
    // Rounded up so that a fraction of a pixel cannot break the widest word: at 130.2 pixels the
    // minimum is 20 + 6 + 131 = 157.
    setMinimumWidth(SealSize + SealSpacing + int(std::ceil(words.idealWidth())));
    updateGeometry();
}

QString CompletionHeaderView::headline(std::optional<double> solvingTime)
{
    QString text = solvingTime ? VantrelUILocalizedString(u"**Congratulations!** Solved in %@."_s)
                               : VantrelUILocalizedString(u"**Congratulations!** You solved the puzzle."_s);
    // Escape first, then turn the emphasis into bold and fill in the time (which needs no escaping).
    QString html = text.toHtmlEscaped();
    // Escaping leaves asterisks alone, so the markers are still there to match. The lazy group
    // ends at the nearest closing pair: "**A** and **B**" gives two bold runs, not one long one.
    static const QRegularExpression emphasis(u"\\*\\*(.+?)\\*\\*"_s);
    html.replace(emphasis, u"<b>\\1</b>"_s);
    if (solvingTime)
        html.replace(u"%@"_s, PuzzleTimer::formattedTimeString(*solvingTime).toHtmlEscaped());
    return html;
}

bool CompletionHeaderView::hasHeightForWidth() const
{
    return true;
}

int CompletionHeaderView::heightForWidth(int width) const
{
    // The layout takes its margins off the width itself: of 226 pixels, 200 are left for the
    // headline to wrap in.
    return layout()->totalHeightForWidth(width);
}

// The model must not be null: it is connected to here and dereferenced while the header is built.
// The sidebars are made without a parent and get one when they are added to the container or the
// layout.
CompletionSidebarView::CompletionSidebarView(CompletionSidebarModel *model, Arrangement arrangement, bool includesHeader, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_arrangement(arrangement)
    , m_includesHeader(includesHeader)
{
    setObjectName(u"CompletionSidebarView"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    switch (arrangement) {
    case Arrangement::regular:
        m_content = makeSidebar(Arrangement::regular, false);
        break;
    case Arrangement::compact:
        m_content = makeSidebar(Arrangement::compact, false);
        break;
    case Arrangement::adaptive: {
        auto *choice = new platform::ArrangementContainer(Qt::Vertical);
        // Added in order of preference, from the roomiest to the one that can shrink furthest.
        choice->addArrangement(makeSidebar(Arrangement::regular, false));
        choice->addArrangement(makeSidebar(Arrangement::compact, false));
        choice->addArrangement(makeSidebar(Arrangement::compact, true));
        m_content = choice;
        break;
    }
    }
    layout->addWidget(m_content);

    m_popover = new platform::Popover(this);
    m_popover->setObjectName(u"CopyFeedbackPopover"_s);
    // Keyboard focus stays where it was when the feedback appears.
    m_popover->setFocusBehavior(platform::PopoverFocus::TakesNoFocus);
    m_feedbackView = new CopyFeedbackView;
    m_popover->setContentWidget(m_feedbackView);
    m_popover->setDelegate(this);
    connect(model, &CompletionSidebarModel::copyFeedbackChanged, this, [this] { updateFeedbackPopover(); });
}

CompletionSidebarView::~CompletionSidebarView()
{
    // The popover is created with this view as its parent, so it can outlast this part of the
    // object during destruction. Detaching first keeps a late close from calling popoverDidClose()
    // on a view that is already partly gone.
    m_popover->setDelegate(nullptr);
}

// In the adaptive case the answer changes with the container's choice, so callers should ask again
// rather than keep the pointer.
QWidget *CompletionSidebarView::currentSidebar() const
{
    if (auto *choice = qobject_cast<platform::ArrangementContainer *>(m_content))
        return choice->currentArrangement();
    return m_content;
}

QWidget *CompletionSidebarView::makeHeader(QWidget *parent)
{
    auto *header = new CompletionHeaderView(shownSolvingTime(*m_model), parent);
    // The header is the connection's context, so the connection ends with it. The time is worked
    // out afresh on each change, as it depends on the puzzle's time as well as on the option.
    connect(m_model, &CompletionSidebarModel::replayShowsSolvingTimeChanged, header, [this, header] { header->setSolvingTime(shownSolvingTime(*m_model)); });
    return header;
}

// Builds one complete sidebar with its own header and controls. `scrollsOptions` matters only for
// the compact form; the regular one returns before it is looked at.
QWidget *CompletionSidebarView::makeSidebar(Arrangement arrangement, bool scrollsOptions)
{
    if (arrangement == Arrangement::regular) {
        auto *sidebar = new QWidget;
        sidebar->setObjectName(u"RegularCompletionSidebar"_s);
        auto *stack = new QVBoxLayout(sidebar);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(20);
        if (m_includesHeader) {
            stack->addWidget(makeHeader(sidebar));
            auto *divider = new QFrame(sidebar);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            stack->addWidget(divider);
        }
        stack->addWidget(sidebarLabel(u"Share your solution:"_s, sidebar));
        stack->addWidget(makeReplayOptionsRow(m_model, sidebar));
        stack->addStretch(1);
        stack->addWidget(sidebarLabel(u"Ready to solve another?"_s, sidebar));
        stack->addWidget(new CompletionActionButtons(m_model, CompletionActionButtons::ControlSize::large, sidebar));
        return sidebar;
    }

    auto *sidebar = new QWidget;
    sidebar->setObjectName(scrollsOptions ? u"ScrollingCompactCompletionSidebar"_s : u"CompactCompletionSidebar"_s);
    auto *stack = new QVBoxLayout(sidebar);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Created without a parent because its place differs: the scroll area takes it over in one
    // branch, the sidebar itself in the other.
    auto *options = new QWidget;
    options->setObjectName(u"CompletionOptionsBlock"_s);
    auto *optionsStack = new QVBoxLayout(options);
    optionsStack->setContentsMargins(16, 16, 16, 12);
    optionsStack->setSpacing(12);
    if (m_includesHeader)
        optionsStack->addWidget(makeHeader(options));
    optionsStack->addWidget(makeReplayOptionsRow(m_model, options));
    if (scrollsOptions) {
        auto *scroller = new QScrollArea(sidebar);
        scroller->setObjectName(u"CompletionOptionsScroller"_s);
        // The options follow the viewport's width, so their text wraps and their rows rearrange;
        // with the horizontal scroll bar off, wider content could not be reached.
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(options);
        // However short the space, the options scroll and the buttons below stay whole.
        scroller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        // The ignored vertical policy disregards the size hint, so this minimum is what stops the
        // scroller from collapsing entirely.
        scroller->setMinimumHeight(MinimumScrollingOptionsHeight);
        stack->addWidget(scroller, 1);
    } else {
        options->setParent(sidebar);
        stack->addWidget(options);
        // Takes up spare height, which keeps the buttons at the bottom edge.
        stack->addStretch(1);
    }
    auto *buttons = new QWidget(sidebar);
    auto *buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(16, 0, 16, 16);
    buttonsLayout->addWidget(new CompletionActionButtons(m_model, CompletionActionButtons::ControlSize::regular, buttons));
    stack->addWidget(buttons);
    return sidebar;
}

// Brings the popover in line with the model. It runs on each feedback change, so going from
// "Preparing…" to "Copied!" updates the content and shows it again at the button.
void CompletionSidebarView::updateFeedbackPopover()
{
    const std::optional<CompletionSidebarModel::CopyFeedback> feedback = m_model ? m_model->copyFeedback() : std::nullopt;
    if (!feedback) {
        m_feedbackView->setFeedback(CompletionSidebarModel::CopyFeedback::copied);
        // The model's feedback is already none here, so the close notification finds nothing to
        // clear and the exchange ends.
        m_popover->performClose();
        return;
    }
    m_feedbackView->setFeedback(*feedback);
    QWidget *anchor = nullptr;
    // An adaptive sidebar holds three Copy GIF buttons. Visibility relative to this view picks out
    // one in a sidebar that is not hidden, whether or not the window is on screen.
    for (CopyGIFButton *button : findChildren<CopyGIFButton *>())
        if (button->isVisibleTo(this))
            anchor = button;
    // A popover needs a button that is really on screen; without one the content is updated but
    // nothing is shown.
    if (!anchor || !anchor->isVisible())
        return;
    // The two messages differ in width, so the size is taken after the content has been set.
    m_popover->setContentSize(m_feedbackView->sizeHint());
    m_popover->showRelativeTo(anchor->rect(), anchor, platform::PopoverEdge::Below);
}

// Handles a popover dismissed while feedback was still set. Clearing it does not cancel the copy,
// so dismissing "Preparing…" still lets "Copied!" appear once the copy succeeds.
void CompletionSidebarView::popoverDidClose(platform::Popover &)
{
    if (m_model && m_model->copyFeedback())
        m_model->setCopyFeedback(std::nullopt);
}
