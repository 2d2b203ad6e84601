/*
 * Paints the part of a crossword grid that a dirty rectangle meets, working from the view's
 * settings and the puzzle's state. The layers go from the bottom up: background, shading, word
 * highlight, black squares and lines, the contents of the squares, an overlay image and last the
 * clue number being typed. The colour under a square is worked out a second time in numbers, so
 * that letters, clue numbers, circles and marks can be shifted until they stand out from it. That
 * calculation has to follow the painting order, so a change to one belongs in the other too.
 * Positions are rounded to device pixels by the view's backing scale.
 */
#include <Gridscape/View/PuzzleGridRenderer_p.h>

#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/AbstractPuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTUIKit/Images/KTImage.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Views/BackingAlignment.h>

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace
{

// Drawing constants of the grid.
constexpr double SelectedSquareDarkening = 0.4;
// Longer answers are cut to three letters and an ellipsis, so the shortened text has at most this
// many characters again, given a one-character ellipsis.
constexpr int LongestAnswerShownWhole = 4;
constexpr double MultiLetterShrinkFactor = 0.9;
// A multi-letter answer never shrinks below this; a square too small for it shows no text rather than dust.
constexpr double SmallestMultiLetterPointSize = 1.0;
constexpr double CircleDiameterRatio = 0.85;
constexpr double PendingClueNumberPointSize = 75;

/** An arc of the circle from \a startDegrees to \a endDegrees, angles growing clockwise on screen (0° right, 90° down). */
QPainterPath clockwiseArc(QPointF center, double radius, double startDegrees, double endDegrees)
{
    // The remainder can be negative, and adding a full turn makes the arc run clockwise through
    // 0°: from 340 to 200 gives -140, then 220. Equal angles give an empty arc, not a full circle.
    double sweep = std::fmod(endDegrees - startDegrees, 360.0);
    if (sweep < 0)
        sweep += 360.0;
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Qt's angles grow counter-clockwise on screen.
    path.arcMoveTo(box, -startDegrees);
    path.arcTo(box, -startDegrees, -sweep);
    return path;
}

// The contrast letters, numbers, circles and marks keep against the square under them (WCAG's level for text).
constexpr double LegibleContrastRatio = 4.5;

// Gives 0 for black and 1 for white by the sRGB formula. Alpha is ignored, so a translucent colour
// must be laid over its ground with over() before it is measured.
double relativeLuminance(const QColor &colour)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

/**
 * \a colour as a screen or an image stores it, eight bits a channel: contrast is seen against what is painted, and
 * a ratio found just above the limit in finer values can fall under it once painted.
 */
QColor painted(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return QColor(rgb.red(), rgb.green(), rgb.blue(), rgb.alpha());
}

/** \a top painted over the opaque \a bottom. */
QColor over(const QColor &top, const QColor &bottom)
{
    // The mix leaves out the bottom's alpha and returns an opaque colour, which is why the bottom
    // must be opaque. Black at alpha 0.25 over white gives 0.75 in each channel, before rounding
    // to eight bits.
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return painted(QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())), float(mix(top.blueF(), bottom.blueF()))));
}

} // namespace

// The order of the two colours does not matter. The result runs from 1 for equal luminance to 21
// for black on white, 1.05 / 0.05.
double PuzzleGridRenderer::contrastRatio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Returns the colour untouched, alpha included, when it already stands out enough. Otherwise the
// result is opaque, since the search starts from the colour as seen over the background.
QColor PuzzleGridRenderer::legibleColor(const QColor &colour, const QColor &background)
{
    const QColor ground = over(background, Qt::white);
    const QColor shown = over(colour, ground);
    if (contrastRatio(shown, ground) >= LegibleContrastRatio)
        return colour;
    // A colour lighter than the square grows lighter, a darker one darker, in small steps so the hue stays as
    // long as it can. When even white (or black) is not enough on that side, the other end is taken whole: a
    // colour pulled across the square's own lightness only just far enough ends a muddy grey.
    const bool lighter = relativeLuminance(shown) >= relativeLuminance(ground);
    const QColor end = lighter ? QColor(Qt::white) : QColor(Qt::black);
    // One of the two ends is enough on any ground: white up to a luminance of about 0.18, black
    // from 0.175. At a luminance of 0.5 white reaches just 1.05 / 0.55, about 1.9, while black
    // reaches 0.55 / 0.05 = 11, so a lighter colour turns black there.
    if (contrastRatio(end, ground) < LegibleContrastRatio)
        return lighter ? QColor(Qt::black) : QColor(Qt::white);
    QColor candidate = shown;
    // Each step moves a twentieth of the way from the starting colour, not from the previous
    // candidate. Step 20 is the end colour itself, which passed the test above, so the loop leaves
    // a legible candidate.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const auto mix = [t](double from, double to) { return float(from + (to - from) * t); };
        candidate = painted(QColor::fromRgbF(mix(shown.redF(), end.redF()), mix(shown.greenF(), end.greenF()), mix(shown.blueF(), end.blueF())));
        if (contrastRatio(candidate, ground) >= LegibleContrastRatio)
            break;
    }
    return candidate;
}

namespace
{

// Mixes the channels and the alpha in a straight line: fraction 0 gives the first colour, 1 the
// second. The fraction is not clamped here, so callers pass values between the two.
QColor interpolated(const platform::Color &from, const platform::Color &to, double fraction)
{
    const platform::Color::RGBA a = from.rgba();
    const platform::Color::RGBA b = to.rgba();
    const auto mix = [fraction](double x, double y) { return x + (y - x) * fraction; };
    return platform::Color::fromSRGB(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha)).toQColor();
}

} // namespace

// The renderer keeps references to the view and the painter and a plain pointer to the puzzle, so
// all three must stay alive while it is in use. A scale of zero or less becomes 1, because the
// rounding helpers divide by it.
PuzzleGridRenderer::PuzzleGridRenderer(const AbstractPuzzleView &view, QPainter &painter)
    : m_view(view)
    , m_painter(painter)
    , m_puzzle(view.puzzle().get())
    , m_cellSize(view.cellSize())
    , m_lineWidth(view.puzzleGridLineWidth())
    , m_scale(view.backingScale() > 0 ? view.backingScale() : 1.0)
{
    // The word's squares are collected once as a set, since squareBackground() looks them up for
    // the squares being drawn. The set stays empty when the highlight is switched off.
    if (const auto &word = view.activeWord(); word && view.highlightsFocusedWord()) {
        const QList<GridPosition> squares = word->gridPositions();
        m_highlightedSquares = QSet<GridPosition>(squares.cbegin(), squares.cend());
    }
}

QColor PuzzleGridRenderer::shadedSquareColor()
{
    return platform::Color::dynamic(platform::Color::fromWhite(0.85), platform::Color::fromWhite(0.45)).toQColor();
}

QColor PuzzleGridRenderer::selectedSquareColor() const
{
    // The highlight moves 0.4 of the way towards black, or towards white in a dark appearance, so
    // that the cursor's square differs from the rest of its word in both.
    const platform::Color towards = isDark() ? platform::Color::white() : platform::Color::black();
    return m_view.highlightColor().blended(SelectedSquareDarkening, towards).toQColor();
}

bool PuzzleGridRenderer::blendsWordHighlight() const
{
    // Both the painting of the highlight and squareBackground() ask this, so the colour worked out
    // matches the way the highlight is painted on the device.
    return m_painter.paintEngine() && m_painter.paintEngine()->type() == QPaintEngine::Raster;
}

QColor PuzzleGridRenderer::squareBackground(GridPosition square) const
{
    // What the drawing puts under the square's contents, in the same order; a clear background shows paper (or
    // the window's white) beneath.
    QColor colour = over(m_view.puzzleGridBackgroundColor().toQColor(), Qt::white);
    // Each layer is laid over the result of the one before, so the order counts: shading first,
    // then the cursor or word highlight, then the fill for an entry.
    if (m_puzzle->isShaded(square))
        colour = over(shadedSquareColor(), colour);
    if (m_view.highlightsFocusedWord() && square == m_view.selectedSquare()) {
        colour = over(selectedSquareColor(), colour);
    } else if (m_highlightedSquares.contains(square)) {
        const QColor highlight = m_view.highlightColor().toQColor();
        if (blendsWordHighlight()) {
            // The appearance is asked of the view, as drawFocusedWordHighlight() does, so that
            // both pick the same blend.
            const bool dark = platform::Appearance::effectiveAppearance(&m_view).isDark();
            // These are the painter's Lighten and Multiply modes per channel: a highlight of 0.5
            // on a ground of 0.8 gives 0.8 when dark and 0.4 when light. The highlight's alpha
            // then decides how much of the blend shows.
            const auto blend = [dark](double top, double bottom) { return dark ? std::max(top, bottom) : top * bottom; };
            QColor blended = QColor::fromRgbF(float(blend(highlight.redF(), colour.redF())), float(blend(highlight.greenF(), colour.greenF())),
                float(blend(highlight.blueF(), colour.blueF())), highlight.alphaF());
            colour = over(blended, colour);
        } else {
            colour = over(highlight, colour);
        }
    }
    // The same test guards the fill in drawCellContents(); if they drifted apart, text would be
    // matched to a ground that is not painted.
    if (m_view.solvedCellFillColor() && !m_puzzle->isBlankUserAnswer(square)) {
        if (const auto fill = entryFillColor(square))
            colour = over(fill->toQColor(), colour);
    }
    return colour;
}

bool PuzzleGridRenderer::isDark() const
{
    return platform::Appearance::currentDrawing().isDark();
}

QFont PuzzleGridRenderer::sizedFont(double pointSize, bool bold) const
{
    // The size is adapted to the painter's device, so text in this font has to be measured with
    // metrics for that same device.
    QFont font = AbstractPuzzleView::fontSizedForDevice(m_view.fontFace(), pointSize, m_painter.device());
    font.setBold(bold);
    return font;
}

QRectF PuzzleGridRenderer::innerRect(const QRectF &cell) const
{
    return QRectF(cell.x() + m_lineWidth, cell.y() + m_lineWidth, cell.width() - m_lineWidth, cell.height() - m_lineWidth);
}

double PuzzleGridRenderer::alignedDimension(double length) const
{
    // A length of 10.3 at scale 2 is 20.6 device pixels, rounded to 21 and returned as 10.5.
    return std::round(length * m_scale) / m_scale;
}

QPointF PuzzleGridRenderer::alignedPoint(QPointF point) const
{
    return QPointF(std::round(point.x() * m_scale) / m_scale, std::round(point.y() * m_scale) / m_scale);
}

void PuzzleGridRenderer::draw(const QRectF &dirtyRect)
{
    // The constructor accepts a view without a puzzle; the steps below use m_puzzle unchecked and
    // depend on this return.
    if (!m_puzzle)
        return;
    const QRectF bounds(QPointF(0, 0), m_view.viewSize());
    const QRectF dirty = dirtyRect.intersected(bounds);
    if (dirty.width() <= 0 && dirty.height() <= 0)
        return;

    m_painter.save();
    // Intersecting keeps a clip the caller has set. Lines and fills are drawn without antialiasing
    // for hard edges; the steps that draw text or curves switch it on for themselves.
    m_painter.setClipRect(dirty, Qt::IntersectClip);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.fillRect(dirty, m_view.puzzleGridBackgroundColor().toQColor());

    const PuzzleGridGeometry::IndexRange rows = PuzzleGridGeometry::rowRange(dirty, m_cellSize, m_puzzle->gridHeight());
    const PuzzleGridGeometry::IndexRange columns = PuzzleGridGeometry::columnRange(dirty, m_cellSize, m_puzzle->gridWidth());

    // Shaded squares (only those the dirty rectangle meets).
    const QColor shade = shadedSquareColor();
    // Both ranges include their last index, so an empty grid is kept out by the size checks and
    // not by the ranges.
    for (qint64 row = rows.first; row <= rows.last && m_puzzle->gridHeight() > 0; ++row) {
        for (qint64 column = columns.first; column <= columns.last && m_puzzle->gridWidth() > 0; ++column) {
            const GridPosition square {column, row};
            if (!m_puzzle->isBlackSquare(square) && m_puzzle->isShaded(square))
                m_painter.fillRect(m_view.displayRect(square), shade);
        }
    }

    // The highlight comes after background and shading because it blends with them, and before the
    // structure so that lines and black squares are painted over it.
    if (m_view.highlightsFocusedWord())
        drawFocusedWordHighlight(dirty);
    if (m_puzzle->gridWidth() > 0 && m_puzzle->gridHeight() > 0) {
        drawGridStructure(rows, columns);
        drawCellContents(rows, columns);
    }
    drawOverlayImage();

    const GridPosition selected = m_view.selectedSquare();
    // A black square's fill is painted over the selection colour, so a cursor resting on one is
    // marked by a translucent white veil on top. It leaves the grid lines uncovered.
    if (m_puzzle->isBlackSquare(selected))
        m_painter.fillRect(innerRect(m_view.displayRect(selected)), QColor::fromRgbF(1, 1, 1, 0.3));
    m_painter.restore();

    // The number is drawn after the restore, so it is not cut to the dirty rectangle; a clip set
    // by the caller still applies.
    const QString &digits = m_view.controller().directClueNumber();
    if (!digits.isEmpty())
        m_view.drawDirectClueNumberString(m_painter, digits);
}

void PuzzleGridRenderer::drawFocusedWordHighlight(const QRectF &dirty)
{
    // Without an active word the cursor's square below is still marked.
    if (const auto &word = m_view.activeWord()) {
        const QRectF area = m_view.displayRect(*word).intersected(dirty);
        if (!area.isEmpty()) {
            m_painter.save();
            // The highlight tints the squares under it; devices without blending (printers) get a plain fill.
            if (blendsWordHighlight())
                m_painter.setCompositionMode(
                    platform::Appearance::effectiveAppearance(&m_view).isDark() ? QPainter::CompositionMode_Lighten : QPainter::CompositionMode_Multiply);
            m_painter.fillRect(area, m_view.highlightColor().toQColor());
            m_painter.restore();
        }
    }
    // This fill comes after the restore, in normal composition, so it is laid over the word's tint
    // and does not multiply or lighten it.
    const QRectF selected = m_view.displayRect(m_view.selectedSquare()).intersected(dirty);
    if (!selected.isEmpty())
        m_painter.fillRect(selected, selectedSquareColor());
}

void PuzzleGridRenderer::drawGridStructure(PuzzleGridGeometry::IndexRange rows, PuzzleGridGeometry::IndexRange columns)
{
    const double w = m_cellSize.width();
    const double h = m_cellSize.height();
    // The bands and the lines cut from them go through the same alignment, which keeps
    // neighbouring lines on the device's pixel grid.
    const auto outward = [this](const QRectF &rect) { return PuzzleGridGeometry::backingAlignedRectOutward(rect, m_scale); };
    // Rectangles are gathered first and painted in two passes, so that the lines end up on top of
    // the black squares beside them.
    QList<QRectF> blacks;
    QList<QRectF> lines;
    for (qint64 row = rows.first; row <= rows.last; ++row) {
        for (qint64 column = columns.first; column <= columns.last; ++column) {
            if (m_puzzle->isBlackSquare(GridPosition {column, row}))
                blacks.append(m_view.displayRect(GridPosition {column, row}));
        }
    }
    // The lines span just the rows and columns in range, so a small update does not paint lines
    // across the whole grid.
    const double spanX = double(columns.last - columns.first + 1) * w;
    const double spanY = double(rows.last - rows.first + 1) * h;
    for (qint64 row = rows.first; row <= rows.last; ++row) {
        const QRectF band = outward(QRectF(double(columns.first) * w, double(row) * h, spanX, h));
        lines.append(outward(QRectF(band.x(), band.y(), band.width(), m_lineWidth)));
        // Rows bring their top line and the last row of the grid adds the bottom one: 3 rows make
        // 4 lines. The bottom line is one line width longer to fill the corner where it meets the
        // right edge.
        if (row == m_puzzle->gridHeight() - 1)
            lines.append(outward(QRectF(band.x(), band.y() + h, band.width() + m_lineWidth, m_lineWidth)));
    }
    for (qint64 column = columns.first; column <= columns.last; ++column) {
        const QRectF band = outward(QRectF(double(column) * w, double(rows.first) * h, w, spanY));
        lines.append(outward(QRectF(band.x(), band.y(), m_lineWidth, band.height())));
        // The closing line on the right is added when the grid's last column is in range, not
        // merely the last column being drawn.
        if (column == m_puzzle->gridWidth() - 1)
            lines.append(outward(QRectF(band.x() + w, band.y(), m_lineWidth, band.height())));
    }
    const QColor fill = m_view.puzzleGridFillColor().toQColor();
    for (const QRectF &rect : std::as_const(blacks))
        m_painter.fillRect(rect, fill);
    const QColor structure = m_view.puzzleGridStructureColor().toQColor();
    for (const QRectF &rect : std::as_const(lines))
        m_painter.fillRect(rect, structure);
}

// Chooses the fill in order: the revealed colour if one is set, then the pair for wrong entries if
// one is set, otherwise the pair for solved ones. Within a pair the recent strength decides
// between settled and full colour. An empty result means no fill.
std::optional<platform::Color> PuzzleGridRenderer::entryFillColor(GridPosition square) const
{
    const PuzzleCellState status = m_puzzle->cellStatus(square);
    if (status == PuzzleCellState::markedRevealed && m_view.revealedCellFillColor())
        return m_view.revealedCellFillColor();
    std::optional<platform::Color> target = m_view.solvedCellFillColor();
    std::optional<platform::Color> settled = m_view.settledCellFillColor();
    if (!m_puzzle->isCorrectAnswer(square) && m_view.incorrectCellFillColor()) {
        target = m_view.incorrectCellFillColor();
        // The settled colour changes together with the full one, so a wrong entry never fades
        // towards the colour for solved squares. Without a settled colour for wrong entries the
        // full one is used.
        settled = m_view.settledIncorrectCellFillColor();
    }
    const auto &strengths = m_view.recentEntryStrengths();
    // Revealed squares without a colour of their own do not fade, and without strengths or a
    // settled colour there is nothing to fade between.
    if (status == PuzzleCellState::markedRevealed || !strengths || !settled || !target)
        return target;
    const auto found = strengths->constFind(square);
    // A square missing from the strengths counts as 0 and so shows the settled colour.
    const double strength = found == strengths->constEnd() ? 0.0 : *found;
    if (strengths->isEmpty() || m_puzzle->isBlankUserAnswer(square) || strength <= 0)
        return settled;
    if (strength >= 1)
        return target;
    // At strength 0.25 the fill is a quarter of the way from the settled colour to the full one.
    return platform::Color::fromQColor(interpolated(*settled, *target, strength));
}

void PuzzleGridRenderer::drawCellContents(PuzzleGridGeometry::IndexRange rows, PuzzleGridGeometry::IndexRange columns)
{
    const bool symbolsWanted = VantrelPreferences::sharedInstance().cellState() == 0 && m_view.drawsSolutionLetters();
    // Within a square the fill must come first, as it would cover the rest. The clue number comes
    // before the circle because its right edge tells the circle where to leave a gap.
    for (qint64 row = rows.first; row <= rows.last; ++row) {
        for (qint64 column = columns.first; column <= columns.last; ++column) {
            const GridPosition square {column, row};
            if (m_puzzle->isBlackSquare(square))
                continue;
            const QRectF cell = m_view.displayRect(square);
            const PuzzleCellState status = m_puzzle->cellStatus(square);
            const bool blank = m_puzzle->isBlankUserAnswer(square);

            if (m_view.solvedCellFillColor() && !blank) {
                if (const auto fill = entryFillColor(square))
                    m_painter.fillRect(innerRect(cell), fill->toQColor());
            }
            // Zero tells drawCircle() that no number was drawn and no gap is needed for one.
            double edge = 0;
            const qint64 number = m_puzzle->clueNumber(square);
            if (m_view.drawsClueNumbers() && number > 0 && !m_puzzle->isDiagramless())
                edge = drawClueNumber(number, square, cell);
            // Text is held back just for filled-in squares whose fill colour stands in for it.
            // Blank squares go through because a solution key has letters for them too; otherwise
            // drawAnswerText() returns for them.
            if (m_view.drawsSolutionLetters() && (!m_view.hidesSolvedCellText() || !m_view.solvedCellFillColor() || blank))
                drawAnswerText(square);
            if (symbolsWanted && m_view.showsCellStatusSymbols() && !status.isEmpty() && !blank)
                drawStatusSymbol(square, cell, status);
            if (m_puzzle->cellAttributes(square).contains(PuzzleCellAttributes::circled))
                drawCircle(square, edge);
        }
    }
}

// The origin is the left end of the text's baseline. The height has no effect on the text; it
// scales the shadow, which for a height of 100 lies 3 lower with its copies spread 2.25 to either
// side.
void PuzzleGridRenderer::drawShadowedText(
    const QPointF &origin, const QString &text, const QFont &font, const QColor &color, const std::optional<QColor> &shadow, double height)
{
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setFont(font);
    if (shadow) {
        // A soft copy below the text: three faint passes spread over the blur radius.
        const double drop = 0.03 * height;
        const double blur = 0.045 * height;
        QColor soft = *shadow;
        // The three copies add up where they overlap: with an opaque shadow colour each covers
        // 0.35, together 1 - 0.65³, about 0.73, and the edges stay fainter.
        soft.setAlphaF(shadow->alphaF() * 0.35);
        m_painter.setPen(soft);
        for (const double dx : {-blur / 2, 0.0, blur / 2})
            m_painter.drawText(origin + QPointF(dx, drop), text);
    }
    m_painter.setPen(color);
    m_painter.drawText(origin, text);
    m_painter.restore();
}

// Draws the number in the upper left corner and returns the x position, in the view's coordinates,
// where the circle may begin again.
double PuzzleGridRenderer::drawClueNumber(qint64 number, GridPosition square, const QRectF &cell)
{
    const QString text = QString::number(number);
    const QFont font = sizedFont(m_view.letterFontPointSize() / 2, true);
    const bool highlighted = square == m_view.selectedSquare() && m_view.highlightsFocusedWord();
    const QColor background = squareBackground(square);
    // The colour is fitted to the ground before the shadow is decided, since the fitting can turn
    // a light number dark.
    const QColor color = legibleColor((highlighted ? m_view.colorForHighlightedPuzzleText() : m_view.defaultPuzzleTextColor()).toQColor(), background);
    // The shadow sets a light number off from the selected square; under a dark number it would only smudge it,
    // and a grey one lighter than the square would pale the number it lies under.
    std::optional<QColor> shadow;
    if (highlighted && relativeLuminance(over(color, background)) > relativeLuminance(background))
        shadow = QColor(Qt::black);
    // The margin is a tenth of the square but at least 2: a width of 30 gives 3, a width of 15
    // gives 2.
    const double inset = alignedDimension(std::max(2.0, 0.1 * m_cellSize.width()));
    const QFontMetricsF metrics(font, m_painter.device());
    // The height is measured over all ten digits, not the number's own, so that numbers along a
    // row share one baseline.
    const double digitsHeight = metrics.tightBoundingRect(u"0123456789"_s).height();
    const QPointF origin = alignedPoint(QPointF(cell.left() + inset, cell.top() + inset + digitsHeight));
    // On screen the number sits one device pixel further left, clear of the grid line's antialiasing.
    const double shift = m_view.isVisible() ? 1.0 / m_scale : 0.0;
    drawShadowedText(QPointF(origin.x() - shift, origin.y()), text, font, color, shadow, cell.height());
    // The right edge includes a margin of 2 and leaves out the small shift used on screen.
    return origin.x() + metrics.tightBoundingRect(text).width() + 2;
}

void PuzzleGridRenderer::drawAnswerText(GridPosition square)
{
    QString text;
    // This case comes before the test for blank squares because the key is also shown where
    // nothing was typed.
    if (m_view.shownAnswers() == AbstractPuzzleView::ShownAnswers::solution) {
        // A printed key shows the answer whatever the solver typed.
        text = m_puzzle->puzzleSpecifiedAnswers(square).value(0);
    } else if (m_puzzle->isBlankUserAnswer(square)) {
        return;
    } else if (m_view.editingMode() == PuzzleViewEditingMode::composing) {
        // Composing shows the puzzle's own first answer instead of the entry; without any answers
        // the text is empty and nothing is drawn.
        const QStringList answers = m_puzzle->puzzleSpecifiedAnswers(square);
        text = answers.isEmpty() ? QString() : answers.constFirst();
    } else {
        text = m_puzzle->userEnteredAnswer(square);
    }
    if (text.isEmpty())
        return;
    const QRectF box = m_view.insetDisplayRect(square);
    // The text is cut before it is measured, so the font is fitted to what is drawn: "HEART"
    // becomes "HEA" and an ellipsis.
    if (text.size() > LongestAnswerShownWhole)
        text = ktStringByAppendingEllipsis(text.left(LongestAnswerShownWhole - 1));
    const std::optional<FittedAnswerText> fitted = fittedAnswerText(text, box.width());
    if (!fitted)
        return;
    const QFont &font = fitted->font;

    platform::Color color = m_view.colorForPuzzleAnswer(square);
    std::optional<QColor> shadow;
    // On the cursor's square ordinary text takes the highlighted colour. Text whose colour already
    // carries a meaning keeps it and is set off by a grey shadow that depends on the appearance.
    if (square == m_view.selectedSquare() && m_view.highlightsFocusedWord()) {
        if (color == m_view.defaultPuzzleTextColor()) {
            color = m_view.colorForHighlightedPuzzleText();
            shadow = QColor(Qt::darkGray);
        } else {
            shadow = isDark() ? QColor(Qt::darkGray) : QColor(Qt::lightGray);
        }
    }
    const double width = fitted->width;
    const bool onScreen = m_view.isVisible();
    // A small sideways correction before rounding. Above scale 1 it is half a point for a view
    // that is not visible and none on screen; at scale 1 it is one point for texts of two or more
    // characters.
    double nudge = 0;
    if (m_scale > 1)
        nudge = onScreen ? 0 : 0.5;
    else
        nudge = text.size() < 2 ? 0 : 1;
    const double capital = fitted->capitalHeight;
    // The baseline lies half a capital's height below the middle, then a seventh of the box lower,
    // which leaves room for the clue number. In a box 28 high with capitals of 14 that is 14 + 7 +
    // 4 = 25 below its top.
    const QPointF origin = alignedPoint(QPointF(box.center().x() - width * 0.5 + nudge, box.top() + box.height() * 0.5 + capital * 0.5 + box.height() / 7));
    drawShadowedText(origin, text, font, legibleColor(color.toQColor(), squareBackground(square)), shadow, box.height());
}

// Finds the font for a text together with the width and capital height needed to place it, or
// nothing when no permitted size fits.
std::optional<PuzzleGridRenderer::FittedAnswerText> PuzzleGridRenderer::fittedAnswerText(const QString &text, double boxWidth)
{
    // Squares of one grid share their size, so one measurement serves every square showing the same text.
    const auto cached = m_fittedAnswers.constFind(text);
    // An entry measured for another width is worked out again and replaced below. The font face,
    // letter size and device are not compared, so they must not change during the renderer's life.
    if (cached != m_fittedAnswers.constEnd() && cached->first == boxWidth)
        return cached->second;
    std::optional<FittedAnswerText> fitted;
    double pointSize = m_view.letterFontPointSize();
    QFont font = sizedFont(pointSize);
    bool fits = true;
    // A single letter keeps the full size even if it is wider than the box; shrinking starts at
    // two characters.
    if (text.size() >= 2) {
        // Shrink by a tenth at a time until the text fits; a square too narrow for any legible size shows nothing.
        fits = boxWidth > 0;
        // From 20 points the sizes tried are 18, 16.2, 14.58 and so on. A size below the minimum
        // ends the loop without a fit, so a very narrow box cannot keep it running.
        while (fits && QFontMetricsF(font, m_painter.device()).horizontalAdvance(text) > boxWidth) {
            pointSize *= MultiLetterShrinkFactor;
            fits = pointSize >= SmallestMultiLetterPointSize;
            if (fits)
                font = sizedFont(pointSize);
        }
    }
    if (fits) {
        const QFontMetricsF metrics(font, m_painter.device());
        // The height of an "A" stands for the whole text, so that letters with tails or accents
        // sit on the same baseline as the others.
        fitted = FittedAnswerText {font, metrics.horizontalAdvance(text), metrics.tightBoundingRect(u"A"_s).height()};
    }
    // A failed fit is stored as well, which spares the next square with this text the same search.
    return m_fittedAnswers.insert(text, {boxWidth, fitted})->second;
}

void PuzzleGridRenderer::drawStatusSymbol(GridPosition square, const QRectF &cell, PuzzleCellState status)
{
    const QColor background = squareBackground(square);
    const QRectF c = PuzzleGridGeometry::backingAlignedRectOutward(cell, m_scale);
    const QSizeF s(c.width() - 2, c.height() - 2);
    const QPointF o(c.left() + 1, c.top() + 1);
    const double d = 0.2 * 0.3 * s.height();
    // The mark's box takes up 0.3 of the square in each direction, near the upper right corner. In
    // a square of 100 by 100 the offset is 6, so the box runs from 64 to 94 across and from 6 to
    // 36 down.
    QRectF box(o.x() + 0.7 * s.width() - d, o.y() + d, 0.3 * s.width(), 0.3 * s.height());
    box = platform::backingAlignedRect(box, platform::AlignAllEdgesNearest, m_scale).translated(0.5, 0);
    // The user's colour, or the default in its place, is shifted if need be to stand out from the
    // square's ground.
    const auto symbolColor
        = [&background](const std::optional<QColor> &color, const QColor &fallback) { return legibleColor(color ? *color : fallback, background); };

    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setBrush(Qt::NoBrush);
    if (status == PuzzleCellState::markedRevealed) {
        const QRectF b = box.translated(0, -0.5);
        const QColor color = symbolColor(VantrelPreferences::sharedInstance().revealedSymbolColor(), VantrelPreferences::baseBlueColor());
        // The eye is drawn in a unit square (y growing downward, angles turning clockwise on screen), then
        // placed over the box.
        QTransform transform;
        transform.translate(b.left(), b.top() + 0.05 * b.height());
        transform.scale(b.width(), b.height());
        QPainterPath lids;
        const auto arc = [&lids](QPointF centre, double radius, double from, double to) {
            const QRectF unit(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            // Qt's angles turn the other way round.
            if (lids.isEmpty())
                lids.arcMoveTo(unit, -from);
            lids.arcTo(unit, -from, -(to - from));
        };
        // With 270° pointing up, the upper lid curves over the top at y 0.1 and the lower one
        // returns along the bottom at y 0.8. The path joins the arcs with a short line at one
        // corner, and closing it joins the other.
        arc(QPointF(0.5, 0.7), 0.6, 210, 330);
        arc(QPointF(0.5, 0.3), 0.5, 30, 150);
        lids.closeSubpath();
        m_painter.setPen(QPen(color, 0.15 * b.height()));
        // The path is transformed instead of the painter, so the pen keeps an even width where the
        // box is not square.
        m_painter.drawPath(transform.map(lids));
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(color);
        // Both radii come from the width, which keeps the iris round in an oblong box; the pupil
        // below does the same.
        m_painter.drawEllipse(b.center(), 0.2 * b.width(), 0.2 * b.width());
        m_painter.setBrush(Qt::black);
        m_painter.drawEllipse(b.center(), 0.08 * b.width(), 0.08 * b.width());
    } else if (status == PuzzleCellState::markedCorrected) {
        const QColor color = symbolColor(VantrelPreferences::sharedInstance().correctedSymbolColor(), VantrelPreferences::baseGreenColor());
        QPainterPath tick;
        tick.moveTo(box.left() + 0.25 * box.width(), box.top() + 0.5 * box.height());
        tick.lineTo(box.left() + 0.5 * box.width(), box.top() + 0.8 * box.height());
        // The long stroke stops one device pixel short of the box's corner.
        tick.lineTo(box.right() - 1.0 / m_scale, box.top() + 1.0 / m_scale);
        m_painter.setPen(QPen(color, 0.2 * box.height()));
        m_painter.drawPath(tick);
    } else if (status == PuzzleCellState::markedIncorrect) {
        const QColor color = symbolColor(VantrelPreferences::sharedInstance().incorrectSymbolColor(), VantrelPreferences::baseRedColor());
        // The strokes are as wide as their distance from the edge: in a box of 30 they are 6 wide
        // and run from 6 to 24, which leaves room for the ends.
        const double e = 0.2 * box.height();
        m_painter.setPen(QPen(color, e));
        m_painter.drawLine(QPointF(box.left() + e, box.top() + e), QPointF(box.right() - e, box.bottom() - e));
        m_painter.drawLine(QPointF(box.right() - e, box.top() + e), QPointF(box.left() + e, box.bottom() - e));
    }
    m_painter.restore();
}

// Draws the circle as up to two arcs that leave out the clue number and the check mark. Angles
// grow clockwise from the right, so 270° is the top; the number's gap begins at 200° and the
// mark's gap lies between the top and the right.
void PuzzleGridRenderer::drawCircle(GridPosition square, double clueNumberEdge)
{
    const bool selected = square == m_view.selectedSquare();
    // Extra degrees between the number and the start of the arc, twice as many on the cursor's
    // square.
    const double padding = selected ? 6 : 3;
    const QColor color
        = legibleColor((selected && m_view.highlightsFocusedWord() ? m_view.colorForHighlightedPuzzleText() : m_view.defaultPuzzleTextColor()).toQColor(),
            squareBackground(square));
    const QRectF inner = innerRect(m_view.displayRect(square));
    // The larger of the two rounded sizes is used, so the shape stays a circle in squares that are
    // not quite even.
    const double diameter = std::max(alignedDimension(CircleDiameterRatio * inner.width()), alignedDimension(CircleDiameterRatio * inner.height()));
    const double radius = diameter / 2;
    const QPointF centre = inner.center();

    const PuzzleCellState status = m_puzzle->cellStatus(square);
    const bool symbolGap = VantrelPreferences::sharedInstance().cellState() == 0 && !m_puzzle->isBlankUserAnswer(square) && !status.isEmpty();
    std::optional<double> numberGapEnd;
    if (clueNumberEdge > 0 && radius > 0) {
        // Finds where the circle passes the number's right edge: with radius 12 and the edge 6
        // left of the centre, acos(0.5) is 60°, so the arc starts at 240° plus the padding. An
        // edge left of the circle is capped to 180°. One beyond its right side has no angle, and
        // the result is dropped as not finite.
        const double theta = 180.0 + std::acos(std::min(radius, centre.x() - clueNumberEdge) / radius) * 180.0 / std::numbers::pi;
        if (std::isfinite(theta))
            numberGapEnd = theta + padding;
    }
    // The gap follows the shape of the mark in the upper right: the eye gets the widest one, the
    // tick the narrowest. The first values serve a status not named below.
    double symbolStart = 300;
    double symbolEnd = 340;
    if (status == PuzzleCellState::markedRevealed) {
        symbolStart = 282;
        symbolEnd = 338;
    } else if (status == PuzzleCellState::markedIncorrect) {
        symbolStart = 290;
        symbolEnd = 338;
    } else if (status == PuzzleCellState::markedCorrected) {
        symbolStart = 300;
        symbolEnd = 332;
    }

    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setBrush(Qt::NoBrush);
    QPen pen(color, m_lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    m_painter.setPen(pen);
    if (numberGapEnd && symbolGap) {
        // The first arc runs over the top between number and mark, the second from the mark down
        // the right side and round the bottom to 200°. For a corrected square that second arc goes
        // from 332° through 0° and covers 228°.
        m_painter.drawPath(clockwiseArc(centre, radius, *numberGapEnd, symbolStart));
        m_painter.drawPath(clockwiseArc(centre, radius, symbolEnd, 200));
    } else if (numberGapEnd) {
        m_painter.drawPath(clockwiseArc(centre, radius, *numberGapEnd, 200));
    } else if (symbolGap) {
        // Starting at the gap's end and stopping at its beginning goes the long way round: from
        // 332° to 300° is 328°.
        m_painter.drawPath(clockwiseArc(centre, radius, symbolEnd, symbolStart));
    } else {
        // With nothing to leave out the full circle is drawn, inset by the same amount on the four
        // sides and rounded to device pixels.
        const double inset = std::round((inner.width() - diameter) / 2 * m_scale) / m_scale;
        m_painter.drawEllipse(inner.adjusted(inset, inset, -inset, -inset));
    }
    m_painter.restore();
}

void PuzzleGridRenderer::drawOverlayImage()
{
    const std::shared_ptr<KTImage> image = m_view.currentOverlayImage();
    if (!image)
        return;
    const KTNativeImage frame = image->platformNativeImageAt(m_view.currentOverlayImageFrame());
    if (frame.isNull())
        return;
    m_painter.save();
    // The image may be larger than the area it is meant to show in, so it is clipped to the view's
    // rectangle in addition to the dirty one.
    m_painter.setClipRect(m_view.overlayImageClipRect(), Qt::IntersectClip);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.drawImage(m_view.overlayImageRect(), frame.image);
    m_painter.restore();
}

void PuzzleGridRenderer::drawDirectClueNumberString(const QString &digits)
{
    const QFont font = sizedFont(PendingClueNumberPointSize);
    const QFontMetricsF metrics(font, m_painter.device());
    const double textWidth = metrics.horizontalAdvance(digits);
    const double textHeight = metrics.height();
    // The larger dimension sets both sides, so the panel is square: text 90 wide and 110 high
    // gives a side of 110 and, with a margin of 10 all round, a panel of 130.
    const double side = std::max(textWidth, textHeight);
    const QRectF bounds(QPointF(0, 0), m_view.viewSize());
    const QRectF box(bounds.left() + (bounds.width() - side) * 0.5 - 10, bounds.top() + (bounds.height() - side) * 0.5 - 10, side + 20, side + 20);
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.7));
    m_painter.drawRoundedRect(box, 10, 10);
    m_painter.restore();
    // The text is centred by its full line height, and adding the ascent turns its top into the
    // baseline that drawing needs.
    const QPointF origin(bounds.left() + (bounds.width() - textWidth) * 0.5, bounds.top() + (bounds.height() - textHeight) * 0.5 + metrics.ascent());
    // The last argument sizes just the shadow, which here lies 0.03 × 66, about 2, below the
    // digits.
    drawShadowedText(origin, digits, font, Qt::white, QColor::fromRgbF(0, 0, 0, 0.8), 66);
}
