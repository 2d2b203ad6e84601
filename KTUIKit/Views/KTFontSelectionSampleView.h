#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Views/KTPlacard.h>

#include <Platform/UI/Controls/AttributedString.h>

#include <QtGui/QFont>

/**
 * A text-field style box showing a font's name and size ("DejaVu Sans Bold 14") written in that font, shrunk a
 * point at a time (not below 7) to fit the box; the size in the text stays the chosen font's. Fonts above 200
 * points are shown at 200. Main thread only.
 */
class KTUIKIT_EXPORT KTFontSelectionSampleView : public KTTextFieldStylePlacard
{
    Q_OBJECT
public:
    static constexpr double LargestDisplayedSize = 200.0;
    static constexpr double SmallestFittedSize = 7.0;

    explicit KTFontSelectionSampleView(QWidget *parent = nullptr);
    ~KTFontSelectionSampleView() override;

    QFont font() const { return m_font; }
    /** Stores the font; the sample is drawn in it (at most 200 points) and shows its real size. */
    void setFont(const QFont &font);
    QFont displayFont() const { return m_displayFont; }
    double displayFontSize() const { return m_displayFontSize; }

    /** The font's display name (family and style), a space and \a displayedSize, written in the font. */
    platform::AttributedString intrinsicPreviewStringForFont(const QFont &font, double displayedSize) const;
    platform::AttributedString intrinsicPreviewStringForFont(const QFont &font) const;
    QSizeF intrinsicPreviewStringSizeForFont(const QFont &font) const;
    /** The preview written ever smaller until it fits \a size, stopping at 7 points even if it does not fit. */
    platform::AttributedString previewStringForFont(const QFont &font, const QSizeF &size) const;
    /** The plain text of the sample, as accessibility reads it. */
    QString accessibilityValue() const;

    QSizeF intrinsicContentSize() const override;

    /** "Family Style", the name a person recognises the font by. */
    static QString displayName(const QFont &font);
    /** The size of \a string laid out on one line. */
    static QSizeF stringSize(const platform::AttributedString &string);

protected:
    void drawPlacard(QPainter &painter) override;

private:
    void commonInit();

    QFont m_font;
    QFont m_displayFont;
    double m_displayFontSize = 0;
};
