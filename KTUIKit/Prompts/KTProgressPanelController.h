#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <Platform/UI/Controls/TextField.h>

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

/**
 * An indeterminate progress panel with a title, an optional detail line and an optional Cancel button, shown as
 * a sheet on a window or as a free-standing panel while some work runs. Starting again while it shows only
 * changes its texts; stopping it calls the handler once with the code (0 done, 1 cancelled by the person).
 * While it shows, the application's requests for the person's attention are suppressed.
 *
 * Held by std::shared_ptr: a sheet keeps its controller alive until the sheet ends. Main thread only.
 */
class KTUIKIT_EXPORT KTProgressPanelController : public QObject,
                                                 public platform::ActionResponder,
                                                 public std::enable_shared_from_this<KTProgressPanelController>
{
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(int code)>;
    enum ProgressIndicatorStyle : unsigned { Bar = 0, Spinning = 1 };

    /** The bar, unless a subclass says otherwise. */
    static unsigned defaultProgressIndicatorStyle() { return Bar; }

    explicit KTProgressPanelController(unsigned progressIndicatorStyle = defaultProgressIndicatorStyle());
    ~KTProgressPanelController() override;

    /** "KTCircularProgressPanel" for a spinning indicator, else "KTBarProgressPanel". */
    QString configuredPanelNibName() const;
    /** Loads the panel once (a failure is logged and leaves no panel). */
    void loadUserInterface();
    /** Exactly one spacing is active: below the detail line when it has text, else below the title. */
    void adjustConstraintsForPanelContent();

    void startProgressPanel(const QString &title, const QString &description, QWidget *window, CompletionHandler handler);
    void startProgressPanel(const QString &title, const QString &description, CompletionHandler handler);
    void stopProgressSheet(int code);
    void stopProgressSheet() { stopProgressSheet(0); }
    /** The Cancel button's action ("cancelButtonClicked:"). */
    void cancelButtonClicked(QObject *sender);

    // Outlets.
    QDialog *progressPanel() const { return m_progressPanel; }
    void setProgressPanel(QDialog *panel) { m_progressPanel = panel; }
    QWidget *progressIndicator() const { return m_progressIndicator; }
    void setProgressIndicator(QWidget *indicator) { m_progressIndicator = indicator; }
    platform::TextField *panelTitleTextField() const { return m_panelTitleTextField; }
    void setPanelTitleTextField(platform::TextField *field) { m_panelTitleTextField = field; }
    platform::TextField *panelDetailTextField() const { return m_panelDetailTextField; }
    void setPanelDetailTextField(platform::TextField *field) { m_panelDetailTextField = field; }
    const platform::LayoutConstraintPtr &progressToTitleVerticalConstraint() const { return m_progressToTitleVerticalConstraint; }
    void setProgressToTitleVerticalConstraint(const platform::LayoutConstraintPtr &c) { m_progressToTitleVerticalConstraint = c; }
    const platform::LayoutConstraintPtr &progressToDetailVerticalConstraint() const { return m_progressToDetailVerticalConstraint; }
    void setProgressToDetailVerticalConstraint(const platform::LayoutConstraintPtr &c) { m_progressToDetailVerticalConstraint = c; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    void setCancelButton(QPushButton *button) { m_cancelButton = button; }
    QWidget *bottomNonButtonElement() const { return m_bottomNonButtonElement; }
    void setBottomNonButtonElement(QWidget *view) { m_bottomNonButtonElement = view; }

    bool isShowingProgressPanel() const { return m_showingProgressPanel; }
    unsigned progressIndicatorStyle() const { return m_progressIndicatorStyle; }
    void setProgressIndicatorStyle(unsigned style) { m_progressIndicatorStyle = style; }
    QWidget *parentWindow() const { return m_parentWindow; }
    bool isUserCancellable() const { return m_userCancellable; }
    void setUserCancellable(bool cancellable) { m_userCancellable = cancellable; }
    QObject *progressDelegate() const { return m_progressDelegate; }
    void setProgressDelegate(QObject *delegate) { m_progressDelegate = delegate; }

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

private:
    void setIndicatorAnimating(bool animating);
    static void setAttentionSuppressed(bool suppressed);

    QPointer<QDialog> m_progressPanel;
    QPointer<QWidget> m_progressIndicator;
    QPointer<platform::TextField> m_panelTitleTextField;
    QPointer<platform::TextField> m_panelDetailTextField;
    platform::LayoutConstraintPtr m_progressToTitleVerticalConstraint;
    platform::LayoutConstraintPtr m_progressToDetailVerticalConstraint;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QWidget> m_bottomNonButtonElement;
    bool m_showingProgressPanel = false;
    CompletionHandler m_completionHandler;
    unsigned m_progressIndicatorStyle = Bar;
    QPointer<QWidget> m_parentWindow;
    bool m_userCancellable = false;
    QPointer<QObject> m_progressDelegate;
};
