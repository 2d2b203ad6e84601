/*
 * Breaks a stored text into lines and places them down a chain of containers, a line going to the
 * first container, from the current one on, with height left for it. Layout is lazy: setters only
 * record a change or mark a paragraph dirty, and queries about placed text go through
 * ensureLayout() first. That rebuilds the paragraphs when the storage's revision or the tab
 * setting differs, and otherwise resumes at the first dirty paragraph. The resulting line records
 * are in order of both character and container, so lookups can bisect them. Text that finds no
 * room has no record.
 */
#include "TextLayoutManager.h"

#include "TextStorage.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <climits>

namespace platform
{

namespace
{
constexpr QChar NoBreakSpace(0x00A0);

// Fonts are resolved against a device of 72 dots per inch, so a point of a font is one unit of a container
// whatever the screen's resolution; printing and the screen then agree on every line break.
class PointMetricsDevice final : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 10000;
        }
    }
};

QPaintDevice *pointMetricsDevice()
{
    static PointMetricsDevice device;
    return &device;
}

// Qt scales tab positions by the ratio of the layout's device resolution to the screen's, so a position is
// given divided by that ratio; measured rather than computed, as the screen's resolution is Qt's to decide.
qreal tabPositionScale()
{
    // Puts a left tab at 1000 and reads where the character after it lands. If it lands at 750 the
    // scale is 0.75, and a stop wanted at 90 must be given to Qt as 120.
    QTextLayout probe(QStringLiteral("\tx"), QFont(), pointMetricsDevice());
    QTextOption option;
    option.setTabs({QTextOption::Tab(1000, QTextOption::LeftTab)});
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(1e6);
    probe.endLayout();
    const qreal scale = line.cursorToX(1) / 1000;
    // Callers divide by the result, so zero or less must not get out.
    return scale > 0 ? scale : 1;
}

struct Attachment
{
    // Counts from the start of the paragraph, not of the storage.
    int layoutIndex = 0;
    QSizeF size;
    QImage image;
};

struct ParagraphLayout
{
    // In storage positions, including the ending separator that the layout's own text leaves out.
    TextRange range;
    ParagraphStyle style;
    std::unique_ptr<QTextLayout> layout;
    // Kept so that layoutParagraph() can restore it after changing the wrap mode for one line.
    QTextOption option;
    std::vector<Attachment> attachments;
};

// One placed line: the paragraph's index, the line's number within that paragraph's QTextLayout,
// and the characters it covers in storage positions. The top and height are in container
// coordinates and include the room a tall picture needs above the text.
struct LineRecord
{
    int paragraph = 0;
    int line = 0;
    int container = 0;
    qreal top = 0;
    qreal height = 0;
    TextRange range;
};

// The layout position just before a paragraph was placed, which lets ensureLayout() resume there
// without redoing earlier paragraphs. Its first line may have landed in a later container if this
// one had too little room left.
struct ParagraphStart
{
    int container = 0;
    qreal top = 0;
    size_t firstLine = 0;
};
} // namespace

class TextLayoutManagerPrivate
{
public:
    void buildParagraphs();
    void buildParagraph(TextRange range);
    void ensureLayout();
    bool layoutParagraph(int paragraph, int &container, qreal &top);
    void invalidateFromContainer(int container);
    static bool endsAfterTab(const ParagraphLayout &paragraph, const QTextLine &line);
    const LineRecord *lineForCharacter(int index);

    std::shared_ptr<TextStorage> storage;
    bool keepsTabsWithNeighbours = false;
    std::vector<QSizeF> containers;

    std::vector<ParagraphLayout> paragraphs;
    qreal tabScale = 1;
    quint64 builtRevision = 0;
    bool built = false;
    bool builtKeepsTabs = false;

    std::vector<LineRecord> lines;
    std::vector<ParagraphStart> starts;
    /** First paragraph to lay out again; INT_MAX when the layout is current. */
    int dirtyFrom = 0;
    /** Every paragraph found room (false when the containers ran out). */
    bool complete = false;
};

void TextLayoutManagerPrivate::buildParagraphs()
{
    // Line records and starts refer to paragraphs by index, so all three are dropped together.
    paragraphs.clear();
    lines.clear();
    starts.clear();
    tabScale = tabPositionScale();
    const QList<TextRange> ranges = storage->paragraphRanges();
    paragraphs.reserve(ranges.size());
    for (const TextRange &range : ranges)
        buildParagraph(range);
    built = true;
    builtRevision = storage->revision();
    builtKeepsTabs = keepsTabsWithNeighbours;
    dirtyFrom = 0;
}

void TextLayoutManagerPrivate::buildParagraph(TextRange range)
{
    const QString &text = storage->string();
    int contentEnd = range.end();
    if (contentEnd > range.location && TextStorage::isParagraphSeparator(text.at(contentEnd - 1))) {
        --contentEnd;
        // A "\r\n" pair counts as one ending. For range {10, 7} holding "Hello\r\n", contentEnd
        // goes from 17 to 16 and then to 15, leaving five characters to lay out.
        if (text.at(contentEnd) == u'\n' && contentEnd > range.location && text.at(contentEnd - 1) == u'\r')
            --contentEnd;
    }

    ParagraphLayout paragraph;
    paragraph.range = range;
    paragraph.style = storage->paragraphStyle(range.location);

    // The laid-out text has one character per stored character; a picture becomes a no-break space widened to
    // its size.
    QString layoutText = text.mid(range.location, contentEnd - range.location);
    for (int i = 0; i < int(layoutText.size()); ++i) {
        if (layoutText.at(i) != QChar::ObjectReplacementCharacter)
            continue;
        const QImage image = storage->attachmentImage(range.location + i);
        // A replacement character without an image stays in the text and is laid out like any
        // other character.
        if (image.isNull())
            continue;
        const QTextCharFormat format = storage->charFormat(range.location + i);
        const qreal width = format.hasProperty(QTextFormat::ImageWidth) ? format.doubleProperty(QTextFormat::ImageWidth) : image.width();
        const qreal height = format.hasProperty(QTextFormat::ImageHeight) ? format.doubleProperty(QTextFormat::ImageHeight) : image.height();
        paragraph.attachments.push_back({i, QSizeF(std::max<qreal>(width, 0), std::max<qreal>(height, 0)), image});
        // Replacing one character by one keeps layout indexes equal to storage positions less the
        // paragraph's start; line ranges and picture lookups rely on that.
        layoutText[i] = NoBreakSpace;
    }

    QList<QTextLayout::FormatRange> layoutFormats = storage->formats({range.location, contentEnd - range.location});
    for (const Attachment &attachment : paragraph.attachments) {
        const QFont font(storage->charFormat(range.location + attachment.layoutIndex).font(), pointMetricsDevice());
        QTextCharFormat spacing;
        spacing.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // Letter spacing is added to the character's own advance: a picture 30 wide over a space 4
        // wide gets a spacing of 26. A picture narrower than the space gets a negative one.
        spacing.setFontLetterSpacing(attachment.size.width() - QFontMetricsF(font, pointMetricsDevice()).horizontalAdvance(NoBreakSpace));
        layoutFormats.append(QTextLayout::FormatRange {attachment.layoutIndex, 1, spacing});
    }

    // An empty paragraph is as high as its ending character's font.
    const QFont baseFont = storage->charFormat(range.location).font();
    paragraph.layout = std::make_unique<QTextLayout>(layoutText, baseFont, pointMetricsDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    QList<QTextOption::Tab> tabs;
    for (const TextTabStop &stop : std::as_const(paragraph.style.tabStops)) {
        // Qt measures tab positions from the line's own start.
        tabs.append(QTextOption::Tab((stop.location - paragraph.style.firstLineHeadIndent) / tabScale,
            stop.alignment == TextTabStop::Alignment::Right ? QTextOption::RightTab : QTextOption::LeftTab));
    }
    option.setTabs(tabs);
    paragraph.layout->setTextOption(option);
    paragraph.option = option;
    paragraph.layout->setFormats(layoutFormats);
    // Keeps the shaped glyphs after endLayout(), so that draw() need not shape the text at each
    // paint.
    paragraph.layout->setCacheEnabled(true);
    paragraphs.push_back(std::move(paragraph));
}

// Brings the line records up to date; it costs little when nothing has changed. It must run before
// lines, starts or complete are read.
void TextLayoutManagerPrivate::ensureLayout()
{
    if (!built || builtRevision != storage->revision() || builtKeepsTabs != keepsTabsWithNeighbours)
        buildParagraphs();
    if (dirtyFrom == INT_MAX)
        return;

    const int first = dirtyFrom;
    // Marked current even if the containers run out below: trying again without a change would
    // give the same result, and complete records the shortage.
    dirtyFrom = INT_MAX;
    int container = 0;
    qreal top = 0;
    if (size_t(first) < starts.size()) {
        container = starts[size_t(first)].container;
        top = starts[size_t(first)].top;
        lines.resize(starts[size_t(first)].firstLine);
        starts.resize(size_t(first));
    } else {
        lines.clear();
        starts.clear();
    }
    complete = true;
    for (int paragraph = int(starts.size()); paragraph < int(paragraphs.size()); ++paragraph) {
        // The paragraph that failed keeps its start and the lines already placed, and none of the
        // paragraphs after it is tried, so the placed text is a run without gaps.
        if (!layoutParagraph(paragraph, container, top)) {
            complete = false;
            return;
        }
    }
}

// Breaks and places one paragraph. The container and top are a running position, moved on past
// each placed line for the next paragraph to continue from. Returns false when a line fits in none
// of the remaining containers.
bool TextLayoutManagerPrivate::layoutParagraph(int index, int &container, qreal &top)
{
    ParagraphLayout &paragraph = paragraphs[size_t(index)];
    // Recorded before any line is placed, so that a new layout tries this container again even if
    // the first line had to move on.
    starts.push_back({container, top, lines.size()});
    QTextLayout &layout = *paragraph.layout;
    const ParagraphStyle &style = paragraph.style;

    layout.beginLayout();
    for (int lineNumber = 0;; ++lineNumber) {
        QTextLine line = layout.createLine();
        // The first call gives a line even for empty text, so an empty paragraph still takes up
        // height.
        if (!line.isValid())
            break;
        const qreal left = lineNumber == 0 ? style.firstLineHeadIndent : style.headIndent;
        bool placed = false;
        while (size_t(container) < containers.size()) {
            const QSizeF size = containers[size_t(container)];
            // Worked out for each container tried, since widths may differ and the line is then
            // broken anew. In a container 200 wide, a tail indent of −4 gives a right edge of 196,
            // and one of 150 gives 150; with a left edge of 20 the line is 176 or 130 wide.
            const qreal right = style.tailIndent <= 0 ? size.width() + style.tailIndent : style.tailIndent;
            // The width is set while the line still stands at x = 0: Qt's tab arithmetic then agrees
            // between breaking and drawing.
            line.setLineWidth(std::max<qreal>(right - left, 0));
            if (keepsTabsWithNeighbours && endsAfterTab(paragraph, line)) {
                // Qt breaks after a tab whatever joins it to the next word; break inside that word instead.
                QTextOption anywhere = paragraph.option;
                anywhere.setWrapMode(QTextOption::WrapAnywhere);
                layout.setTextOption(anywhere);
                line.setLineWidth(std::max<qreal>(right - left, 0));
                // Only this line is broken anywhere; the following ones wrap at words again.
                layout.setTextOption(paragraph.option);
            }
            // Pictures stand on the baseline, so one taller than the ascent needs extra room on
            // top. A picture 40 high in a line with ascent 12 and height 16 raises it by 28, for a
            // total height of 44.
            qreal raise = 0;
            for (const Attachment &attachment : paragraph.attachments) {
                if (attachment.layoutIndex >= line.textStart() && attachment.layoutIndex < line.textStart() + line.textLength())
                    raise = std::max(raise, attachment.size.height() - line.ascent());
            }
            const qreal height = line.height() + raise;
            // The tolerance keeps rounding in the summed heights from pushing out a line that
            // exactly fills the container.
            if (top + height <= size.height() + 1e-6) {
                line.setPosition(QPointF(left, top + raise));
                lines.push_back({index, lineNumber, container, top, height, {paragraph.range.location + line.textStart(), line.textLength()}});
                top += height;
                placed = true;
                break;
            }
            // Never goes back: a line too high for a container leaves the rest of it empty, and
            // later, smaller lines follow in the next one.
            ++container;
            top = 0;
        }
        if (!placed) {
            // The QTextLayout still holds the line that found no room, but without a record it is
            // neither drawn nor counted.
            layout.endLayout();
            return false;
        }
    }
    layout.endLayout();
    // The paragraph's ending character belongs to its last line.
    if (lines.size() > starts.back().firstLine) {
        TextRange &range = lines.back().range;
        // Without this the separators would leave gaps between records, and lineForCharacter()
        // would find no line for them. The last line of "Hello\r\n" grows from 5 to 7 characters.
        range.length = paragraph.range.end() - range.location;
    }
    return true;
}

// Whether the line was broken right after a tab with more text to follow. In "Name\tvalue" a line
// ending at 5 qualifies; a tab that ends the paragraph does not, as nothing was separated from it.
bool TextLayoutManagerPrivate::endsAfterTab(const ParagraphLayout &paragraph, const QTextLine &line)
{
    const QString &text = paragraph.layout->text();
    const int end = line.textStart() + line.textLength();
    return end > 0 && end < int(text.size()) && text.at(end - 1) == u'\t';
}

// Marks as dirty the first paragraph that a change to this container can affect. Paragraphs placed
// wholly in earlier containers keep their lines.
void TextLayoutManagerPrivate::invalidateFromContainer(int container)
{
    // Either everything is to be laid out again already, or buildParagraphs() will see to that.
    if (dirtyFrom == 0 || !built)
        return;
    // Lines before the first dirty paragraph are current; find the first of them in or after the container.
    const size_t currentLines = size_t(dirtyFrom) < starts.size() ? starts[size_t(dirtyFrom)].firstLine : lines.size();
    const auto end = lines.begin() + ptrdiff_t(currentLines);
    const auto it = std::partition_point(lines.begin(), end, [container](const LineRecord &line) { return line.container < container; });
    if (it != end) {
        // The whole paragraph is placed again, including its lines in earlier containers, because
        // a QTextLayout is broken from its start.
        dirtyFrom = std::min(dirtyFrom, it->paragraph);
        return;
    }
    // Nothing was placed there; a paragraph that ran out of room may find it now.
    if (!complete && !starts.empty())
        dirtyFrom = std::min(dirtyFrom, int(starts.size()) - 1);
}

// Finds the first line that ends after the index: with ranges {0, 5} and {5, 7}, index 5 is in the
// second. Null for a negative index, the end of the text and text not placed. The pointer is valid
// only until the next layout.
const LineRecord *TextLayoutManagerPrivate::lineForCharacter(int index)
{
    ensureLayout();
    const auto it = std::partition_point(lines.begin(), lines.end(), [index](const LineRecord &line) { return line.range.end() <= index; });
    if (it == lines.end() || !it->range.contains(index))
        return nullptr;
    return &*it;
}

TextLayoutManager::TextLayoutManager(std::shared_ptr<TextStorage> storage)
    : d(std::make_unique<TextLayoutManagerPrivate>())
{
    Q_ASSERT(storage);
    d->storage = std::move(storage);
}

TextLayoutManager::~TextLayoutManager() = default;

const std::shared_ptr<TextStorage> &TextLayoutManager::textStorage() const
{
    return d->storage;
}

void TextLayoutManager::setKeepsTabsWithNeighbours(bool keep)
{
    // Nothing is invalidated here; ensureLayout() compares the flag with the one used for the last
    // build.
    d->keepsTabsWithNeighbours = keep;
}

bool TextLayoutManager::keepsTabsWithNeighbours() const
{
    return d->keepsTabsWithNeighbours;
}

int TextLayoutManager::textContainerCount() const
{
    return int(d->containers.size());
}

int TextLayoutManager::addTextContainer(QSizeF size)
{
    // Negative sizes, such as that of a default QSizeF, become zero.
    d->containers.push_back(size.expandedTo(QSizeF(0, 0)));
    d->invalidateFromContainer(int(d->containers.size()) - 1);
    return int(d->containers.size()) - 1;
}

void TextLayoutManager::removeTextContainer(int index)
{
    if (index < 0 || index >= textContainerCount())
        return;
    d->invalidateFromContainer(index);
    // Later containers move down by one index, so a view showing one of them needs
    // setContainerIndex().
    d->containers.erase(d->containers.begin() + index);
}

void TextLayoutManager::removeAllTextContainers()
{
    d->containers.clear();
    d->invalidateFromContainer(0);
}

QSizeF TextLayoutManager::containerSize(int index) const
{
    return index >= 0 && index < textContainerCount() ? d->containers[size_t(index)] : QSizeF();
}

void TextLayoutManager::setContainerSize(int index, QSizeF size)
{
    if (index < 0 || index >= textContainerCount())
        return;
    size = size.expandedTo(QSizeF(0, 0));
    if (d->containers[size_t(index)] == size)
        return;
    d->containers[size_t(index)] = size;
    d->invalidateFromContainer(index);
}

TextRange TextLayoutManager::characterRange(int container)
{
    d->ensureLayout();
    const auto first = std::partition_point(d->lines.begin(), d->lines.end(), [container](const LineRecord &line) { return line.container < container; });
    // An empty container gets a zero-length range where its text would be: the start of the next
    // placed line if the container was skipped, otherwise the end of the placed text.
    if (first == d->lines.end() || first->container != container)
        return {first == d->lines.end() ? placedCharacterCount() : first->range.location, 0};
    const auto last = std::partition_point(first, d->lines.end(), [container](const LineRecord &line) { return line.container == container; }) - 1;
    return {first->range.location, last->range.end() - first->range.location};
}

QRectF TextLayoutManager::usedRect(int container)
{
    d->ensureLayout();
    QRectF used;
    for (const LineRecord &record : d->lines) {
        if (record.container != container)
            continue;
        const QTextLine line = d->paragraphs[size_t(record.paragraph)].layout->lineAt(record.line);
        // The small minimum width keeps an empty line from giving an empty rectangle.
        used = used.united(QRectF(line.x(), record.top, std::max<qreal>(line.naturalTextWidth(), 0.001), record.height));
    }
    return used;
}

qreal TextLayoutManager::usedHeight(int container)
{
    const QRectF used = usedRect(container);
    // The bottom edge rather than the rectangle's height, so it is measured from the container's
    // top.
    return used.isNull() ? 0 : used.bottom();
}

std::optional<int> TextLayoutManager::containerForCharacter(int index)
{
    const LineRecord *line = d->lineForCharacter(index);
    return line ? std::optional<int>(line->container) : std::nullopt;
}

std::optional<QRectF> TextLayoutManager::lineFragmentRect(int index)
{
    const LineRecord *line = d->lineForCharacter(index);
    if (!line)
        return std::nullopt;
    // Spans the container's full width, whatever the paragraph's indents.
    return QRectF(0, line->top, d->containers[size_t(line->container)].width(), line->height);
}

qreal TextLayoutManager::lineHeight(int index)
{
    const LineRecord *line = d->lineForCharacter(index);
    return line ? line->height : 0;
}

int TextLayoutManager::placedCharacterCount()
{
    d->ensureLayout();
    // Includes paragraph separators and the placed lines of a paragraph that ran out of room.
    return d->lines.empty() ? 0 : d->lines.back().range.end();
}

bool TextLayoutManager::isTextFullyPlaced()
{
    d->ensureLayout();
    return d->complete;
}

void TextLayoutManager::draw(QPainter &painter, int container, QPointF origin)
{
    d->ensureLayout();
    const auto first = std::partition_point(d->lines.begin(), d->lines.end(), [container](const LineRecord &line) { return line.container < container; });
    for (auto it = first; it != d->lines.end() && it->container == container; ++it) {
        const ParagraphLayout &paragraph = d->paragraphs[size_t(it->paragraph)];
        const QTextLine line = paragraph.layout->lineAt(it->line);
        line.draw(&painter, origin);
        for (const Attachment &attachment : paragraph.attachments) {
            if (attachment.layoutIndex < line.textStart() || attachment.layoutIndex >= line.textStart() + line.textLength())
                continue;
            const qreal x = line.cursorToX(attachment.layoutIndex);
            const qreal baseline = line.y() + line.ascent();
            // The baseline less the picture's height gives its top. With a line top of 100, a
            // raise of 28 and an ascent of 12, the baseline is at 140 and a picture 40 high starts
            // at 100, filling the room layoutParagraph() reserved.
            painter.drawImage(
                QRectF(origin.x() + x, origin.y() + baseline - attachment.size.height(), attachment.size.width(), attachment.size.height()), attachment.image);
        }
    }
}

QSizeF TextLayoutManager::naturalSize(const std::shared_ptr<TextStorage> &storage)
{
    TextLayoutManager layout(storage);
    layout.addTextContainer(QSizeF(1e7, 1e7));
    const QRectF used = layout.usedRect(0);
    // Right and bottom edges are used instead of width and height, so the indent before the text
    // counts.
    return QSizeF(used.right(), used.bottom()).expandedTo(QSizeF(0, 0));
}

qreal TextLayoutManager::textWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font, pointMetricsDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    // The cursor position after the last character, in the same units as container widths.
    return line.cursorToX(int(text.size()));
}

} // namespace platform
