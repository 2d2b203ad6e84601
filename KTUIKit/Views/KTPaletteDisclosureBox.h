#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Views/KTCollapsibleBox.h>

/**
 * A collapsible box drawn as a dark palette header (white title, a lighter one-pixel line along its bottom)
 * above a content area on the text background, outlined in light grey on its left, bottom and right. The box
 * lays its header out for a title font half as large again as the one it draws with, which pads the header.
 * Main thread only.
 */
class KTUIKIT_EXPORT KTPaletteDisclosureBox : public KTCollapsibleBox
{
    Q_OBJECT
public:
    explicit KTPaletteDisclosureBox(QWidget *parent = nullptr);
    ~KTPaletteDisclosureBox() override;

    /** The font the title is drawn in; the box's band is laid out for it at 1.5 times its size. */
    QFont titleFont() const override;
    void setTitleFont(const QFont &font) override;

    /** The band above the content view (the whole box without one). */
    QRectF titleAreaRect() const;
    QRectF rectangleForDisclosureButton() const override;
    QRectF rectangleForTitleText() const override;
    /** The content view's frame grown by a point on every side (empty without a content view). */
    QRectF borderRect() const override;
    QRectF contentFrame() const override;
    QMarginsF alignmentRectInsets() const override { return {}; }

protected:
    void drawTitleBackground(QPainter &painter) override;
    void drawContentBackdrop(QPainter &painter) override;
    void drawTitleCell(QPainter &painter) override;
    void drawFrame(QPainter &painter) override;
    QColor disclosureColor() const override { return Qt::white; }

private:
    /** The font the box lays its title band out for (1.5 times the drawn one). */
    QFont layoutTitleFont() const { return platform::Box::titleFont(); }
};
