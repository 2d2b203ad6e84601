#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Overlay/KTOverlayInputTextField.h>
#include <KTUIKit/Overlay/KTOverlayInputWindow.h>
#include <KTUIKit/Overlay/KTOverlayTransparentView.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

/**
 * An in-place editor: floats a one-line field exactly over a rectangle on the screen (a square of the grid),
 * lets the person type a text of any length while the field widens equally to both sides of the rectangle's
 * centre, and hands the text to a completion handler when the entry ends. Every end goes the same way and reports
 * the current text: Return, Enter or Tab, Escape, the focus leaving the overlay (a click elsewhere, the window
 * deactivating), presenting again while presented, and dismissInputView(). There is no cancel.
 *
 * The overlay is a borderless child widget raised over the parent window's content, so it is clipped at the
 * window's edge. Its parts come from the layout "KTOverlayInputViewController" of the kit; the controller's view
 * is the visible part inside the overlay, which a client may hide to suspend an entry without ending it.
 * Main thread only.
 */
class KTUIKIT_EXPORT KTOverlayInputViewController : public KTViewController
{
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(KTOverlayInputViewController *controller, const QString &text)>;

    explicit KTOverlayInputViewController(QObject *parent = nullptr);
    KTOverlayInputViewController(const QString &nibName, const QString &nibLibrary, QObject *parent = nullptr);
    ~KTOverlayInputViewController() override;

    /** Always "KTOverlayInputViewController" of the kit, whatever name was given. */
    QString nibName() const override;
    QString nibLibrary() const override;

    // Outlets (the layout sets them).
    QWidget *marginView() const { return m_marginView; }
    KTOverlayInputWindow *overlayWindow() const { return m_overlayWindow; }
    KTOverlayTransparentView *transparentView() const { return m_transparentView; }
    QWidget *visibleContainer() const { return m_visibleContainer; }
    KTOverlayInputTextField *textField() const { return m_textField; }
    const platform::LayoutConstraintPtr &textFieldMinimumWidthConstraint() const { return m_textFieldMinimumWidthConstraint; }
    const platform::LayoutConstraintPtr &textFieldMinimumHeightConstraint() const { return m_textFieldMinimumHeightConstraint; }

    /** The centre of the current target rectangle (screen coordinates); (0, 0) means no centring. */
    QPointF initialPresentationMidpoint() const { return m_initialPresentationMidpoint; }
    void setInitialPresentationMidpoint(const QPointF &midpoint);
    /** The target rectangle in screen coordinates; setting it lays the overlay out again, also while presented. */
    QRectF presentationFrame() const { return m_presentationFrame; }
    void setPresentationFrame(const QRectF &frame);
    /** Where the text baseline sits, measured down from the top of the target rectangle (empty: centred text). */
    std::optional<double> textBaselineOffset() const { return m_textBaselineOffset; }
    void setTextBaselineOffset(std::optional<double> offset);
    virtual void updateTextFieldCellBaselineOffset();
    QFont font() const { return m_font; }
    void setFont(const QFont &font);

    /**
     * Opens an entry over \a frame (screen coordinates) on \a parentWindow starting with \a initialValue. When an
     * entry is open already, that one is closed instead (its handler gets its text) and nothing new opens.
     */
    virtual void presentInputView(
        const QRectF &frame, const QFont &editingFont, const QString &initialValue, QWidget *parentWindow, CompletionHandler completionHandler);
    /** True exactly while the overlay exists and is shown (also while the controller's view is hidden). */
    virtual bool isBeingPresented() const;
    /** Closes the open entry and hands its text to the handler; does nothing when no entry is open. */
    virtual void dismissInputView();

protected:
    void loadView() override;
    void viewDidLoad() override;

    /** The field's editing ended (Return, Tab, focus): the entry ends. */
    void controlTextDidEndEditing();
    /** What the field offers to complete a word with: nothing, ever. */
    QStringList completionsForPartialWord(const QString &partialWord) const;

private:
    static QWidget *buildLayout(QObject *owner);
    void layOutForPresentationFrame();
    /** Widens (never narrows) the overlay to what the field's text now needs, keeping it centred. */
    void growToFitText();
    QSizeF fittingWindowSize() const;
    void applyContentLayout();

    // Outlets, in the layout's order.
    QPointer<QWidget> m_marginView;
    QPointer<KTOverlayInputWindow> m_overlayWindow;
    platform::ObserverToken m_overlayResignedNotificationObserver;
    QPointer<KTOverlayTransparentView> m_transparentView;
    QPointer<QWidget> m_visibleContainer;
    QPointer<KTOverlayInputTextField> m_textField;
    platform::LayoutConstraintPtr m_textFieldMinimumWidthConstraint;
    platform::LayoutConstraintPtr m_textFieldMinimumHeightConstraint;

    QPointF m_initialPresentationMidpoint;
    CompletionHandler m_completionHandler;
    QRectF m_presentationFrame;
    std::optional<double> m_textBaselineOffset;
    QFont m_font;

    platform::ObserverToken m_textDidChangeObserver;
    platform::ObserverToken m_textDidEndObserver;
    QPointer<QWidget> m_focusBeforePresentation;
    bool m_dismissing = false;
};
