#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>

class KTViewController;

/** The responses of an alert's first, second and third buttons. */
namespace KTModalResponse
{
constexpr int FirstButton = 1000;
constexpr int SecondButton = 1001;
constexpr int ThirdButton = 1002;
} // namespace KTModalResponse

/**
 * The base of the kit's small panel dialogs: a panel built from a named layout, an optional icon, up to two
 * buttons and a content area, shown as a sheet on a window, application-modally or modelessly, and dismissed
 * by its buttons or by code with a return code. A button's tag is its return code (the standard panel's first
 * button 1, its second 0); a sender without a tag gives -1000.
 *
 * Prompts are held by std::shared_ptr and made by the factories below (a subclass's own setup runs in its
 * override of initWithPanelNibNamed()). A prompt shown as a sheet keeps itself alive until the sheet ends; a
 * modal one lives through the running call; a modeless one only as long as its caller holds it.
 * Main thread only.
 */
class KTUIKIT_EXPORT KTPrompt : public QObject, public platform::ActionResponder, public std::enable_shared_from_this<KTPrompt>
{
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(int returnCode)>;
    using ModelessCompletionHandler = std::function<void(const QVariant &returnCode)>;

    ~KTPrompt() override;

    /** A prompt of class \a Prompt with the panel \a nibName of \a nibLibrary (none when it does not exist). */
    template<typename Prompt = KTPrompt>
    static std::shared_ptr<Prompt> withPanelNibNamed(const QString &nibName, const QString &nibLibrary)
    {
        std::shared_ptr<Prompt> prompt(new Prompt);
        prompt->initWithPanelNibNamed(nibName, nibLibrary);
        return prompt;
    }
    /** A prompt of class \a Prompt without a panel. */
    template<typename Prompt = KTPrompt>
    static std::shared_ptr<Prompt> withoutPanel()
    {
        return withPanelNibNamed<Prompt>(QString(), QString());
    }
    /** A prompt of class \a Prompt with that class's standard panel, showing \a content's view. */
    template<typename Prompt = KTPrompt>
    static std::shared_ptr<Prompt> withDefaultPanelForContent(KTViewController *content)
    {
        std::shared_ptr<Prompt> prompt(new Prompt);
        prompt->initWithDefaultPanelForContent(content);
        return prompt;
    }
    /** Always a plain KTPrompt with the kit's standard panel showing \a content's view. */
    static std::shared_ptr<KTPrompt> promptWithDefaultPanelForContent(KTViewController *content);

    /** The layout of the standard panel and the library that registered it: "KTPrompt" of the kit. */
    virtual QString promptPanelNibName() const;
    virtual QString promptPanelNibLibrary() const;

    bool showsIcon() const { return m_showsIcon; }
    void setShowsIcon(bool shows);
    KTViewController *promptContentController() const { return m_promptContentController; }
    void setPromptContentController(KTViewController *controller);

    // Outlets (the panel's layout sets them).
    QDialog *promptPanel() const { return m_promptPanel; }
    void setPromptPanel(QDialog *panel) { m_promptPanel = panel; }
    QPushButton *firstButton() const { return m_firstButton; }
    void setFirstButton(QPushButton *button) { m_firstButton = button; }
    QPushButton *secondButton() const { return m_secondButton; }
    void setSecondButton(QPushButton *button) { m_secondButton = button; }
    QLabel *imageView() const { return m_imageView; }
    void setImageView(QLabel *view) { m_imageView = view; }
    QWidget *contentContainerView() const { return m_contentContainerView; }
    void setContentContainerView(QWidget *view) { m_contentContainerView = view; }
    const platform::LayoutConstraintPtr &contentViewToIconConstraint() const { return m_contentViewToIconConstraint; }
    void setContentViewToIconConstraint(const platform::LayoutConstraintPtr &constraint) { m_contentViewToIconConstraint = constraint; }

    /** The window the prompt is a sheet on while it is one. */
    QWidget *sheetPresentationWindow() const { return m_sheetPresentationWindow; }
    bool isModeless() const { return m_isModeless; }

    /** Shows the panel as a sheet on \a window and returns at once; \a handler runs when the sheet has ended. */
    void presentAsModalSheet(QWidget *window, CompletionHandler handler);
    /** Runs the panel application-modally and answers the code it was dismissed with. */
    virtual int presentModally();
    /** Shows the panel as an ordinary panel; \a handler gets the code each time the prompt is dismissed. */
    void presentModelessly(ModelessCompletionHandler handler);
    /** Ends the current presentation with \a returnCode. */
    void dismiss(int returnCode);
    /** Ends the current presentation with \a sender's tag (-1000 for a sender without one): "dismissPrompt:". */
    void dismissPrompt(QObject *sender);

    /** The prompts shown as sheets whose sheets have not ended. */
    static const QSet<std::shared_ptr<KTPrompt>> &presentedPrompts();

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

protected:
    KTPrompt();
    /** Loads the panel \a nibName of \a nibLibrary with this prompt as owner; subclasses set up their fields first. */
    virtual void initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary);
    /** Loads this class's standard panel and places \a content's view into its content area. */
    void initWithDefaultPanelForContent(KTViewController *content);
    virtual void updateUIForIconVisibility();

private:
    static QSet<std::shared_ptr<KTPrompt>> &mutablePresentedPrompts();

    bool m_showsIcon = false;
    QPointer<KTViewController> m_promptContentController;
    QPointer<QDialog> m_promptPanel;
    QPointer<QPushButton> m_firstButton;
    QPointer<QPushButton> m_secondButton;
    QPointer<QLabel> m_imageView;
    QPointer<QWidget> m_contentContainerView;
    platform::LayoutConstraintPtr m_contentViewToIconConstraint;
    CompletionHandler m_completionHandler;
    bool m_isModeless = false;
    QList<QPointer<QObject>> m_panelNibObjects;
    QPointer<QWidget> m_sheetPresentationWindow;
};

inline size_t qHash(const std::shared_ptr<KTPrompt> &prompt, size_t seed = 0) noexcept
{
    return ::qHash(prompt.get(), seed);
}
