#include "KTNetworkLogConsoleView.h"

#include <KTUIKit/Extensions/KTColorExtensions.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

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
    if (wasAtBottom) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->maximum());
    }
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
