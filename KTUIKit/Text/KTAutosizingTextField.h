#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/TextField.h>

#include <optional>

/** Which way the text of an autosizing field moves when it has spare height. */
enum class KTDirectionHuggingBias : qint64 { upward = 0, downward = 1 };

/** The bias of raw value \a rawValue, or none for any other value. */
KTUIKIT_EXPORT std::optional<KTDirectionHuggingBias> directionHuggingBiasFromRawValue(qint64 rawValue);

/**
 * The cell of an autosizing field: with spare height, the downward bias moves its drawing rectangle down by
 * the spare height (the text sits on the bottom edge) and the upward bias leaves the text on the top edge; when
 * the text is taller than the bounds the rectangle moves up by the overflow (the text's end stays in view).
 */
class KTUIKIT_EXPORT KTAutosizingTextFieldCell : public platform::TextFieldCell
{
public:
    KTAutosizingTextFieldCell();
    explicit KTAutosizingTextFieldCell(const QString &text);
    ~KTAutosizingTextFieldCell() override;

    KTDirectionHuggingBias directionBias() const { return m_directionBias; }
    void setDirectionBias(KTDirectionHuggingBias bias) { m_directionBias = bias; }

    /** The vertical offset applied to the drawing rectangle of \a bounds. */
    double verticalOffsetForBounds(const QRectF &bounds) const;
    QRectF drawingRectForBounds(const QRectF &bounds) const override;
    /** Draws the text; text taller than the frame is cut at the frame's top, never at its bottom. */
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) override;

private:
    KTDirectionHuggingBias m_directionBias = KTDirectionHuggingBias::upward;
};

/**
 * A wrapping label whose font shrinks half a point at a time, from preferredFontSize() down to at most
 * minimumFontSize(), until its text fits the field's height; its cell moves the text vertically by the spare
 * height in the direction of directionBias(). The fitting runs whenever the value is set and when the field is
 * resized.
 */
class KTUIKIT_EXPORT KTAutosizingTextField : public platform::TextField
{
    Q_OBJECT
public:
    explicit KTAutosizingTextField(QWidget *parent = nullptr);
    ~KTAutosizingTextField() override;

    double preferredFontSize() const { return m_preferredFontSize; }
    void setPreferredFontSize(double size) { m_preferredFontSize = size; }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) { m_minimumFontSize = size; }
    KTDirectionHuggingBias directionBias() const { return m_directionBias; }
    /** Stores the bias, and into the cell when it is an autosizing cell. */
    void setDirectionBias(KTDirectionHuggingBias bias);

    void setStringValue(const QString &value) override;
    void setAttributedStringValue(const platform::AttributedString &value) override;

    /** The field's rectangle on screen, moved vertically with its text. */
    QRect accessibilityFrame() const;
    /** The accessibility frame for a given unmoved frame \a frame (in a flipped or unflipped system). */
    QRectF accessibilityFrameFor(const QRectF &frame) const;

protected:
    void frameSizeChanged(const QSize &oldSize) override;

private:
    void commonSetup();
    void fitFont();
    void applyFontSize(double size);

    double m_preferredFontSize;
    double m_minimumFontSize = 10.0;
    KTDirectionHuggingBias m_directionBias = KTDirectionHuggingBias::upward;
    bool m_isAdjusting = false;
};
