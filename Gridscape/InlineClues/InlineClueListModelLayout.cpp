// The clue columns wrapped around a grid: where the columns go, the scale at which the clues fit, and the
// connected flow for clues that do not fit at any scale.

#include "InlineClueListModel.h"

#include "InlineClueItems.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{

// The columns under the grid start this far below it, and exist only with this much height left.
constexpr double GapUnderGrid = 8;
constexpr double LeastHeightUnderGrid = 100;
// Two columns under the grid when half its width reaches this, one when the whole width does.
constexpr double LeastColumnWidthUnderGrid = 110;
// The order matters: wrappedLayout() takes the first scale that fits, so the largest must come
// first.
constexpr std::array<double, 6> ScaleFactors {1, 0.95, 0.9, 0.85, 0.8, 0.75};

/** The shortest decimal form that reads back to \a value, a whole number with ".0". */
QString shortestDecimal(double value)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // The shortest form of 320 is "320", which becomes "320.0". A value such as 100000 comes out
    // as "1e+05" and is left alone, as are infinities and NaN.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QString directionName(PuzzleFocusDirection direction)
{
    return rawValue(direction);
}

// The direction alone identifies a heading, while a row's identifier adds the clue number because
// many rows share a direction.
inlineclues::WrappedLayoutItem headingItem(const inlineclues::Section &section, double topPadding, int readingIndex)
{
    return {u"heading-"_s + directionName(section.direction), inlineclues::WrappedLayoutItem::Heading {section, topPadding}, readingIndex};
}

inlineclues::WrappedLayoutItem rowItem(const inlineclues::Row &row, PuzzleClue::DisplayText text, int readingIndex)
{
    return {u"row-"_s + directionName(row.id.direction) + u'-' + QString::number(row.id.number),
        inlineclues::WrappedLayoutItem::RowContent {row, std::move(text)}, readingIndex};
}

} // namespace

// Neither the clues nor the font family is part of the key, so the cache has to be emptied when
// one of them changes.
QString InlineClueListModel::wrappedLayoutKey(const QSizeF &available, const QSizeF &gridSize, int besideColumnCount, double pointSize)
{
    return shortestDecimal(available.width()) + u'x' + shortestDecimal(available.height()) + u'/' + shortestDecimal(gridSize.width()) + u'x'
        + shortestDecimal(gridSize.height()) + u'/' + QString::number(besideColumnCount) + u'/' + shortestDecimal(pointSize);
}

QList<QRectF> InlineClueListModel::wrappedColumnFrames(const QSizeF &available, const QSizeF &gridSize, int besideColumnCount)
{
    QList<QRectF> frames;
    const double width = available.width();
    const double height = available.height();
    const double gridWidth = gridSize.width();
    const double gridHeight = gridSize.height();
    // For an area of 320 by 480 and a grid of 300 by 300, 480 - 308 = 172 points remain, enough
    // for columns. Half the grid width is 150, so there are two, each 150 wide and 172 high,
    // starting at y 308. A 200-point grid would get one, a 100-point grid none.
    if (height - (gridHeight + GapUnderGrid) >= LeastHeightUnderGrid) {
        const int count = 0.5 * gridWidth >= LeastColumnWidthUnderGrid ? 2 : gridWidth >= LeastColumnWidthUnderGrid ? 1 : 0;
        for (int i = 0; i < count; ++i)
            frames.append(QRectF(i * (gridWidth / count), gridHeight + GapUnderGrid, gridWidth / count, height - (gridHeight + GapUnderGrid)));
    }
    const double remaining = width - gridWidth;
    // In the same example 20 points remain to the right: one column is 20 wide, two are 10 each. A
    // grid as wide as the area leaves no room and adds no frame.
    if (remaining > 0 && besideColumnCount > 0) {
        for (int i = 0; i < besideColumnCount; ++i)
            frames.append(QRectF(gridWidth + i * (remaining / besideColumnCount), 0, remaining / besideColumnCount, height));
    }
    return frames;
}

QList<double> InlineClueListModel::fontScaleFactors() const
{
    QList<double> factors;
    for (const double factor : ScaleFactors) {
        // Scale 1 is kept whatever the limits are, so the list is never empty. With a 13-point
        // font and a lower limit of 11, 0.85 gives 11.05 and stays, while 0.8 gives 10.4 and is
        // left out. The upper limit needs no test here, as the other scales only shrink the font.
        if (factor == 1.0 || !m_fontSizeLimits || m_fontSizeLimits->first <= m_font.pointSizeF() * factor)
            factors.append(factor);
    }
    return factors;
}

double InlineClueListModel::measureRow(const PuzzleClue::DisplayText &text, const QFont &font, double numberColumnWidth, double columnWidth)
{
    ++m_rowMeasurements;
    return inlineclues::items::rowHeight(text, font, numberColumnWidth, columnWidth);
}

// Fills the frames in reading order at one scale, moving to the next frame when an item does not
// fit. Without mustFit it gives up as soon as the last frame overflows, so the caller can try a
// smaller scale; with mustFit the rest is stacked in the last frame, which is then marked as
// scrolling. No frames means no layout in either case.
std::optional<InlineClueListModel::WrappedLayout> InlineClueListModel::fitWrappedLayout(const QList<QRectF> &columnFrames, double scale, bool mustFit)
{
    namespace items = inlineclues::items;
    if (columnFrames.isEmpty())
        return std::nullopt;
    const QFont font = items::scaledFont(m_font, scale);
    const double numberWidth = items::numberColumnWidth(m_sections, font);
    const double line = items::lineHeight(font);
    const int lastFrame = int(columnFrames.size()) - 1;

    WrappedLayout layout;
    layout.font = font;
    layout.numberColumnWidth = numberWidth;
    int column = 0;
    QList<WrappedLayout::Item> columnItems;
    double used = 0;
    int counter = 0;
    const auto closeColumn = [&] {
        // A column scrolls when its items are taller than its frame. That is possible before the
        // last frame too, when a single item is taller than an empty column.
        layout.columns.append(WrappedLayout::Column {column, columnFrames.at(column), columnItems, used > columnFrames.at(column).height()});
        ++column;
        columnItems.clear();
        used = 0;
    };
    const auto fits = [&](double height) { return columnFrames.at(column).height() >= used + height; };
    const auto place = [&](WrappedLayout::Item item, double height) {
        columnItems.append(std::move(item));
        ++counter;
        used += height;
    };

    for (const Section &section : std::as_const(m_sections)) {
        // A heading at the top of a column has no padding above it. With a 16-point line it takes
        // 20 points there and 32 after other items.
        double padding = columnItems.isEmpty() ? 0 : items::HeadingSpacing;
        double height = padding + line + items::HeadingBottomPadding;
        bool placing = fits(height);
        // An empty column that is too short still takes the heading, since moving on would only
        // leave the column blank; the last frame is left to the mustFit test below.
        if (!placing && columnItems.isEmpty() && column != lastFrame) {
            placing = true;
        } else if (!placing && !columnItems.isEmpty() && column != lastFrame) {
            closeColumn();
            padding = 0;
            height = line + items::HeadingBottomPadding;
            placing = fits(height) || column != lastFrame;
        }
        if (!placing) {
            // The last frame is reached and the heading does not fit there.
            if (!mustFit)
                return std::nullopt;
        }
        place(headingItem(section, padding, counter), height);

        for (const Row &row : section.rows) {
            const PuzzleClue::DisplayText text = items::scaledClueText(row.clueText, scale);
            double rowHeight = measureRow(text, font, numberWidth, columnFrames.at(column).width());
            // An oversized row stays in an empty column when more frames follow, for the same
            // reason as a heading. Otherwise the column is closed first, or, in the last frame,
            // mustFit decides.
            if (!fits(rowHeight)) {
                if (column == lastFrame) {
                    if (!mustFit)
                        return std::nullopt;
                } else if (!columnItems.isEmpty()) {
                    closeColumn();
                    // Columns under and beside the grid can differ in width, so the text may wrap
                    // differently and the height from the previous column no longer holds.
                    rowHeight = measureRow(text, font, numberWidth, columnFrames.at(column).width());
                    if (!fits(rowHeight) && column == lastFrame && !mustFit)
                        return std::nullopt;
                }
            }
            place(rowItem(row, text, counter), rowHeight);
        }
    }
    // Columns are closed inside the loops only while another frame follows, so one is still open
    // here and its index is valid. Frames after it get no column.
    closeColumn();
    layout.itemCount = counter;
    return layout;
}

// Prepares all items once and measures them for each frame, so the flow can place any item in any
// column. Identifiers and reading order match those of fitWrappedLayout(), and the font and number
// width have to belong to the given scale, because the row texts are scaled here.
InlineClueListModel::ConnectedFlow InlineClueListModel::makeConnectedFlow(
    const QList<QRectF> &columnFrames, const QFont &font, const QString &id, double scale, double numberColumnWidth)
{
    namespace items = inlineclues::items;
    struct Pending
    {
        WrappedLayout::Item item;
        // Set for headings, whose height does not depend on the column width; empty for rows,
        // which are measured per frame.
        std::optional<double> headingHeight;
    };
    QList<Pending> pending;
    const double line = items::lineHeight(font);
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections.at(s);
        const double padding = s == 0 ? 0 : items::HeadingSpacing;
        pending.append({headingItem(section, padding, int(pending.size())), padding + line + items::HeadingBottomPadding});
        for (const Row &row : section.rows)
            pending.append({rowItem(row, items::scaledClueText(row.clueText, scale), int(pending.size())), std::nullopt});
    }

    QList<WrappedLayout::Item> flowItems;
    flowItems.reserve(pending.size());
    for (const Pending &entry : std::as_const(pending))
        flowItems.append(entry.item);
    // Indexed by frame first, then by item in reading order.
    std::vector<std::vector<double>> heights;
    heights.reserve(size_t(columnFrames.size()));
    for (const QRectF &frame : columnFrames) {
        std::vector<double> columnHeights;
        columnHeights.reserve(size_t(pending.size()));
        for (const Pending &entry : std::as_const(pending)) {
            if (entry.headingHeight)
                columnHeights.push_back(*entry.headingHeight);
            else
                columnHeights.push_back(measureRow(entry.item.row()->clueText, font, numberColumnWidth, frame.width()));
        }
        heights.push_back(std::move(columnHeights));
    }
    return ConnectedFlow(id, std::move(flowItems), columnFrames, std::move(heights));
}

InlineClueListModel::WrappedLayout InlineClueListModel::wrappedLayout(const QSizeF &available, const QSizeF &gridSize, int besideColumnCount)
{
    const QString key = wrappedLayoutKey(available, gridSize, besideColumnCount, m_font.pointSizeF());
    if (auto it = m_wrappedLayoutCache.find(key); it != m_wrappedLayoutCache.end()) {
        // A hit renews the entry's age, which keeps it from being the next one evicted.
        it->lastUse = ++m_cacheUseCounter;
        return it->layout;
    }

    const QList<QRectF> frames = wrappedColumnFrames(available, gridSize, besideColumnCount);
    const QList<double> factors = fontScaleFactors();
    std::optional<WrappedLayout> fitted;
    double factor = 1;
    // Stops at the first scale that fits. Only the last one is tried with mustFit, so with frames
    // present there is always a result; without frames every attempt comes back empty. The scale
    // used is remembered for the connected flow.
    for (qsizetype i = 0; i < factors.size() && !fitted; ++i) {
        fitted = fitWrappedLayout(frames, factors.at(i), i == factors.size() - 1);
        factor = factors.at(i);
    }
    WrappedLayout layout;
    if (fitted) {
        layout = std::move(*fitted);
    } else {
        // Without any frame the layout has no columns but still carries the unscaled font and its
        // number width.
        layout.font = m_font;
        layout.numberColumnWidth = m_numberColumnWidth;
    }
    // Only an overflowing last column calls for a flow, and the flow is kept only if its first
    // column can start past the first item.
    if (!layout.columns.isEmpty() && layout.columns.constLast().scrolls) {
        ConnectedFlow flow = makeConnectedFlow(frames, layout.font, key, factor, layout.numberColumnWidth);
        if (flow.maximumFirstColumnStart > 0)
            layout.connectedFlow = std::move(flow);
    }

    // Only the most recently used layouts stay: each size a window passes through while it is resized adds one.
    if (m_wrappedLayoutCache.size() >= WrappedLayoutCacheLimit) {
        // The use counter grows with each hit and insertion, so the smallest value marks the entry
        // unused for longest. Evicting before inserting keeps the cache at no more than 32
        // entries, few enough for a plain scan.
        auto oldest = m_wrappedLayoutCache.begin();
        for (auto it = m_wrappedLayoutCache.begin(); it != m_wrappedLayoutCache.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_wrappedLayoutCache.erase(oldest);
    }
    m_wrappedLayoutCache.insert(key, CachedLayout {layout, ++m_cacheUseCounter});
    return layout;
}
