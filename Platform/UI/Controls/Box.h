#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Views/View.h>

#include <QtCore/QPointer>
#include <QtGui/QFont>

namespace platform
{

/**
 * A box: a title across its top and below it a border around one content view, which the box places inside
 * the border at the content margins whenever its size changes. Subclasses may move the title band, the border
 * and the content by overriding the rectangles, and draw differently by overriding paintEvent(). Main thread only.
 */
class PLATFORMUI_EXPORT Box : public View
{
    Q_OBJECT
public:
    static constexpr double TitleInset = 8.0;
    static constexpr double TitlePadding = 2.0;

    explicit Box(QWidget *parent = nullptr);
    ~Box() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    virtual QFont titleFont() const { return m_titleFont; }
    virtual void setTitleFont(const QFont &font);

    /** Where the title is drawn: at the top, TitleInset in, as wide as the title and one line high. */
    virtual QRectF titleRect() const;
    /** The border: the bounds below the title's band. */
    virtual QRectF borderRect() const;
    /** Where the content view goes: the border's rectangle inset by the content margins. */
    virtual QRectF contentFrame() const;

    QMarginsF contentViewMargins() const { return m_contentViewMargins; }
    void setContentViewMargins(const QMarginsF &margins);

    QWidget *contentView() const { return m_contentView; }
    /**
     * Makes \a view (which becomes a child of the box) the content view, or none. The previous content view
     * stays a child of the box, hidden, and is handed back so its owner may keep or delete it.
     */
    QWidget *setContentView(QWidget *view);

    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool transparent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    /** Draws the border and fill (no title). */
    void drawBorderAndFill(QPainter &painter);
    /** Draws the title in \a rect in \a color. */
    void drawTitle(QPainter &painter, const QRectF &rect, const QColor &color, const QFont &font);
    /** Places the content view at contentFrame(). */
    void placeContentView();

private:
    QString m_title;
    QFont m_titleFont;
    QMarginsF m_contentViewMargins {5, 5, 5, 5};
    QPointer<QWidget> m_contentView;
    bool m_transparent = false;
};

} // namespace platform
