#pragma once

#include <PlatformUI/platformui_export.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QVariant>

class QPainter;

namespace platform
{

/** What a renderer needs to know about the row it draws. */
struct CellRenderState
{
    int row = -1;
    int column = -1;
    bool selected = false;
    /** The table has the keyboard focus (selected rows use the active highlight). */
    bool active = true;
    QFont font;
    QColor textColor;
};

/**
 * Draws one cell of a table or outline row from its value. Tables paint every row through renderers (never
 * a widget per row), so a column can show plain text, an image and text, or marked-up text. Renderers are
 * shared between columns; they keep no per-row state. Main thread only.
 */
class PLATFORMUI_EXPORT CellRenderer
{
public:
    virtual ~CellRenderer();
    /** Draws \a value inside \a rect (the cell's frame, spacing already taken off). */
    virtual void draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const = 0;
    /** The natural size of \a value; the height for a given \a width when wrapping. */
    virtual QSizeF cellSize(const QVariant &value, const QFont &font, double width) const;
    /** What a screen reader reads for \a value: the value as text unless the renderer knows better. */
    virtual QString accessibleText(const QVariant &value) const;
    /** The font the renderer uses when the table does not give one; none by default. */
    virtual void setFont(const QFont &font) { m_font = font; }
    QFont font() const { return m_font; }
    bool hasFont() const { return m_hasFont; }

protected:
    QFont m_font;
    bool m_hasFont = false;
};

/** One line of text (the value's string form), elided at the end, vertically centred. */
class PLATFORMUI_EXPORT TextCellRenderer : public CellRenderer
{
public:
    explicit TextCellRenderer(Qt::Alignment alignment = Qt::AlignLeft);
    void draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const override;
    QSizeF cellSize(const QVariant &value, const QFont &font, double width) const override;
    QString accessibleText(const QVariant &value) const override;
    void setFont(const QFont &font) override;

private:
    Qt::Alignment m_alignment;
};

/**
 * Marked-up text (a HTML fragment, the value's string form) laid out with QTextDocument at the cell's width:
 * for rows whose text carries emphasis, such as clues.
 */
class PLATFORMUI_EXPORT HTMLCellRenderer : public CellRenderer
{
public:
    void draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const override;
    QSizeF cellSize(const QVariant &value, const QFont &font, double width) const override;
    QString accessibleText(const QVariant &value) const override;
};

/** A value for ImageTextCellRenderer: an image beside a text. */
struct ImageText
{
    QImage image;
    QString text;
};

/** An image (scaled to the row's height, keeping its proportions) followed by one line of text. */
class PLATFORMUI_EXPORT ImageTextCellRenderer : public CellRenderer
{
public:
    void draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const override;
    QSizeF cellSize(const QVariant &value, const QFont &font, double width) const override;
    QString accessibleText(const QVariant &value) const override;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ImageText)
