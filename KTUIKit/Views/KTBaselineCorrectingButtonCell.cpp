/*
 * Draws and measures a push button's label through the widget style, both from an option built by
 * labelOption(). Drawing takes font and palette from the control view; measuring has no view and
 * uses the application's defaults.
 */
#include "KTBaselineCorrectingButtonCell.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

namespace
{

QStyleOptionButton labelOption(const QString &title, bool enabled, QWidget *controlView)
{
    QStyleOptionButton option;
    if (controlView)
        option.initFrom(controlView);
    option.text = title;
    // Set after initFrom(), which copies the view's enabled state, so that the cell's own flag
    // decides.
    option.state.setFlag(QStyle::State_Enabled, enabled);
    return option;
}

QStyle *styleOf(const QWidget *view)
{
    return view ? view->style() : QApplication::style();
}

} // namespace

KTBaselineCorrectingButtonCell::KTBaselineCorrectingButtonCell() = default;

KTBaselineCorrectingButtonCell::KTBaselineCorrectingButtonCell(const QString &title)
{
    setStringValue(title);
}

KTBaselineCorrectingButtonCell::~KTBaselineCorrectingButtonCell() = default;

void KTBaselineCorrectingButtonCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView)
{
    QStyleOptionButton option = labelOption(stringValue(), isEnabled(), controlView);
    // Rounds outward to whole units: a frame from 10.5 to 30.5 moves to 9.5 to 29.5 and becomes 9
    // to 30.
    option.rect = frame.translated(0, -1).toAlignedRect();
    styleOf(controlView)->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, controlView);
}

QSizeF KTBaselineCorrectingButtonCell::cellSizeForBounds(const QRectF &) const
{
    QStyleOptionButton option = labelOption(stringValue(), isEnabled(), nullptr);
    const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, option.text);
    return QApplication::style()->sizeFromContents(QStyle::CT_PushButton, &option, text, nullptr);
}
