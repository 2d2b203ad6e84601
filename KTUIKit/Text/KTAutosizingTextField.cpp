#include "KTAutosizingTextField.h"

#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <limits>

std::optional<KTDirectionHuggingBias> directionHuggingBiasFromRawValue(qint64 rawValue)
{
    switch (rawValue) {
    case 0:
        return KTDirectionHuggingBias::upward;
    case 1:
        return KTDirectionHuggingBias::downward;
    default:
        return std::nullopt;
    }
}

KTAutosizingTextFieldCell::KTAutosizingTextFieldCell()
    : KTAutosizingTextFieldCell(QString())
{
}

KTAutosizingTextFieldCell::KTAutosizingTextFieldCell(const QString &text)
    : platform::TextFieldCell(text)
{
}

KTAutosizingTextFieldCell::~KTAutosizingTextFieldCell() = default;

double KTAutosizingTextFieldCell::verticalOffsetForBounds(const QRectF &bounds) const
{
    const double slack = bounds.height() - cellSizeForBounds(bounds).height();
    if (slack <= 0)
        return slack;
    // The text is laid out from the top of the drawing rectangle, so it already hugs the top: moving it up by
    // the spare height would put it above the field, where nobody sees it. Upward therefore leaves it there.
    if (m_directionBias == KTDirectionHuggingBias::upward)
        return 0;
    QWidget *view = controlView();
    const bool moveUpInCoordinates = (m_directionBias == KTDirectionHuggingBias::upward && (!view || platform::isFlipped(view)))
        || (m_directionBias == KTDirectionHuggingBias::downward && view && !platform::isFlipped(view));
    return moveUpInCoordinates ? -slack : slack;
}

QRectF KTAutosizingTextFieldCell::drawingRectForBounds(const QRectF &bounds) const
{
    QRectF rect = platform::TextFieldCell::drawingRectForBounds(bounds);
    rect.translate(0, verticalOffsetForBounds(bounds));
    return rect;
}

void KTAutosizingTextFieldCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView)
{
    const double offset = verticalOffsetForBounds(frame);
    if (offset >= 0) {
        platform::TextFieldCell::drawInteriorWithFrame(painter, frame, controlView);
        return;
    }
    // The text cell clips to the drawing rectangle, which keeps the frame's height when it moves up by the
    // overflow: the last line's descenders would fall below it. Drawn in a frame grown upward to the text's
    // height instead, the text ends on the frame's bottom and only its top is cut, at the frame.
    painter.save();
    painter.setClipRect(frame.marginsRemoved(frameInsets()), Qt::IntersectClip);
    platform::TextFieldCell::drawInteriorWithFrame(painter, frame.adjusted(0, offset, 0, 0), controlView);
    painter.restore();
}

KTAutosizingTextField::KTAutosizingTextField(QWidget *parent)
    : platform::TextField(parent)
    , m_preferredFontSize(QApplication::font().pointSizeF())
{
    commonSetup();
}

KTAutosizingTextField::~KTAutosizingTextField() = default;

void KTAutosizingTextField::commonSetup()
{
    auto cell = std::make_unique<KTAutosizingTextFieldCell>(stringValue());
    cell->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
    cell->setScrollable(false);
    cell->setWraps(true);
    cell->setFont(font());
    setCell(std::move(cell));
    setDirectionBias(KTDirectionHuggingBias::upward);
    if (font().pointSizeF() > 0)
        m_preferredFontSize = font().pointSizeF();
}

void KTAutosizingTextField::setDirectionBias(KTDirectionHuggingBias bias)
{
    platform::checkMainThread("KTAutosizingTextField::setDirectionBias");
    m_directionBias = bias;
    if (auto *autosizingCell = dynamic_cast<KTAutosizingTextFieldCell *>(cell()))
        autosizingCell->setDirectionBias(bias);
    update();
}

void KTAutosizingTextField::setStringValue(const QString &value)
{
    platform::checkMainThread("KTAutosizingTextField::setStringValue");
    platform::TextField::setStringValue(value);
    if (!m_isAdjusting)
        fitFont();
}

void KTAutosizingTextField::setAttributedStringValue(const platform::AttributedString &value)
{
    platform::checkMainThread("KTAutosizingTextField::setAttributedStringValue");
    platform::TextField::setAttributedStringValue(value);
    if (!m_isAdjusting)
        fitFont();
}

void KTAutosizingTextField::frameSizeChanged(const QSize &oldSize)
{
    platform::TextField::frameSizeChanged(oldSize);
    if (!m_isAdjusting)
        fitFont();
}

void KTAutosizingTextField::applyFontSize(double size)
{
    if (!cell()->hasAttributedValue()) {
        setFont(platform::FontManager::convertFontToSize(font(), size));
        return;
    }
    // Every run gets its own font at the new size; stretches no run covers take the field's font.
    const platform::AttributedString value = attributedStringValue();
    platform::AttributedString sized(value.string);
    const QFont fallback = platform::FontManager::convertFontToSize(font(), size);
    qsizetype position = 0;
    QList<QTextLayout::FormatRange> runs = value.runs;
    std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    auto addFallback = [&](qsizetype to) {
        if (to > position) {
            QTextCharFormat format;
            format.setFont(fallback);
            sized.addRun(position, to - position, format);
        }
    };
    for (const QTextLayout::FormatRange &run : std::as_const(runs)) {
        addFallback(run.start);
        QTextCharFormat format = run.format;
        const QFont runFont = format.hasProperty(QTextFormat::FontFamilies) ? format.font() : font();
        format.setFont(platform::FontManager::convertFontToSize(runFont, size));
        sized.addRun(run.start, run.length, format);
        position = std::max<qsizetype>(position, run.start + run.length);
    }
    addFallback(value.string.size());
    setAttributedStringValue(sized);
}

void KTAutosizingTextField::fitFont()
{
    m_isAdjusting = true;
    double size = m_preferredFontSize;
    for (;;) {
        applyFontSize(size);
        if (!cell())
            break;
        const QRectF bounds(0, 0, width(), std::numeric_limits<double>::max());
        if (cell()->cellSizeForBounds(bounds).height() <= height())
            break;
        size -= 0.5;
        if (size < m_minimumFontSize)
            break;
    }
    m_isAdjusting = false;
}

QRectF KTAutosizingTextField::accessibilityFrameFor(const QRectF &frame) const
{
    const auto *autosizingCell = dynamic_cast<const KTAutosizingTextFieldCell *>(cell());
    if (!autosizingCell)
        return frame;
    // The offset is in this view's coordinates; the frame moves the same way on screen as the text does.
    const double offset = autosizingCell->verticalOffsetForBounds(frame);
    const bool sameOrientation = platform::isFlipped(this);
    return frame.translated(0, sameOrientation ? offset : -offset);
}

QRect KTAutosizingTextField::accessibilityFrame() const
{
    const QRectF onScreen(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size()));
    return accessibilityFrameFor(onScreen).toAlignedRect();
}
