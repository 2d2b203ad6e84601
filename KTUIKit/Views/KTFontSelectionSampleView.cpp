/*
 * Builds a short sample text from a font's name and size, measures it on one line and paints it
 * centred on a placard. setFont() derives the capped display font that sizing, accessibility and
 * painting start from. Measuring and painting share layOut(), so the size used for fitting and
 * centring matches what is drawn. The shrunken text is not stored: drawPlacard() fits it again on
 * each paint, so it follows the current box size.
 */
#include "KTFontSelectionSampleView.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <KTFoundation/Geometry/KTGeometry.h>

#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

using namespace Qt::StringLiterals;
using platform::AttributedString;

namespace
{

// One line of \a string laid out in its run's font.
void layOut(QTextLayout &layout, const AttributedString &string)
{
    layout.setText(string.string);
    if (const std::optional<QFont> font = string.fontAt(0))
        layout.setFont(*font);
    layout.setFormats(string.runs);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // One line is created and given no width limit; with wrapping off, the whole string stays on
    // it and its natural width can be measured.
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

QFont fontAtSize(const QFont &font, double size)
{
    QFont sized = font;
    sized.setPointSizeF(size);
    return sized;
}

} // namespace

KTFontSelectionSampleView::KTFontSelectionSampleView(QWidget *parent)
    : KTTextFieldStylePlacard(parent)
{
    commonInit();
}

KTFontSelectionSampleView::~KTFontSelectionSampleView() = default;

void KTFontSelectionSampleView::commonInit()
{
    m_displayFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    platform::setContentHuggingPriority(this, 510, Qt::Horizontal);
    setAccessibleName(KTUIKitLocalizedString(u"Font Preview"_s));
}

// Tries the style name set on the font, then that of the face it resolves to, then one Qt derives
// from its attributes. Family "DejaVu Sans" with style "Bold" gives "DejaVu Sans Bold"; with no
// style found, the family stands alone.
QString KTFontSelectionSampleView::displayName(const QFont &font)
{
    // The style of the face the font resolves to ("Book", "Bold Oblique"), as its maker named it.
    QString style = font.styleName();
    if (style.isEmpty())
        style = QFontInfo(font).styleName();
    if (style.isEmpty())
        style = QFontDatabase::styleString(font);
    return style.isEmpty() ? font.family() : u"%1 %2"_s.arg(font.family(), style);
}

void KTFontSelectionSampleView::setFont(const QFont &font)
{
    m_font = font;
    m_displayFontSize = font.pointSizeF();
    // The cap applies to the drawn font only: for 300 points, m_displayFontSize stays 300 while
    // m_displayFont gets 200. Both must be set before the calls below, since the intrinsic size
    // and the accessible description are computed from m_displayFont.
    m_displayFont = m_displayFontSize > LargestDisplayedSize ? fontAtSize(font, LargestDisplayedSize) : font;
    platform::invalidateIntrinsicContentSize(this);
    setAccessibleDescription(accessibilityValue());
    update();
}

AttributedString KTFontSelectionSampleView::intrinsicPreviewStringForFont(const QFont &font, double displayedSize) const
{
    // Four significant digits without trailing zeros: 14.0 reads "14", 10.5 reads "10.5" and
    // 13.3333 reads "13.33".
    AttributedString preview(u"%1 %2"_s.arg(displayName(font), QString::asprintf("%.4g", displayedSize)));
    QTextCharFormat format;
    format.setFont(font);
    // The label colour is resolved for the appearance in effect when the string is built, so a
    // repaint after an appearance change picks up the new colour.
    format.setForeground(platform::Color::system(platform::Color::SystemColor::Label).toQColor(platform::Appearance::effectiveAppearance(this)));
    preview.addRun(0, preview.length(), format);
    return preview;
}

AttributedString KTFontSelectionSampleView::intrinsicPreviewStringForFont(const QFont &font) const
{
    return intrinsicPreviewStringForFont(font, font.pointSizeF());
}

QSizeF KTFontSelectionSampleView::stringSize(const AttributedString &string)
{
    QTextLayout layout;
    layOut(layout, string);
    if (layout.lineCount() == 0)
        return {};
    const QTextLine line = layout.lineAt(0);
    return QSizeF(line.naturalTextWidth(), line.height());
}

QSizeF KTFontSelectionSampleView::intrinsicPreviewStringSizeForFont(const QFont &font) const
{
    return stringSize(intrinsicPreviewStringForFont(font));
}

AttributedString KTFontSelectionSampleView::previewStringForFont(const QFont &font, const QSizeF &size) const
{
    AttributedString preview = intrinsicPreviewStringForFont(font);
    double pointSize = font.pointSizeF();
    // Width and height must both fit. From 10.5 points the loop tries 9.5, 8.5 and 7.5; 6.5 is
    // below the limit, so the 7.5 point text is returned even if it is still too large. A font
    // already below 7 points is returned at its own size.
    for (QSizeF measured = stringSize(preview); measured.width() > size.width() || measured.height() > size.height(); measured = stringSize(preview)) {
        pointSize -= 1;
        if (pointSize < SmallestFittedSize)
            break;
        preview = intrinsicPreviewStringForFont(fontAtSize(font, pointSize), m_displayFontSize);
    }
    return preview;
}

QString KTFontSelectionSampleView::accessibilityValue() const
{
    return intrinsicPreviewStringForFont(m_displayFont).string;
}

QSizeF KTFontSelectionSampleView::intrinsicContentSize() const
{
    const QSizeF size = intrinsicPreviewStringSizeForFont(m_displayFont);
    // Adds room in proportion to the text: a sample measuring 100 by 20 asks for 140 by 22.
    return QSizeF(size.width() * 1.4, size.height() * 1.1);
}

void KTFontSelectionSampleView::drawPlacard(QPainter &painter)
{
    KTTextFieldStylePlacard::drawPlacard(painter);
    // The 2 point inset limits only how large the text may be. Centring uses the full rectangle,
    // which has the same middle because the inset is equal on all sides.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const AttributedString preview = previewStringForFont(m_displayFont, box.size());
    const QRectF target = KTRectByCenteringRectInRect(QRectF(QPointF(), stringSize(preview)), rect());
    QTextLayout layout;
    layOut(layout, preview);
    layout.draw(&painter, target.topLeft());
}
