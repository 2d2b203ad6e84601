#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Text/KTVerticallyCenteredTextFieldCell.h>

#include <optional>

/**
 * The cell of the overlay input's field. Without a baseline offset it is vertically centred; with one, its
 * drawing rectangle is the line whose text baseline sits textBaselineOffsetFromCenter() below the vertical centre
 * of the bounds, so the typed text lines up with the letters drawn in the square under it.
 */
class KTUIKIT_EXPORT KTOverlayInputTextFieldCell : public KTVerticallyCenteredTextFieldCell
{
public:
    KTOverlayInputTextFieldCell();
    explicit KTOverlayInputTextFieldCell(const QString &text);
    ~KTOverlayInputTextFieldCell() override;

    /** How far the text baseline sits below the vertical centre of the bounds (Qt's top-down coordinates). */
    std::optional<double> textBaselineOffsetFromCenter() const { return m_textBaselineOffsetFromCenter; }
    void setTextBaselineOffsetFromCenter(std::optional<double> offset) { m_textBaselineOffsetFromCenter = offset; }

    QRectF drawingRectForBounds(const QRectF &bounds) const override;

private:
    std::optional<double> m_textBaselineOffsetFromCenter;
};
