#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Cells/Cell.h>
#include <Platform/UI/Controls/AttributedString.h>

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class QLineEdit;
class QTextLayout;

namespace platform
{

class TextField;

/** How text that does not fit its width is broken or cut (the platform's raw values). */
enum class LineBreakMode : int {
    ByWordWrapping = 0,
    ByCharWrapping = 1,
    ByClipping = 2,
    ByTruncatingHead = 3,
    ByTruncatingTail = 4,
    ByTruncatingMiddle = 5,
};

/** Horizontal placement of text; Natural follows the layout direction of the text. */
enum class TextAlignment : int { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

/**
 * The cell of a text field: draws and measures a string or an AttributedString in its font, colour and
 * alignment, wrapped or on one line, optionally inside a bezel and over a background. Measuring and drawing use
 * the same QTextLayout, so cellSizeForBounds() is exactly the room drawing takes.
 *
 * Geometry: drawingRectForBounds() is the bounds less the frame insets (bezel or border); the text sits inside
 * it after a line padding of 2 points on either side. With verticallyCentered() the drawing rectangle is
 * narrowed in height to the text's height and centred in the frame. Main thread only.
 */
class PLATFORMUI_EXPORT TextFieldCell : public Cell
{
public:
    /** The horizontal padding of the text inside the drawing rectangle, on each side. */
    static constexpr double LinePadding = 2.0;

    TextFieldCell();
    explicit TextFieldCell(const QString &text);
    ~TextFieldCell() override;

    // Value: a QString or an AttributedString.
    void setObjectValue(const QVariant &value) override;
    bool hasAttributedValue() const;
    AttributedString attributedStringValue() const;
    void setAttributedStringValue(const AttributedString &value);

    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }
    Color textColor() const { return m_textColor; }
    void setTextColor(const Color &color) { m_textColor = color; }
    TextAlignment alignment() const { return m_alignment; }
    void setAlignment(TextAlignment alignment) { m_alignment = alignment; }
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreakMode = mode; }
    /** Whether text wraps onto further lines at the drawing width (else it stays on one line). */
    bool wraps() const { return m_wraps; }
    void setWraps(bool wraps);
    /** Whether one-line text scrolls while edited instead of being cut (setting it turns wrapping off). */
    bool isScrollable() const { return m_scrollable; }
    void setScrollable(bool scrollable);
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool bezeled) { m_bezeled = bezeled; }
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered) { m_bordered = bordered; }
    bool isEditable() const { return m_editable; }
    /** An editable cell is also selectable. */
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable || m_editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    QString placeholderString() const { return m_placeholder; }
    void setPlaceholderString(const QString &placeholder) { m_placeholder = placeholder; }

    /** Centres the drawing rectangle vertically on the text (off by default). */
    bool isVerticallyCentered() const { return m_verticallyCentered; }
    void setVerticallyCentered(bool centered) { m_verticallyCentered = centered; }

    /**
     * The editor \a field edits this cell with, or null (the default) for a new line editor of the field's own.
     * A supplied editor is laid over the cell while editing, sees every key before the field does (the field
     * acts on Return, Tab and Escape only when the editor leaves them unaccepted) and is never deleted by the
     * field: it stays the cell's to keep or share. The field configures nothing in it.
     */
    virtual QLineEdit *fieldEditorForView(TextField &field);

    /** The view the cell draws in (set by its control; weakly held). */
    QWidget *controlView() const { return m_controlView; }
    void setControlView(QWidget *view) { m_controlView = view; }

    /** Room taken by the bezel or border on each side. */
    QMarginsF frameInsets() const;
    /** The size of the text alone laid out at most \a width wide (infinite: one line per paragraph). */
    QSizeF textSize(double width) const;

    QSizeF cellSizeForBounds(const QRectF &bounds) const override;
    QRectF drawingRectForBounds(const QRectF &bounds) const override;
    void drawWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) override;
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) override;
    /** The bezel or border and the background, without the text (what shows around an editor). */
    void drawFrameAndBackground(QPainter &painter, const QRectF &frame, QWidget *controlView);

private:
    void layOut(QTextLayout &layout, double width, bool placeholder) const;

    QFont m_font;
    Color m_textColor = Color::system(Color::SystemColor::ControlText);
    TextAlignment m_alignment = TextAlignment::Natural;
    LineBreakMode m_lineBreakMode = LineBreakMode::ByClipping;
    QString m_placeholder;
    QPointer<QWidget> m_controlView;
    bool m_wraps = false;
    bool m_scrollable = false;
    bool m_bezeled = false;
    bool m_bordered = false;
    bool m_editable = false;
    bool m_selectable = false;
    bool m_verticallyCentered = false;
};

} // namespace platform
