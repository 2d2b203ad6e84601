// The image well's drawing and what it does with clicks, drags and drops.

#include "KTImageEditingView.h"

#include <KTUIKit/Geometry/KTFocusRingSupport.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Services/Pasteboard.h>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace
{

// The prompt's grey, in either appearance.
const QColor kImageWellPromptColor = QColor::fromRgbF(0.73f, 0.73f, 0.73f, 1.0f);
constexpr double kImageWellPromptFontSize = 28;

// Line breaks in the text count because no single-line flag is set, and without a wrap flag a long
// line is measured at its full width.
QSizeF measuredTextSize(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).boundingRect(QRectF(), Qt::AlignCenter, text).size();
}

} // namespace

// Starts at the font's own point size, grows in steps of 1 while the text fits, then shrinks in
// steps of 0.5 until it fits or reaches 1 point. From 28, a text that fits at 40 but not at 41 is
// tried at 40.5 and, if that is still too large, ends at 40. The font is left at the final size
// and the text's size there is returned, which can still exceed the area at 1 point. The font must
// be sized in points, since pointSizeF() gives -1 for one sized in pixels.
QSizeF KTImageEditingView::adjustFontSizeToFillRect(QFont &font, const QRectF &area, const QString &text)
{
    // An empty text fits at every size: nothing to fit.
    if (area.width() <= 0 || area.height() <= 0 || text.isEmpty())
        return QSizeF();
    double size = font.pointSizeF();
    // Once set, this bars any further growth; otherwise a size that fits and the next one that
    // doesn't would alternate for ever.
    bool shrinking = false;
    QSizeF measured = measuredTextSize(font, text);
    for (;;) {
        const bool fits = measured.width() <= area.width() && measured.height() <= area.height();
        double next = size;
        // The size is also capped by the area's height: in an area 28.5 high, 28 points can't grow
        // to 29 even if the text still fits.
        if (fits && !shrinking && size + 1 <= area.height())
            next = size + 1;
        else if (!fits && size > 1) {
            next = std::max(1.0, size - 0.5);
            shrinking = true;
        }
        // No step was possible: the text fits and may not grow, or it is already at the smallest
        // size.
        if (next == size)
            return measured;
        size = next;
        font.setPointSizeF(size);
        measured = measuredTextSize(font, text);
    }
}

// An image takes precedence over the prompt. The content insets apply to the image only, as
// drawPrompt() starts again from the full widget rectangle.
void KTImageEditingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF imageArea = KTRectByApplyingEdgeInsets(QRectF(rect()), m_contentInsets);
    if (m_imageWrapper) {
        // Scaled down to fit, never up, and centred.
        const KTNativeImage shown = image();
        // An image without a usable size of its own is laid out at one unit per pixel.
        QSizeF size = shown.size.isEmpty() ? QSizeF(shown.image.size()) : shown.size;
        // A 400 x 200 image in a 100 x 100 area becomes 100 x 50.
        if (size.width() > imageArea.width() || size.height() > imageArea.height())
            size = size.scaled(imageArea.size(), Qt::KeepAspectRatio);
        painter.drawImage(KTRectByCenteringRectInRect(QRectF(QPointF(), size), imageArea), shown.image);
        return;
    }
    drawPrompt(painter);
}

// Draws the dashed frame only while the well is editable; the prompt text is drawn in both states,
// each with its own wording.
void KTImageEditingView::drawPrompt(QPainter &painter)
{
    const QString text = m_editable ? dragInstructionsPrompt() : KTUIKitLocalizedString(u"Nothing\nSelected"_s);
    QRectF area(rect());
    if (m_editable) {
        area = area.adjusted(m_textFrameInsetAmount, m_textFrameInsetAmount, -m_textFrameInsetAmount, -m_textFrameInsetAmount);
        QPen pen(kImageWellPromptColor);
        const double width = area.width() < 80 || area.height() < 80 ? 2 : 4;
        // Dividing by the pen width keeps the dashes 15 long with gaps of 5 at both widths: at
        // width 4 the pattern is 3.75 and 1.25 line widths.
        pen.setWidthF(width);
        // Qt counts dashes in line widths.
        pen.setDashPattern({15 / width, 5 / width});
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath frame;
        frame.addRoundedRect(area, 10, 10);
        // Reversing the path keeps the outline but lays the dashes around it in the opposite
        // direction.
        painter.drawPath(frame.toReversed());
    }
    if (text.isEmpty())
        return;
    // The factor is the share of each dimension left free, half on either side: 0.2 of a width of
    // 200 takes 20 off each side and leaves 160.
    const QRectF textArea = area.adjusted(m_textScaleFactor * area.width() / 2, m_textScaleFactor * area.height() / 2, -m_textScaleFactor * area.width() / 2,
        -m_textScaleFactor * area.height() / 2);
    QFont font = platform::FontManager::systemFont(kImageWellPromptFontSize);
    // The fitting measures the text dozens of times in a large well: kept until the text or its area changes.
    if (m_fittedPrompt.text != text || m_fittedPrompt.area != textArea.size() || m_fittedPrompt.family != font.family()) {
        QFont fitted = font;
        const QSizeF size = adjustFontSizeToFillRect(fitted, textArea, text);
        m_fittedPrompt = {text, textArea.size(), font.family(), fitted.pointSizeF(), size};
    }
    font.setPointSizeF(m_fittedPrompt.pointSize);
    const QSizeF textSize = m_fittedPrompt.textSize;
    // The fitting gives an empty size when the insets leave no room for text.
    if (textSize.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(kImageWellPromptColor);
    painter.drawText(KTRectByCenteringRectInRect(QRectF(QPointF(), textSize), textArea), Qt::AlignCenter, text);
}

// The base class sees only the presses that didn't open the chooser.
void KTImageEditingView::mousePressEvent(QMouseEvent *event)
{
    if (opensChooserOnMouseDown(event))
        return;
    platform::View::mousePressEvent(event);
}

void KTImageEditingView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event instead of a press.
    if (!opensChooserOnMouseDown(event))
        event->accept();
}

// Shared by both press handlers. The count must match exactly, so with single-click editing the
// second press of a double click, counted as 2, doesn't open the chooser again. Returns true only
// after accepting the event and calling chooseFile().
bool KTImageEditingView::opensChooserOnMouseDown(QMouseEvent *event)
{
    const int clicks = platform::currentEvent().clickCount;
    if (!m_editable || event->button() != Qt::LeftButton || clicks != (m_shouldEditWithSingleClick ? 1 : 2))
        return false;
    event->accept();
    chooseFile();
    return true;
}

void KTImageEditingView::contextMenuEvent(QContextMenuEvent *event)
{
    // No menu of its own; the click still gives the well the keyboard (for pasting).
    setFocus(Qt::OtherFocusReason);
    // An ignored context menu event would be passed on to the parent widget, which could then show
    // its own menu.
    event->accept();
}

// One supported format among those offered is enough. The enter, move and drop handlers all ask
// here, so they apply the same rule.
bool KTImageEditingView::acceptsDrag(const QMimeData *data) const
{
    if (!m_editable || !data)
        return false;
    const QStringList types = supportedDragTypes();
    return std::any_of(types.cbegin(), types.cend(), [data](const QString &type) { return data->hasFormat(type); });
}

void KTImageEditingView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(event->mimeData())) {
        // Setting the action to copy, whatever the source proposed, keeps a source that offers a
        // move from removing its original.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void KTImageEditingView::dragMoveEvent(QDragMoveEvent *event)
{
    // Asked again on each move, so a well that stops being editable during the drag starts
    // refusing it.
    if (acceptsDrag(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void KTImageEditingView::dropEvent(QDropEvent *event)
{
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drop's data lives as long as the event; reading it is done before returning.
    readLocalFileFromPasteboard(platform::Pasteboard(const_cast<QMimeData *>(event->mimeData())), false, false, std::nullopt);
    // The repaint is requested whatever the reading gave.
    update();
}
