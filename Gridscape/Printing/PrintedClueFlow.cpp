/*
 * Fits clue text to one page by changing nothing but the heights of its columns and measuring the
 * text again after each change. Text flows through the containers in order, so a shorter column
 * hands lines to the next and a taller one takes them back. All heights first move together to
 * balance the page, then single columns move by lines to mend their starts, and the text's bottom
 * is read last, when heights are final. Pictures get their size before all this, because it alters
 * every measurement.
 */
#include "PrintedClueFlow.h"

#include <Platform/UI/Text/TextLayoutManager.h>
#include <Platform/UI/Text/TextStorage.h>

#include <QImage>
#include <QRegularExpression>

#include <cmath>

namespace
{
// Bounds on the fix-up loops; each step moves whole lines, so real pages need a handful.
constexpr int MaximumBalancingSteps = 64;
constexpr int MaximumCleanStartSteps = 200;

// Keeps a column's frame and its container the same size, which the later measurements rely on.
// Only the bottom edge moves, and the height stops at 0, so a column can shrink by less than was
// asked.
struct PageColumns
{
    platform::TextLayoutManager &layout;
    QList<QRectF> &frames;
    const QList<int> &containers;

    void resize(int column, qreal heightChange)
    {
        QRectF &frame = frames[column];
        frame.setHeight(std::max<qreal>(frame.height() + heightChange, 0));
        layout.setContainerSize(containers[column], frame.size());
    }
};
} // namespace

bool PrintedClueFlow::startsCleanly(const QString &text, const QString &downHeading)
{
    if (!downHeading.isEmpty() && text.startsWith(downHeading))
        return true;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = text.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    // "12." passes; "3.5" does not, as it lacks the final full stop, nor does "River".
    const QString &first = words.first();
    return first.at(0).isDigit() && first.endsWith(u'.');
}

PrintedClueFlow::Result PrintedClueFlow::flow(
    platform::TextLayoutManager &layout, const QList<QRectF> &columns, const QRectF &gridFrame, const QRectF &content, const QString &downHeading)
{
    Result result;
    if (columns.isEmpty())
        return result;

    for (const QRectF &column : columns) {
        const QRectF frame(column.x(), column.y(), column.width(), std::max<qreal>(column.height() - 40, 0));
        result.frames.append(frame);
        result.containers.append(layout.addTextContainer(frame.size()));
    }
    // The text the columns leave over goes here while the columns are adjusted.
    const int overflow = layout.addTextContainer(result.frames.first().size());

    platform::TextStorage &storage = *layout.textStorage();
    qreal narrowest = result.frames.first().width();
    for (const QRectF &frame : std::as_const(result.frames))
        narrowest = std::min(narrowest, frame.width());
    const qreal pictureWidth = narrowest / 2;
    for (int index : storage.attachmentIndexes()) {
        const QImage image = storage.attachmentImage(index);
        // Keeps the picture's proportions: with a narrowest column of 200, a 400 by 300 image
        // becomes 100 by 75. The lower limit of 1 avoids dividing by zero for an image without
        // width.
        storage.setAttachmentSize(index, QSizeF(pictureWidth, pictureWidth * image.height() / std::max(image.width(), 1)));
    }

    PageColumns page {layout, result.frames, result.containers};
    const int last = int(result.frames.size()) - 1;

    // Balance the page's last column by changing every column's height alike, halving the step each time.
    qreal smallestHeight = result.frames.first().height();
    for (const QRectF &frame : std::as_const(result.frames))
        smallestHeight = std::min(smallestHeight, frame.height());
    // The shift is searched between this bound, which leaves the shortest column 100 points, and
    // 0, the full height. With a shortest column of 500 the bound is -400: a last column under 70
    // % full moves the shift to -200, and if it is then over 90 % full, back up to -100.
    qreal lower = 100 - smallestHeight;
    qreal upper = 0;
    qreal shift = 0;
    for (int step = 0; step < MaximumBalancingSteps; ++step) {
        const qreal height = result.frames[last].height();
        const qreal fill = height > 0 ? layout.usedHeight(result.containers[last]) / height : 0;
        qreal change = 0;
        if (fill < 0.7) {
            upper = shift;
            change = (lower - shift) / 2;
        } else if (fill > 0.9) {
            // On the first step the shift already equals the upper bound, so the change is 0 and a
            // page with plenty of text keeps its full height.
            lower = shift;
            change = (upper - shift) / 2;
        } else {
            break;
        }
        // Heights change by whole points; an upward step of less than one point becomes 0 and ends
        // the search.
        change = std::floor(change);
        if (change == 0)
            break;
        for (int column = 0; column <= last; ++column)
            page.resize(column, change);
        shift += change;
    }

    // Clean column starts, pair by pair; the last pair is the page's last column and the overflow.
    for (int first = 0; first <= last; ++first) {
        const int secondContainer = first < last ? result.containers[first + 1] : overflow;
        for (int step = 0; step < MaximumCleanStartSteps; ++step) {
            const platform::TextRange second = layout.characterRange(secondContainer);
            if (second.length == 0)
                break;
            // Stays inside the storage: with 100 characters and a column starting at 95, the
            // sample is 4 long. At the last character it is empty, which counts as an unclean
            // start.
            const int sampleLength = std::min(10, storage.length() - 1 - second.location);
            const QString start = storage.substring({second.location, std::max(sampleLength, 0)});
            qreal lineHeight = layout.lineHeight(second.location);
            // A height of 0 would repeat the same step without moving any text.
            if (lineHeight == 0)
                lineHeight = 2;
            if (startsCleanly(start, downHeading)) {
                const QString firstText = storage.substring(layout.characterRange(result.containers[first]));
                // Every string ends with an empty one, so without the first test an empty heading
                // would make clean columns shrink. A column of height 0 has nothing left to give.
                if (downHeading.isEmpty() || !firstText.endsWith(downHeading) || result.frames[first].height() <= 0)
                    break;
                // The Down heading stands alone at the column's end: send it on.
                page.resize(first, -lineHeight);
                continue;
            }
            // The column begins inside a clue: pull the clue's rest back, within the content rectangle.
            if (result.frames[first].bottom() + lineHeight > content.bottom() + 1e-6)
                break;
            page.resize(first, lineHeight);
        }
    }

    // It was added last, so removing it leaves the column indexes valid, and the next page's
    // containers follow directly on this page's.
    layout.removeTextContainer(overflow);

    const qreal gridLeft = gridFrame.left();
    const qreal gridRight = gridFrame.right();
    for (int column = 0; column <= last; ++column) {
        const QRectF &frame = result.frames[column];
        if (gridFrame.isNull() || frame.right() <= gridLeft || frame.left() >= gridRight)
            continue;
        const qreal containerHeight = layout.containerSize(result.containers[column]).height();
        // Takes the unused height off the frame's bottom: a bottom of 700 with 450 of 500 points
        // used gives 650.
        result.textBottom = std::max(result.textBottom, frame.bottom() - (containerHeight - layout.usedHeight(result.containers[column])));
    }
    return result;
}
