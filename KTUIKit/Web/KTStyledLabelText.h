#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QPaintDevice;

/**
 * The content of a web content label when it is plain styled text: the characters and their formats, read
 * from the label's HTML with Qt's rich-text reader (as the clue lists read clue HTML), smartened as the
 * label's page smartens every text node. A flex row at the top of the markup (a clue's number and its text)
 * becomes a lead: the text after it wraps beside it, under its own first line. Line breaks are
 * QChar::LineSeparator. Main thread only (it uses a QTextDocument).
 */
class KTUIKITWEB_EXPORT KTStyledLabelText
{
public:
    /**
     * Whether \a html shows the same without a web page: text, character references and the inline formatting
     * elements (b, strong, i, em, u, s, strike, del, ins, sub, sup, small, big, tt, code, span, div, br) with
     * no attributes but class and style, whose style only names fonts, colours, text decoration, a transparent
     * background and, on the outermost element only, a flex row aligned on the baseline. Pictures, links,
     * lists, tables and every other element or style need the page.
     */
    static bool canShowWithoutWebPage(const QString &html);

    /** The styled text of \a html (what canShowWithoutWebPage() refuses is read as Qt's reader reads it). */
    static KTStyledLabelText fromHTML(const QString &html);

    const QString &text() const { return m_text; }
    /** The formats of text(): fonts, weights, styles, decorations and colours the markup gives. */
    const QList<QTextLayout::FormatRange> &formats() const { return m_formats; }
    /** How many characters at the start of text() form the lead (0: none). */
    int leadLength() const { return m_leadLength; }
    /** The text with line breaks as spaces: what accessibility reads. */
    QString plainText() const;

private:
    QString m_text;
    QList<QTextLayout::FormatRange> m_formats;
    int m_leadLength = 0;
};

/**
 * Styled text laid out in a box as the web content label's page lays it out in fitted-text mode: the font is
 * the largest half point between a minimum and a starting size at which the text fits the box (the minimum
 * when nothing fits), lines are 1.1 times the font size high, the block of lines is centred vertically and
 * starts at the left, and no word enters the excluded band (a horizontal range): a line that would cross it
 * continues after it, or on the next line when no word fits before it. Sizes are points, which equal the
 * page's CSS pixels.
 */
class KTUIKITWEB_EXPORT KTStyledLabelLayout
{
public:
    using Band = std::pair<double, double>;

    KTStyledLabelLayout();
    ~KTStyledLabelLayout();
    KTStyledLabelLayout(KTStyledLabelLayout &&) noexcept;
    KTStyledLabelLayout &operator=(KTStyledLabelLayout &&) noexcept;

    /**
     * Fits \a text into \a box: \a font gives the family of text without one of its own, \a device (optional)
     * the resolution the fonts are made for.
     */
    static KTStyledLabelLayout fitted(const KTStyledLabelText &text, const QFont &font, QSizeF box, double minFontSize, double startFontSize,
        std::optional<Band> band, QPaintDevice *device = nullptr);

    /** The font size chosen, in points. */
    double fontSize() const { return m_fontSize; }
    /** The rectangle the lines' text occupies, in the box's coordinates; none for blank text. */
    std::optional<QRectF> contentBounds() const;
    /** The size the text takes (at least the box). */
    QSizeF size() const;
    /** Each line's text rectangle, in the box's coordinates, in layout order (a line cut by the band is two). */
    QList<QRectF> lineRects() const;
    /** Whether the text fits the box at the chosen size. */
    bool fits() const { return m_fits; }

    /** Draws the text with \a color where its formats give none, the box's top left at \a origin. */
    void draw(QPainter &painter, const QPointF &origin, const QColor &color) const;

private:
    struct Lines;
    static Lines layOut(const KTStyledLabelText &text, const QFont &font, double fontSize, double width, std::optional<Band> band, QPaintDevice *device);

    // The lead (a clue's number) and the text beside it: apart, so that the lead ends where it ends even where
    // no line may break (a non-breaking space after a number).
    std::unique_ptr<QTextLayout> m_lead;
    std::unique_ptr<QTextLayout> m_layout;
    QSizeF m_box;
    QSizeF m_used;
    double m_fontSize = 0;
    double m_offsetY = 0;
    bool m_fits = true;
};
