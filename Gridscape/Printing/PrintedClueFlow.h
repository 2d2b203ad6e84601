#pragma once

#include <Gridscape/gridscape_export.h>

#include <QList>
#include <QRectF>
#include <QString>

namespace platform
{
class TextLayoutManager;
}

/**
 * Flows the printed clue text into the columns of one page: one text container per column, appended after the
 * containers of earlier pages, then the page's columns are balanced (the last one between 70 % and 90 % full)
 * and each column made to start cleanly (with a clue's number or the Down heading, never inside a clue, and
 * never ending with the Down heading alone).
 *
 * A column's text area is its rectangle less 40 points at the bottom. To start a column cleanly the column
 * before it may grow, but never past the bottom of the content rectangle; where that is not possible the
 * column starts as it is.
 */
class GRIDSCAPE_EXPORT PrintedClueFlow
{
public:
    struct Result
    {
        /** The text area of each column of the page, in order. */
        QList<QRectF> frames;
        /** The layout's container index of each column. */
        QList<int> containers;
        /**
         * The lowest line of text among the columns that share the grid's horizontal extent (0 when none):
         * where a grid at the bottom moves up to.
         */
        qreal textBottom = 0;
    };

    /**
     * `downHeading` is the Down heading as it stands in the text (with its carriage return); pictures in the
     * text are resized to half the narrowest column's width.
     */
    static Result flow(
        platform::TextLayoutManager &layout, const QList<QRectF> &columns, const QRectF &gridFrame, const QRectF &content, const QString &downHeading);

    /** Whether a column beginning with `text` starts cleanly: with the Down heading, or with a clue's number ("12."). */
    static bool startsCleanly(const QString &text, const QString &downHeading);
};
