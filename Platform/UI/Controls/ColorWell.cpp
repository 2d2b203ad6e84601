/*
 * Shows a colour swatch and edits it through one colour dialog shared by all wells. At most one
 * well is active at a time, and active() records which. Activating a well loads its colour into
 * the dialog; from then on the dialog's changes are routed through active() to
 * takeColorFromPanel(), which stores the colour and sends the action. Both shared pointers are
 * QPointers, so a destroyed dialog or well reads as null.
 */
#include "ColorWell.h"

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

QPointer<QColorDialog> &panel()
{
    static QPointer<QColorDialog> shared;
    return shared;
}

QPointer<ColorWell> &active()
{
    static QPointer<ColorWell> well;
    return well;
}

} // namespace

ColorWell::ColorWell(QWidget *parent)
    : View(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

ColorWell::~ColorWell()
{
    // Without this the dialog would stay open with no well to receive its colours.
    if (isActive())
        deactivate();
}

QColorDialog *ColorWell::sharedColorPanel()
{
    QPointer<QColorDialog> &shared = panel();
    if (!shared) {
        shared = new QColorDialog();
        // Closing must just hide the dialog, since the same instance is used for the next
        // activation.
        shared->setAttribute(Qt::WA_DeleteOnClose, false);
        shared->setOption(QColorDialog::ShowAlphaChannel);
        shared->setOption(QColorDialog::NoButtons);
        shared->setOption(QColorDialog::DontUseNativeDialog);
        shared->setWindowTitle(QObject::tr("Colors"));
        QObject::connect(shared, &QColorDialog::currentColorChanged, shared, [](const QColor &color) {
            if (ColorWell *well = active())
                well->takeColorFromPanel(color);
        });
        // Closing the panel by hand ends the editing of its well.
        QObject::connect(shared, &QDialog::finished, shared, [] { active() = nullptr; });
        // The dialog has no parent to delete it, and a widget must be gone before the application
        // object is. Deleting it also resets the shared pointer to null.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, shared, [] { delete panel().data(); });
    }
    return shared;
}

ColorWell *ColorWell::activeWell()
{
    return active();
}

void ColorWell::setColor(const Color &color)
{
    m_color = color;
    update();
}

void ColorWell::activate(bool)
{
    if (isActive())
        return;
    // The previous well must be deactivated before active() is set, because deactivate() clears
    // active() and hides the dialog.
    if (ColorWell *previous = active())
        previous->deactivate();
    QColorDialog *shared = sharedColorPanel();
    active() = this;
    QColor shown;
    // The colour may depend on the appearance, so it is resolved under this well's own before the
    // dialog gets it.
    Appearance::effectiveAppearance(this).performAsCurrentDrawingAppearance([&] { shown = color().toQColor(); });
    // The panel opening on the well's colour hands it back to setColor(), as the platform's panel does, but
    // that is no change of the user's: no action goes out for it.
    const bool activating = std::exchange(m_activating, true);
    // Emits currentColorChanged during the call if the colour differs, which is why active() and
    // m_activating are set beforehand.
    shared->setCurrentColor(shown);
    m_activating = activating;
    shared->show();
    update();
}

void ColorWell::deactivate()
{
    if (!isActive())
        return;
    // Cleared before hiding, so a signal sent while the dialog goes away no longer reaches this
    // well.
    active() = nullptr;
    if (QColorDialog *shared = panel())
        shared->hide();
    update();
}

void ColorWell::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

QSizeF ColorWell::intrinsicContentSize() const
{
    return m_bordered ? QSizeF(44, 23) : QSizeF(36, 18);
}

void ColorWell::takeColorFromPanel(const QColor &color)
{
    // The colour is stored before the action is sent, so a handler that asks the sender for its
    // colour gets the new one.
    setColor(Color::fromQColor(color));
    if (!m_activating && !m_action.isEmpty())
        sendAction(m_action, m_target, this);
}

void ColorWell::paintEvent(QPaintEvent *)
{
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    QRectF swatch = rect();
    if (m_bordered) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        if (isActive())
            frame.state |= QStyle::State_On;
        style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &painter, this);
        // Leaves 4 pixels to the frame on each side: at the intrinsic 44x23 the swatch is 36x15.
        swatch = QRectF(rect()).adjusted(4, 4, -4, -4);
    }
    // A translucent colour shows over a checkerboard so its alpha can be seen.
    const QColor shown = m_color.toQColor(Appearance::effectiveAppearance(this));
    if (shown.alphaF() < 1.0) {
        painter.save();
        // Tiles are drawn at full size, so those at the right and bottom edges can extend past the
        // swatch and need clipping.
        painter.setClipRect(swatch);
        const int cell = 5;
        for (int y = int(swatch.top()); y < swatch.bottom(); y += cell) {
            for (int x = int(swatch.left()); x < swatch.right(); x += cell) {
                // The tile's column and row are added and odd sums are dark. Counting starts at
                // the swatch's corner, so offset (0, 0) is white, (5, 0) is grey and (5, 5) is
                // white again.
                const bool dark = ((x - int(swatch.left())) / cell + (y - int(swatch.top())) / cell) % 2;
                painter.fillRect(QRect(x, y, cell, cell), dark ? QColor(204, 204, 204) : QColor(255, 255, 255));
            }
        }
        painter.restore();
    }
    painter.fillRect(swatch, shown);
    painter.setPen(palette().color(isActive() ? QPalette::Highlight : QPalette::Mid));
    painter.drawRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5));
}

void ColorWell::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the well cancels the click, as with a button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !isEnabled())
        return;
    // A click on the active well closes the dialog; on another well it moves the dialog there.
    if (isActive())
        deactivate();
    else
        activate(true);
}

} // namespace platform
