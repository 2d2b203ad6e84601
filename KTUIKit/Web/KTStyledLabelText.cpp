#include "KTStyledLabelText.h"

#include <KTFoundation/Strings/KTSmartPunctuation.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

// Marks where the lead ends while the markup is read; never part of a clue.
constexpr char16_t LeadMarker = 0xE000;

bool isHTMLSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isOneOf(QStringView name, std::initializer_list<QStringView> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isInlineFormattingElement(QStringView name)
{
    return isOneOf(
        name, {u"b", u"strong", u"i", u"em", u"u", u"s", u"strike", u"del", u"ins", u"sub", u"sup", u"small", u"big", u"tt", u"code", u"span", u"div", u"br"});
}

// The names web content gives the interface font: the label's own font stands for them.
bool isSystemFontFamily(const QString &value)
{
    QString family = value;
    family.remove(u'"').remove(u'\'');
    return isOneOf(family.trimmed(), {u"-apple-system", u"system-ui", u"blinkmacsystemfont"});
}

struct Attribute
{
    QString name;
    QString value;
    qsizetype valueStart = -1; // in the markup; -1 without a value
    qsizetype valueLength = 0;
};

/**
 * One pass over the markup: whether it needs a web page, and the markup prepared for Qt's reader (the flex
 * row's declarations gone, the lead marked, pictures replaced by their alternative text).
 */
class MarkupScan
{
public:
    explicit MarkupScan(const QString &html)
        : m_in(html)
    {
        run();
    }

    bool needsWebPage() const { return m_needsWebPage; }

    QString prepared() const
    {
        QString out = m_in;
        // From the last edit to the first, so the earlier positions hold.
        for (auto edit = m_edits.crbegin(); edit != m_edits.crend(); ++edit)
            out.replace(edit->start, edit->length, edit->replacement);
        return out;
    }

private:
    struct Edit
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QString replacement;
    };

    void run()
    {
        const qsizetype n = m_in.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_in[i];
            if (c == u'<' && i + 1 < n && (m_in[i + 1].isLetter() || m_in[i + 1] == u'/' || m_in[i + 1] == u'!')) {
                i = tag(i);
                continue;
            }
            if (!isHTMLSpace(c)) {
                if (m_stack.isEmpty())
                    m_textAtTop = true;
                else if (m_outerFlex && m_stack.size() == 1)
                    m_needsWebPage = true; // text of the row itself would be an item of its own
            }
            ++i;
        }
        if (m_outerFlex) {
            // Only a row that is all the content, with a lead and a last item, has the layout the label copies.
            if (m_topElements != 1 || m_textAtTop || m_itemStarts.size() < 2)
                m_needsWebPage = true;
            else
                m_edits.append(Edit {m_itemStarts.last(), 0, QString(QChar(LeadMarker))});
            std::sort(m_edits.begin(), m_edits.end(), [](const Edit &a, const Edit &b) { return a.start < b.start; });
        }
    }

    // Reads the tag starting at `start`; returns the position after it.
    qsizetype tag(qsizetype start)
    {
        const qsizetype n = m_in.size();
        qsizetype i = start + 1;
        if (m_in[i] == u'!') {
            // Comments and declarations: Qt's reader and the page could disagree about them.
            m_needsWebPage = true;
            const qsizetype end = m_in.indexOf(u'>', i);
            return end < 0 ? n : end + 1;
        }
        const bool closing = m_in[i] == u'/';
        if (closing)
            ++i;
        const qsizetype nameStart = i;
        while (i < n && (m_in[i].isLetterOrNumber()))
            ++i;
        const QString name = m_in.mid(nameStart, i - nameStart).toLower();
        QList<Attribute> attributes;
        bool selfClosing = false;
        while (i < n && m_in[i] != u'>') {
            if (isHTMLSpace(m_in[i])) {
                ++i;
                continue;
            }
            if (m_in[i] == u'/') {
                selfClosing = true;
                ++i;
                continue;
            }
            Attribute attribute;
            const qsizetype attributeStart = i;
            while (i < n && !isHTMLSpace(m_in[i]) && m_in[i] != u'=' && m_in[i] != u'>' && m_in[i] != u'/')
                ++i;
            attribute.name = m_in.mid(attributeStart, i - attributeStart).toLower();
            while (i < n && isHTMLSpace(m_in[i]))
                ++i;
            if (i < n && m_in[i] == u'=') {
                ++i;
                while (i < n && isHTMLSpace(m_in[i]))
                    ++i;
                if (i < n && (m_in[i] == u'"' || m_in[i] == u'\'')) {
                    const QChar quote = m_in[i];
                    const qsizetype end = m_in.indexOf(quote, i + 1);
                    attribute.valueStart = i + 1;
                    attribute.valueLength = (end < 0 ? n : end) - attribute.valueStart;
                    i = end < 0 ? n : end + 1;
                } else {
                    attribute.valueStart = i;
                    while (i < n && !isHTMLSpace(m_in[i]) && m_in[i] != u'>')
                        ++i;
                    attribute.valueLength = i - attribute.valueStart;
                }
                attribute.value = m_in.mid(attribute.valueStart, attribute.valueLength);
            }
            if (attribute.name.isEmpty())
                ++i; // a stray character: move on
            else
                attributes.append(attribute);
        }
        const qsizetype end = std::min(n, i + 1);

        if (name == u"img"_s) {
            // Only a page shows pictures; read without one, a picture is its alternative text.
            m_needsWebPage = true;
            QString alternative;
            for (const Attribute &attribute : std::as_const(attributes))
                if (attribute.name == u"alt"_s)
                    alternative = attribute.value;
            m_edits.append(Edit {start, end - start, alternative});
            return end;
        }
        if (!isInlineFormattingElement(name))
            m_needsWebPage = true;

        if (closing) {
            if (!m_stack.isEmpty() && m_stack.last() == name)
                m_stack.removeLast();
            else
                m_needsWebPage = true; // the two readers mend unbalanced markup differently
            return end;
        }

        bool flex = false;
        for (const Attribute &attribute : std::as_const(attributes)) {
            if (attribute.name == u"class"_s)
                continue;
            if (attribute.name != u"style"_s) {
                m_needsWebPage = true;
                continue;
            }
            QStringList kept;
            for (const QString &declaration : attribute.value.split(u';')) {
                const QString trimmed = declaration.trimmed();
                if (trimmed.isEmpty())
                    continue;
                const qsizetype colon = trimmed.indexOf(u':');
                if (colon < 0) {
                    m_needsWebPage = true;
                    continue;
                }
                const QString property = trimmed.left(colon).trimmed().toLower();
                const QString value = trimmed.mid(colon + 1).trimmed().toLower();
                if (property == u"display"_s) {
                    if (value == u"flex"_s && m_stack.isEmpty())
                        flex = true;
                    else if (value != u"inline"_s)
                        m_needsWebPage = true;
                } else if (property == u"align-items"_s) {
                    if (value != u"baseline"_s)
                        m_needsWebPage = true;
                } else if (property == u"font-family"_s) {
                    if (!isSystemFontFamily(value))
                        kept.append(trimmed);
                } else if (property == u"background-color"_s) {
                    if (value != u"transparent"_s)
                        m_needsWebPage = true;
                } else if (isOneOf(property, {u"font-size", u"font-weight", u"font-style", u"color", u"text-decoration", u"text-decoration-line"})) {
                    kept.append(trimmed);
                } else {
                    m_needsWebPage = true;
                }
            }
            if (attribute.valueStart >= 0)
                m_edits.append(Edit {attribute.valueStart, attribute.valueLength, kept.join(u"; "_s)});
        }

        if (m_stack.isEmpty()) {
            ++m_topElements;
            if (flex)
                m_outerFlex = true;
        } else if (m_outerFlex && m_stack.size() == 1 && name != u"br"_s) {
            m_itemStarts.append(start);
        }
        if (name != u"br"_s && !selfClosing)
            m_stack.append(name);
        return end;
    }

    const QString &m_in;
    QList<QString> m_stack;
    QList<qsizetype> m_itemStarts;
    QList<Edit> m_edits;
    int m_topElements = 0;
    bool m_textAtTop = false;
    bool m_outerFlex = false;
    bool m_needsWebPage = false;
};

// Reads markup without ever reading a file or any other resource it names.
class ResourceFreeDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

double defaultDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// CSS's "smaller" and "larger" step: what Qt's reader records as a size adjustment of -1 and +1.
constexpr double SizeStep = 1.2;
// The page's line height in fitted-text mode, relative to the font size.
constexpr double LineHeightFactor = 1.1;
// Tolerance of size comparisons.
constexpr double Slack = 0.01;

} // namespace

bool KTStyledLabelText::canShowWithoutWebPage(const QString &html)
{
    return !MarkupScan(html).needsWebPage();
}

KTStyledLabelText KTStyledLabelText::fromHTML(const QString &html)
{
    KTStyledLabelText result;
    const MarkupScan scan(html);
    ResourceFreeDocument document;
    document.setHtml(scan.prepared());
    const auto append = [&result](const QString &piece, const QTextCharFormat &format) {
        // Typographic punctuation, as the page applies to every text node.
        const QString text = ktStringBySmarteningPunctuation(piece);
        if (text.isEmpty())
            return;
        result.m_formats.append(QTextLayout::FormatRange {int(result.m_text.size()), int(text.size()), format});
        result.m_text += text;
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin() && !result.m_text.isEmpty())
            result.m_text += QChar(QChar::LineSeparator);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format = fragment.charFormat();
            // Spacing and outlines the reader sets are none of the markup's.
            format.clearProperty(QTextFormat::FontKerning);
            format.clearProperty(QTextFormat::FontLetterSpacing);
            format.clearProperty(QTextFormat::FontLetterSpacingType);
            format.clearProperty(QTextFormat::TextOutline);
            format.clearProperty(QTextFormat::ObjectType);
            const QString text = fragment.text();
            const qsizetype marker = text.indexOf(QChar(LeadMarker));
            if (marker < 0) {
                append(text, format);
                continue;
            }
            append(text.left(marker), format);
            result.m_leadLength = int(result.m_text.size());
            append(text.mid(marker + 1), format);
        }
    }
    // A lead with nothing after it is no lead.
    if (result.m_leadLength >= result.m_text.size())
        result.m_leadLength = 0;
    return result;
}

QString KTStyledLabelText::plainText() const
{
    QString text = m_text;
    text.replace(QChar(QChar::LineSeparator), u' ');
    return text;
}

struct KTStyledLabelLayout::Lines
{
    std::unique_ptr<QTextLayout> lead;
    std::unique_ptr<QTextLayout> layout;
    double width = 0;
    double height = 0;
    bool overflowsWidth = false;
};

KTStyledLabelLayout::KTStyledLabelLayout() = default;
KTStyledLabelLayout::~KTStyledLabelLayout() = default;
KTStyledLabelLayout::KTStyledLabelLayout(KTStyledLabelLayout &&) noexcept = default;
KTStyledLabelLayout &KTStyledLabelLayout::operator=(KTStyledLabelLayout &&) noexcept = default;

KTStyledLabelLayout::Lines KTStyledLabelLayout::layOut(
    const KTStyledLabelText &text, const QFont &font, double fontSize, double width, std::optional<Band> band, QPaintDevice *device)
{
    const double dpi = device ? device->logicalDpiY() : defaultDpi();
    const double points = fontSize * 72.0 / dpi;
    QFont base(font);
    base.setPointSizeF(points);
    // Normal width unless asked: a family may hold a condensed face under the same name.
    if (base.stretch() == QFont::AnyStretch)
        base.setStretch(QFont::Unstretched);

    // Sizes the markup gives relative to the text's follow the fitted size; sizes it fixes stay.
    QList<QTextLayout::FormatRange> formats = text.formats();
    for (QTextLayout::FormatRange &range : formats) {
        if (!range.format.hasProperty(QTextFormat::FontSizeAdjustment))
            continue;
        const int steps = range.format.intProperty(QTextFormat::FontSizeAdjustment);
        range.format.clearProperty(QTextFormat::FontSizeAdjustment);
        if (!range.format.hasProperty(QTextFormat::FontPointSize) && !range.format.hasProperty(QTextFormat::FontPixelSize))
            range.format.setFontPointSize(points * std::pow(SizeStep, steps));
    }
    // The formats of the characters from `from` on, counted from there.
    const auto formatsFrom = [&formats](int from, int length) {
        QList<QTextLayout::FormatRange> part;
        for (const QTextLayout::FormatRange &range : std::as_const(formats)) {
            const int start = std::max(range.start, from);
            const int end = std::min(range.start + range.length, from + length);
            if (end > start)
                part.append(QTextLayout::FormatRange {start - from, end - start, range.format});
        }
        return part;
    };
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setUseDesignMetrics(true);
    const auto makeLayout = [&](int from, int length) {
        auto layout = std::make_unique<QTextLayout>(text.text().mid(from, length), base, device);
        layout->setTextOption(option);
        layout->setFormats(formatsFrom(from, length));
        layout->setCacheEnabled(true);
        return layout;
    };

    Lines lines;
    const int leadLength = text.leadLength();
    if (leadLength > 0)
        lines.lead = makeLayout(0, leadLength);
    lines.layout = makeLayout(leadLength, int(text.text().size()) - leadLength);
    QTextLayout &layout = *lines.layout;

    const QFontMetricsF metrics(base, device);
    const double lineHeight = LineHeightFactor * fontSize;
    // The half-leading of a line box: the text's own height centred in the line's.
    const double baseline = (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    const QString characters = layout.text();

    // Rows where no word fits before the band start after it. Learnt as the lines are made, each time from the
    // start (a clue has a handful of lines).
    std::vector<bool> skipsBeforeBand;
    for (;;) {
        bool restart = false;
        lines.width = 0;
        lines.overflowsWidth = false;
        int rows = 0;
        layout.clearLayout();
        layout.beginLayout();

        double textLeft = 0;
        if (lines.lead) {
            QTextLayout &lead = *lines.lead;
            lead.clearLayout();
            lead.beginLayout();
            QTextLine line = lead.createLine();
            line.setNumColumns(leadLength);
            const double leadWidth = line.horizontalAdvance();
            // A band over the lead moves the whole row after it.
            const double x = band && band->first < leadWidth && band->second > 0 ? band->second : 0;
            line.setPosition(QPointF(x, baseline - line.ascent()));
            lead.endLayout();
            textLeft = x + leadWidth;
            lines.width = textLeft;
            rows = 1;
        }

        for (int row = 0;; ++row) {
            struct Segment
            {
                double x;
                double width;
            };
            QList<Segment> segments;
            if (band && band->first < width && band->second > textLeft) {
                if (band->first - textLeft > Slack)
                    segments.append(Segment {textLeft, band->first - textLeft});
                if (width - band->second > Slack)
                    segments.append(Segment {band->second, width - band->second});
            }
            // No band here, or one that leaves no room at all: the whole row.
            if (segments.isEmpty())
                segments.append(Segment {textLeft, width - textLeft});
            if (std::size_t(row) >= skipsBeforeBand.size())
                skipsBeforeBand.push_back(false);

            bool ended = false;
            for (qsizetype k = 0; k < segments.size(); ++k) {
                const bool last = k == segments.size() - 1;
                if (!last && skipsBeforeBand[row])
                    continue;
                QTextLine line = layout.createLine();
                if (!line.isValid()) {
                    ended = true;
                    break;
                }
                const Segment &segment = segments.at(k);
                line.setLineWidth(std::max(0.0, segment.width));
                // Qt puts at least one word on a line: one that overflows a room before the band goes after it.
                if (!last && line.naturalTextWidth() > segment.width + Slack) {
                    skipsBeforeBand[row] = true;
                    restart = true;
                    break;
                }
                line.setPosition(QPointF(segment.x, row * lineHeight + baseline - line.ascent()));
                if (line.naturalTextWidth() > segment.width + Slack)
                    lines.overflowsWidth = true;
                lines.width = std::max(lines.width, segment.x + line.naturalTextWidth());
                rows = std::max(rows, row + 1);
                const int end = line.textStart() + line.textLength();
                if (end > 0 && end <= characters.size() && characters.at(end - 1) == QChar(QChar::LineSeparator))
                    break; // a line break ends the row
            }
            if (ended || restart)
                break;
        }
        layout.endLayout();
        lines.height = rows * lineHeight;
        if (!restart)
            break;
    }
    return lines;
}

KTStyledLabelLayout KTStyledLabelLayout::fitted(
    const KTStyledLabelText &text, const QFont &font, QSizeF box, double minFontSize, double startFontSize, std::optional<Band> band, QPaintDevice *device)
{
    const auto fits
        = [&box](const Lines &lines) { return !lines.overflowsWidth && lines.width <= box.width() + Slack && lines.height <= box.height() + Slack; };

    // As the page searches: down to a quarter point between the minimum and the start, then down to a half
    // point (a size between two halves wraps unpredictably).
    constexpr double precision = 0.25;
    double low = minFontSize;
    double high = startFontSize;
    double best = low;
    while (high - low > precision) {
        const double middle = (low + high) / 2;
        if (fits(layOut(text, font, middle, box.width(), band, device))) {
            best = middle;
            low = middle;
        } else {
            high = middle;
        }
    }
    best = std::floor(best * 2) / 2;

    KTStyledLabelLayout result;
    Lines lines = layOut(text, font, best, box.width(), band, device);
    result.m_fits = fits(lines);
    result.m_lead = std::move(lines.lead);
    result.m_layout = std::move(lines.layout);
    result.m_box = box;
    result.m_used = QSizeF(lines.width, lines.height);
    result.m_fontSize = best;
    // The block of lines is centred in the box, overflowing it on both sides when it is taller.
    result.m_offsetY = (box.height() - lines.height) / 2;
    return result;
}

QList<QRectF> KTStyledLabelLayout::lineRects() const
{
    QList<QRectF> rects;
    for (const QTextLayout *layout : {m_lead.get(), m_layout.get()}) {
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (layout->text().mid(line.textStart(), line.textLength()).trimmed().isEmpty())
                continue;
            rects.append(line.naturalTextRect().translated(0, m_offsetY));
        }
    }
    return rects;
}

std::optional<QRectF> KTStyledLabelLayout::contentBounds() const
{
    std::optional<QRectF> bounds;
    for (const QRectF &rect : lineRects()) {
        if (rect.width() <= 0 || rect.height() <= 0)
            continue;
        bounds = bounds ? bounds->united(rect) : rect;
    }
    return bounds;
}

QSizeF KTStyledLabelLayout::size() const
{
    return QSizeF(std::max(m_box.width(), m_used.width()), std::max(m_box.height(), m_used.height()));
}

void KTStyledLabelLayout::draw(QPainter &painter, const QPointF &origin, const QColor &color) const
{
    painter.save();
    painter.setPen(color);
    for (const QTextLayout *layout : {m_lead.get(), m_layout.get()})
        if (layout)
            layout->draw(&painter, origin + QPointF(0, m_offsetY));
    painter.restore();
}
