#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Colors/Color.h>

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QPainter;
class QWidget;

namespace platform
{

/**
 * A cell: an object that draws and measures a value inside a rectangle of some view, without being a widget
 * itself (tables draw many rows with one cell). Concrete cells (text, image, button cells) implement it.
 *
 * The object value is the cell's content; the string, integer and Boolean forms convert it. Sizes are in
 * points; an axis of unbounded size in the bounds is given as infinity. Main thread only.
 */
class PLATFORMUI_EXPORT Cell
{
public:
    virtual ~Cell();

    /** Draws the whole cell (background, then interior) into \a frame of \a controlView. */
    virtual void drawWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView);
    /** Draws the content only. */
    virtual void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) = 0;
    /** The size the cell needs when it may use at most \a bounds (either side may be infinite). */
    virtual QSizeF cellSizeForBounds(const QRectF &bounds) const = 0;
    /** The part of \a bounds the content is drawn in (the bounds less the cell's margins). */
    virtual QRectF drawingRectForBounds(const QRectF &bounds) const { return bounds; }

    /** Whether drawWithFrame() fills the frame with backgroundColor() first. */
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color &color) { m_backgroundColor = color; }

    virtual QVariant objectValue() const { return m_objectValue; }
    virtual void setObjectValue(const QVariant &value) { m_objectValue = value; }
    QString stringValue() const;
    void setStringValue(const QString &value) { setObjectValue(value); }
    qint64 integerValue() const;
    void setIntegerValue(qint64 value) { setObjectValue(value); }
    bool boolValue() const { return integerValue() != 0; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    QVariant m_objectValue;
    Color m_backgroundColor = Color::system(Color::SystemColor::TextBackground);
    bool m_drawsBackground = false;
    bool m_enabled = true;
};

} // namespace platform
