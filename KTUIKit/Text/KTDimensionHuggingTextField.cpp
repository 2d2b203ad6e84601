/*
 * Measures a field's text with one side of the rectangle fixed and the other unbounded, and
 * reports just the measured side as the intrinsic size. The hugged dimension is fixed at
 * construction and decides which side that is. Typing and relevant resizes invalidate the size, so
 * layout asks for it again. A vertical field also keeps its preferred wrapping width equal to its
 * actual width.
 */
#include "KTDimensionHuggingTextField.h"

#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

namespace
{

// The largest single-precision float: the unbounded side of the measuring rectangle.
constexpr double LargestFloat = 3.4028234663852886e38;

} // namespace

KTDimensionHuggingTextField::KTDimensionHuggingTextField(Dimension huggedDimension, QWidget *parent)
    : platform::TextField(parent)
    , m_huggedDimension(huggedDimension)
{
    syncPreferredMaxLayoutWidth();
}

KTDimensionHuggingTextField::~KTDimensionHuggingTextField() = default;

// Does nothing for a horizontal field, whose text is measured without a width limit. The
// comparison skips the setter when the width already matches.
void KTDimensionHuggingTextField::syncPreferredMaxLayoutWidth()
{
    if (m_huggedDimension == Dimension::vertical && preferredMaxLayoutWidth() != width())
        setPreferredMaxLayoutWidth(width());
}

QSizeF KTDimensionHuggingTextField::intrinsicContentSize() const
{
    platform::checkMainThread("KTDimensionHuggingTextField::intrinsicContentSize");
    if (!cell())
        return platform::TextField::intrinsicContentSize();
    if (m_huggedDimension == Dimension::horizontal) {
        // The current height is the fixed side. The other side gets NoIntrinsicMetric, which
        // leaves it to layout.
        const QSizeF size = cell()->cellSizeForBounds(QRectF(0, 0, LargestFloat, height()));
        return {size.width(), platform::NoIntrinsicMetric};
    }
    const QSizeF size = cell()->cellSizeForBounds(QRectF(0, 0, width(), LargestFloat));
    return {platform::NoIntrinsicMetric, size.height()};
}

void KTDimensionHuggingTextField::frameSizeChanged(const QSize &oldSize)
{
    // Only the side that is not hugged matters: a vertical field going from 200x20 to 200x40
    // returns here, so the height it asked for does not trigger another invalidation.
    const bool changed = m_huggedDimension == Dimension::vertical ? oldSize.width() != width() : oldSize.height() != height();
    if (!changed)
        return;
    // Comes before the invalidation, so a new measurement finds the new wrapping width.
    syncPreferredMaxLayoutWidth();
    platform::invalidateIntrinsicContentSize(this);
}

void KTDimensionHuggingTextField::textDidChange()
{
    platform::TextField::textDidChange();
    platform::invalidateIntrinsicContentSize(this);
    updateGeometry();
    setStringValue(cell() ? cell()->stringValue() : QString());
}

KTHeightHuggingTextField::KTHeightHuggingTextField(QWidget *parent)
    : KTDimensionHuggingTextField(Dimension::vertical, parent)
{
}

KTHeightHuggingTextField::~KTHeightHuggingTextField() = default;

KTHeightHuggingTextField *KTHeightHuggingTextField::label(const QString &text, QWidget *parent)
{
    // Without a parent the caller owns the label.
    auto *field = new KTHeightHuggingTextField(parent);
    field->setEditable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setSelectable(false);
    // A label that hugs its height is there to wrap.
    field->cell()->setScrollable(false);
    field->cell()->setWraps(true);
    field->cell()->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
    field->cell()->setTextColor(platform::Color::system(platform::Color::SystemColor::Label));
    field->setStringValue(text);
    platform::setContentCompressionResistancePriority(field, 1000, Qt::Vertical);
    platform::setContentHuggingPriority(field, 1000, Qt::Vertical);
    return field;
}

KTWidthHuggingTextField::KTWidthHuggingTextField(QWidget *parent)
    : KTDimensionHuggingTextField(Dimension::horizontal, parent)
{
}

KTWidthHuggingTextField::~KTWidthHuggingTextField() = default;
