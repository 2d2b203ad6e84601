#include "KTNetworkLogConsoleView.h"

#include <KTUIKit/Extensions/KTColorExtensions.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextBlock>

#include <optional>

namespace
{

/**
 * The console's vertical scroll bar. An append changes the bar's range and value several times over (once for each
 * block the view lays out), while in a long console the handle ends where it was or a pixel away; and each repaint
 * has the style fill the whole groove again, which the raster engine hands to worker threads and waits for once a
 * fill is taller than a few dozen rows. So a change of range or value asks for a repaint only once the event that
 * made it is handled, and only when what the bar shows differs from what it last painted: the handle's place and
 * size, or the directions it can scroll in.
 */
class KTNetworkLogConsoleScrollBar : public QScrollBar
{
public:
    KTNetworkLogConsoleScrollBar()
        : QScrollBar(Qt::Vertical)
    {
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderRangeChange && change != SliderValueChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (m_comparisonPending)
            return;
        m_comparisonPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_comparisonPending = false;
                if (shownLook() != m_paintedLook)
                    update();
            },
            Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent *event) override
    {
        m_paintedLook = shownLook();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look
    {
        QRect handle;
        bool scrollsBack = false;
        bool scrollsOn = false;
        bool operator==(const Look &) const = default;
    };

    Look shownLook() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this), value() > minimum(), value() < maximum()};
    }

    std::optional<Look> m_paintedLook;
    bool m_comparisonPending = false;
};

} // namespace

KTNetworkLogConsoleView::KTNetworkLogConsoleView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // A console of millions of characters keeps no undo history.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Replies are often one long line without a space (minified JSON, encoded data): wrapping at word
    // boundaries looks ahead through the whole run for each line, quadratic in its length (a minute for a
    // million characters), while wrapping anywhere lays it out in one pass.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    document()->setDocumentMargin(LineFragmentPadding);
    // Taken over by the scroll area. The text view pages through its lines itself when the bar is clicked above or
    // below the handle, through a slot it connects to its first bar only.
    setVerticalScrollBar(new KTNetworkLogConsoleScrollBar);
    connect(verticalScrollBar(), SIGNAL(actionTriggered(int)), this, SLOT(_q_verticalScrollbarActionTriggered(int)));
}

KTNetworkLogConsoleView::~KTNetworkLogConsoleView() = default;

QColor KTNetworkLogConsoleView::bandColor(int band) const
{
    if (band < 0)
        return QColor();
    return ktColorForAlternatingRowsBackgroundAtIteration(quint64(band)).toQColor(platform::Appearance::effectiveAppearance(this));
}

bool KTNetworkLogConsoleView::isAtBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() == bar->maximum();
}

void KTNetworkLogConsoleView::resizeEvent(QResizeEvent *event)
{
    // A new width lays the text out anew, and the view keeps its first line where it was, no longer at the end:
    // the window fitted to its screen after it showed, or resized by the user, would stop following new events.
    const bool wasAtBottom = isAtBottom();
    QPlainTextEdit::resizeEvent(event);
    if (wasAtBottom)
        scrollToEnd();
}

void KTNetworkLogConsoleView::scrollToEnd()
{
    // A view that shows its contents moves the pixels still shown and, to know by how much, lays out every line
    // between its old first line and the new one: after an append, the whole new event, most of which it never
    // shows. Without updates it only takes its new first line, and it is painted in full when they come back on
    // (after an append it would be anyway).
    QScrollBar *bar = verticalScrollBar();
    viewport()->setUpdatesEnabled(false);
    bar->setValue(bar->maximum());
    viewport()->setUpdatesEnabled(true);
}

void KTNetworkLogConsoleView::paintEvent(QPaintEvent *event)
{
    // Qt's own block backgrounds stop short of the right padding; the bands are drawn here across the whole
    // viewport, under the text the base class draws.
    {
        QPainter painter(viewport());
        const QRect exposed = event->rect();
        const QPointF offset = contentOffset();
        const int width = viewport()->width();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF bounds = blockBoundingGeometry(block).translated(offset);
            if (bounds.top() > exposed.bottom())
                break;
            if (!block.isVisible() || block.userState() < 0)
                continue;
            // The first block's top margin and the last one's bottom margin belong to the band too.
            QRectF band(0, bounds.top(), width, bounds.height());
            if (!block.previous().isValid())
                band.setTop(qMin(band.top(), offset.y()));
            painter.fillRect(band, bandColor(block.userState()));
        }
    }
    QPlainTextEdit::paintEvent(event);
}
