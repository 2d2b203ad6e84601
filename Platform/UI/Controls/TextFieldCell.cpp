/*
 * Stores a text value with its styling and measures and draws it with QTextLayout. Measuring and
 * drawing share layOut(), so wrapping and line heights agree between the size a cell asks for and
 * what it paints. Sizes are built outwards from the text by adding padding and frame insets, and
 * drawing takes the same amounts off the frame again. drawWithFrame() paints the frame first and
 * the text over it; a control may call just the first half while an editor covers the text.
 */
#include "TextFieldCell.h"

#include <Platform/UI/Appearance/Appearance.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>
#include <QtWidgets/QWidget>

#include <cmath>
#include <limits>

namespace platform
{

namespace
{

// Beyond this a width counts as unbounded: text lays out on one line per paragraph.
constexpr double UnboundedWidth = 1.0e7;

// Infinity and NaN count as unbounded too, as does a width of exactly UnboundedWidth.
bool isUnbounded(double length)
{
    return !std::isfinite(length) || length >= UnboundedWidth;
}

} // namespace

TextFieldCell::TextFieldCell()
    : TextFieldCell(QString())
{
}

// The application font is copied here, so a later change of it does not reach existing cells.
TextFieldCell::TextFieldCell(const QString &text)
    : m_font(QApplication::font())
{
    Cell::setObjectValue(text);
}

TextFieldCell::~TextFieldCell() = default;

// Reduces every value to one of two types, an AttributedString or a QString, which the readers
// below rely on. The number 42 is stored as "42", and an invalid variant becomes an empty string.
void TextFieldCell::setObjectValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<AttributedString>())
        Cell::setObjectValue(value);
    else
        Cell::setObjectValue(value.isValid() ? QVariant(value.toString()) : QVariant(QString()));
}

bool TextFieldCell::hasAttributedValue() const
{
    return objectValue().metaType() == QMetaType::fromType<AttributedString>();
}

AttributedString TextFieldCell::attributedStringValue() const
{
    const QVariant value = objectValue();
    if (value.metaType() == QMetaType::fromType<AttributedString>())
        return value.value<AttributedString>();
    return AttributedString(value.toString());
}

void TextFieldCell::setAttributedStringValue(const AttributedString &value)
{
    Cell::setObjectValue(QVariant::fromValue(value));
}

// Wrapping and scrolling exclude each other, so turning one on turns the other off. Turning one
// off leaves the other alone, and both may be off.
void TextFieldCell::setWraps(bool wraps)
{
    m_wraps = wraps;
    if (wraps)
        m_scrollable = false;
}

void TextFieldCell::setScrollable(bool scrollable)
{
    m_scrollable = scrollable;
    if (scrollable)
        m_wraps = false;
}

void TextFieldCell::setEditable(bool editable)
{
    m_editable = editable;
}

// A bezel takes precedence over a border and their insets do not add up: with both set, each side
// is 3, not 4.
QMarginsF TextFieldCell::frameInsets() const
{
    if (m_bezeled)
        return {3, 3, 3, 3};
    if (m_bordered)
        return {1, 1, 1, 1};
    return {};
}

// Fills the layout with the value or the placeholder and stacks its lines from y = 0. Lines of
// height 16 land at 0, 16 and 32. Text, font, formats and options have to be set before
// beginLayout().
void TextFieldCell::layOut(QTextLayout &layout, double width, bool placeholder) const
{
    const AttributedString value = placeholder ? AttributedString(m_placeholder) : attributedStringValue();
    layout.setText(value.string);
    layout.setFont(m_font);
    layout.setFormats(value.runs);
    QTextOption option;
    // Wrapping needs a real width; without one, even a wrapping cell is laid out unwrapped.
    const bool wrapping = m_wraps && !isUnbounded(width);
    if (!wrapping)
        option.setWrapMode(QTextOption::NoWrap);
    else if (m_lineBreakMode == LineBreakMode::ByCharWrapping)
        option.setWrapMode(QTextOption::WrapAnywhere);
    else
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width may be negative when the frame is narrower than its insets and padding. An
        // infinite width is replaced by the finite UnboundedWidth.
        if (wrapping)
            line.setLineWidth(std::max(0.0, width));
        else
            line.setLineWidth(UnboundedWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// Gives the widest line's natural width and the bottom of the last line. The placeholder is not
// measured, so it does not affect the cell's size.
QSizeF TextFieldCell::textSize(double width) const
{
    QTextLayout layout;
    layOut(layout, width, false);
    double textWidth = 0;
    double height = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        textWidth = std::max(textWidth, line.naturalTextWidth());
        height = line.y() + line.height();
    }
    // A layout without lines still gets the height of one line of the font.
    if (layout.lineCount() == 0)
        height = QFontMetricsF(m_font).height();
    return {textWidth, height};
}

// Only the width of the bounds matters. In a bezeled cell 200 wide, the text gets 194 less the
// padding on both sides; the result is the text's own width plus those amounts, so it may be
// narrower than the bounds.
QSizeF TextFieldCell::cellSizeForBounds(const QRectF &bounds) const
{
    const QMarginsF insets = frameInsets();
    const double horizontal = insets.left() + insets.right() + 2 * LinePadding;
    const double available = isUnbounded(bounds.width()) ? std::numeric_limits<double>::infinity() : bounds.width() - horizontal;
    const QSizeF text = textSize(available);
    return {text.width() + horizontal, text.height() + insets.top() + insets.bottom()};
}

// The area for the text inside the frame, also used to place the field's editor. With vertical
// centring, a 30 high bezeled frame leaves 24 from y = 3; text 16 high moves down by 4 and gets 7
// to 23. Text that is too tall keeps the full area.
QRectF TextFieldCell::drawingRectForBounds(const QRectF &bounds) const
{
    QRectF rect = bounds.marginsRemoved(frameInsets());
    if (m_verticallyCentered) {
        const double height = textSize(m_wraps ? rect.width() - 2 * LinePadding : std::numeric_limits<double>::infinity()).height();
        if (height < rect.height()) {
            // The move comes before the new height, as the spare room is worked out from the old
            // one. Rounding down avoids adding a half-pixel offset.
            rect.moveTop(rect.top() + std::floor((rect.height() - height) / 2));
            rect.setHeight(height);
        }
    }
    return rect;
}

void TextFieldCell::drawFrameAndBackground(QPainter &painter, const QRectF &frame, QWidget *view)
{
    // The widget style paints the whole panel here, so the background and border settings below do
    // not apply. Without a view there is no style to ask, and a bezeled cell falls through to the
    // plain drawing.
    if (m_bezeled && view) {
        QStyleOptionFrame option;
        option.initFrom(view);
        option.rect = frame.toAlignedRect();
        option.lineWidth = view->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, view);
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (!isEditable())
            option.state |= QStyle::State_ReadOnly;
        view->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, view);
        return;
    }
    if (drawsBackground())
        painter.fillRect(frame, backgroundColor().toQColor());
    if (m_bordered) {
        painter.save();
        painter.setPen(QPen(Color::system(Color::SystemColor::SecondaryLabel).toQColor(), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the path is moved in by half: a 100 by 22 frame
        // gives a 99 by 21 rectangle whose stroke stays inside the frame.
        painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
}

void TextFieldCell::drawWithFrame(QPainter &painter, const QRectF &frame, QWidget *view)
{
    drawFrameAndBackground(painter, frame, view);
    drawInteriorWithFrame(painter, frame, view);
}

void TextFieldCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *view)
{
    const QRectF rect = drawingRectForBounds(frame);
    const double available = rect.width() - 2 * LinePadding;
    // The placeholder shows only while the value's text is empty.
    const bool placeholder = stringValue().isEmpty() && !m_placeholder.isEmpty();
    QTextLayout layout;
    // One-line text that is cut at its end gets an ellipsis; the styled runs do not survive the cut.
    const bool truncates = !m_wraps && !placeholder && !hasAttributedValue()
        && (m_lineBreakMode == LineBreakMode::ByTruncatingTail || m_lineBreakMode == LineBreakMode::ByTruncatingHead
            || m_lineBreakMode == LineBreakMode::ByTruncatingMiddle);
    if (truncates) {
        const Qt::TextElideMode mode = m_lineBreakMode == LineBreakMode::ByTruncatingHead ? Qt::ElideLeft
            : m_lineBreakMode == LineBreakMode::ByTruncatingMiddle                        ? Qt::ElideMiddle
                                                                                          : Qt::ElideRight;
        // A temporary cell carries the shortened text, leaving the real value whole. It needs the
        // same font, as the cut was measured with it.
        TextFieldCell copy(QFontMetricsF(m_font).elidedText(stringValue(), mode, available));
        copy.m_font = m_font;
        copy.layOut(layout, available, false);
    } else {
        // Unwrapped text is laid out at full length, and the clip below cuts what does not fit.
        layOut(layout, m_wraps ? available : std::numeric_limits<double>::infinity(), placeholder);
    }

    const Appearance appearance = Appearance::currentDrawing();
    QColor color = m_textColor.toQColor(appearance);
    // The placeholder colour wins over the disabled one.
    if (placeholder)
        color = Color::system(Color::SystemColor::TertiaryLabel).toQColor(appearance);
    else if (!isEnabled() || (view && !view->isEnabled()))
        color = Color::system(Color::SystemColor::DisabledControlText).toQColor(appearance);

    const bool rightToLeft = layout.text().isRightToLeft();
    painter.save();
    // Intersecting keeps any clip the caller has already set on the painter.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(color);
    painter.setFont(m_font);
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        // Spare room decides the shift: with 100 available and text 60 wide, Right moves it by 40
        // and Center by 20. Text 130 wide gives -30, so Right shows its end and Center loses 15 on
        // each side.
        const double spare = available - line.naturalTextWidth();
        double x = 0;
        switch (m_alignment) {
        case TextAlignment::Right:
            x = spare;
            break;
        case TextAlignment::Center:
            x = spare / 2;
            break;
        case TextAlignment::Natural:
            x = rightToLeft ? spare : 0;
            break;
        case TextAlignment::Left:
        case TextAlignment::Justified:
            break;
        }
        // draw() adds the line's own position, so its x is taken off here while its y is left to
        // place the line below the previous ones.
        line.draw(&painter, QPointF(rect.left() + LinePadding + x - line.x(), rect.top()));
    }
    painter.restore();
}

// Null makes TextField::beginEditing() create its own line editor. An override has to set the
// text, font and colours itself, since the field sets them only on an editor it made.
QLineEdit *TextFieldCell::fieldEditorForView(TextField &)
{
    return nullptr;
}

} // namespace platform
