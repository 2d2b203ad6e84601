#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class KTOverlayInputViewController;

/** Posted (sender: the overlay window) when the keyboard focus leaves the overlay or its window deactivates. */
inline constexpr char16_t KTOverlayInputWindowDidResignKeyNotification[] = u"KTOverlayInputWindowDidResignKeyNotification";

/**
 * The borderless, transparent "window" of the overlay input: a frameless child widget raised over the content of
 * the window it is shown on, placed by a frame in screen coordinates. It counts as key while the focus is inside
 * it; when the focus leaves it (a click elsewhere, the window deactivating) it posts
 * KTOverlayInputWindowDidResignKeyNotification, except while its visible content is hidden on purpose.
 *
 * Its frame keeps a horizontal centre: with an initial presentation midpoint other than (0, 0), every frame it is
 * given is moved sideways so its centre sits on the midpoint, so the field growing with its text widens the window
 * to both sides equally. Escape reaches the controller before the field sees it.
 */
class KTUIKIT_EXPORT KTOverlayInputWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KTOverlayInputWindow(QWidget *parent = nullptr);
    ~KTOverlayInputWindow() override;

    QPointF initialPresentationMidpoint() const { return m_initialPresentationMidpoint; }
    void setInitialPresentationMidpoint(const QPointF &midpoint) { m_initialPresentationMidpoint = midpoint; }
    KTOverlayInputViewController *overlayInputViewController() const { return m_controller; }
    void setOverlayInputViewController(KTOverlayInputViewController *controller);

    /** The content view (the transparent view), laid over the whole window. */
    QWidget *contentView() const { return m_contentView; }
    void setContentView(QWidget *view);

    /** Never opaque: what lies under the window shows where its content draws nothing. */
    bool isOpaque() const { return false; }
    void setOpaque(bool) { }
    bool canBecomeKeyWindow() const { return true; }
    /** Whether the keyboard focus is inside the window. */
    bool isKeyWindow() const;

    /** The frame in screen coordinates (only setFrame() places the window). */
    QRectF frame() const { return m_frame; }
    /** Places the window at \a screenFrame, centred horizontally on the initial presentation midpoint when set. */
    void setFrame(const QRectF &screenFrame);
    /** The frame setFrame() makes of \a requested (the centring rule alone). */
    QRectF centredFrame(const QRectF &requested) const;

    /** Shows the window over \a parentWindow's content (a child of it, raised above its siblings). */
    void orderFrontOver(QWidget *parentWindow);
    /** Hides the window and watches the focus no more. */
    void orderOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    /** Tab ends the entry; the focus does not travel on from the overlay to the window's other views. */
    bool focusNextPrevChild(bool next) override;

private:
    void focusChanged(QWidget *old, QWidget *now);
    void applyFrame();
    void setWatching(bool watching);

    QPointF m_initialPresentationMidpoint;
    QPointer<KTOverlayInputViewController> m_controller;
    QPointer<QWidget> m_contentView;
    QRectF m_frame;
    QMetaObject::Connection m_focusConnection;
};
