#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QPushButton>

class CopyGIFIcon;

/**
 * The "Copy GIF" button: a push button whose icon (CopyGIFIcon) glows while the pointer is over it, fading in and
 * out over 0.15 seconds. Pressing it emits clicked(), the action the owner connects to the copy; everything else
 * (the drag, the feedback) belongs to the owner too.
 *
 * The icon follows the button's font, text colour and device pixel ratio. Main thread only.
 */
class VANTRELUI_EXPORT CopyGIFButton : public QPushButton
{
    Q_OBJECT

public:
    /** Seconds the glow takes to come and to go. */
    static constexpr double HoverAnimationDuration = 0.15;

    explicit CopyGIFButton(QWidget *parent = nullptr);
    ~CopyGIFButton() override;

    /** Whether the pointer is over the button. */
    bool isHovering() const { return m_hovering; }
    /** How strongly the icon glows now, 0 … 1 (it follows isHovering() through the animation). */
    double glow() const { return m_glow; }
    /** The icon as the button shows it now. */
    CopyGIFIcon copyGIFIcon() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovering(bool hovering);
    void setGlow(double glow);
    void updateIcon();

    bool m_hovering = false;
    double m_glow = 0.0;
    /** Steps of a glow animation that a newer one replaced do nothing. */
    int m_glowGeneration = 0;
    double m_iconScale = 0.0;
};
