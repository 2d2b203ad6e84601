/*
 * Runs a prompt: a panel loaded from the layout registry, with a content controller's view placed
 * inside it, shown as a sheet, modally or modelessly. Loading must come first, because the
 * layout's builder sets the outlets that the other methods use and each way of presenting asserts
 * that there is a panel. A button's action arrives in performAction(), dismissPrompt() turns the
 * sender's tag into a return code, and dismiss() ends the prompt in the way it was presented. The
 * code then reaches the completion handler or, for a modal run, becomes the return value of
 * presentModally().
 */
#include "KTPrompt.h"

#include <KTUIKit/Application/KTApplication.h>
#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Extensions/KTWindowEditing.h>
#include <KTUIKit/Prompts/KTPanelSizing.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <KTFoundation/Errors/KTException.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString PromptLayoutName = u"KTPrompt"_s;
const QString KitLibrary = u"KTUIKit"_s;
const QString DismissAction = u"dismissPrompt:"_s;
constexpr int IconSize = 64;
constexpr double Margin = 20;

/** The standard panel: the icon at the top left, the content beside it (or alone), OK and Cancel below. */
QWidget *buildStandardPanel(QObject *owner)
{
    auto *prompt = qobject_cast<KTPrompt *>(owner);
    // Created without a parent; initWithPanelNibNamed() records it among the objects that the
    // prompt's destructor deletes.
    auto *panel = new QDialog;
    panel->setWindowTitle(QString());
    auto *icon = new QLabel(panel);
    // The application's icon; a program without one gets the style's information icon rather than a blank.
    QIcon image = QApplication::windowIcon();
    if (image.isNull())
        image = panel->style()->standardIcon(QStyle::SP_MessageBoxInformation);
    // Rendered for the screen's pixel density: at a ratio of 2 the 64 by 64 icon is asked for with
    // 128 by 128 pixels.
    icon->setPixmap(image.pixmap(QSize(IconSize, IconSize), panel->devicePixelRatioF()));
    icon->setFixedSize(IconSize, IconSize);
    auto *content = new QWidget(panel);
    auto *first = new platform::Button(KTUIKitLocalizedString(u"OK"_s), panel);
    // The tag is the return code: dismissPrompt() passes 1 on for OK and 0 for Cancel.
    first->setTag(1);
    // Return presses OK; Cancel is kept from becoming the default when it has the focus.
    first->setDefault(true);
    first->setAutoDefault(true);
    auto *second = new platform::Button(KTUIKitLocalizedString(u"Cancel"_s), panel);
    second->setTag(0);
    second->setAutoDefault(false);
    for (platform::Button *button : {first, second}) {
        button->setAction(DismissAction);
        button->setTarget(owner);
    }

    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    for (QWidget *view : {static_cast<QWidget *>(icon), content, static_cast<QWidget *>(first), static_cast<QWidget *>(second)})
        platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    // With the icon the content starts at 20 + 64 + 16 = 100 from the panel's left edge.
    auto contentToIcon = LayoutAnchor(content, LayoutAttribute::Leading).constraintEqualTo({icon, LayoutAttribute::Trailing}, 16);
    // Without the icon the content takes the panel's margin.
    auto contentToEdge = LayoutAnchor(content, LayoutAttribute::Leading).constraintEqualTo({panel, LayoutAttribute::Leading}, Margin);
    // The lower priority lets this constraint give way while the one to the icon is active. Once
    // that is switched off, this one moves the content to 20 from the edge.
    contentToEdge->setPriority(750);
    // The icon's bottom lies at 20 + 64 = 84, so the buttons start at 104 or lower, even beside a
    // single line of content.
    auto iconBelowContent = LayoutAnchor(first, LayoutAttribute::Top).constraintGreaterThanOrEqualTo({icon, LayoutAttribute::Bottom}, Margin);
    // The buttons line up from the right: OK at the margin and Cancel 12 to its left. Cancel takes
    // its width from OK, so both are equally wide and at least 88.
    platform::addConstraints(panel,
        {LayoutAnchor(icon, LayoutAttribute::Leading).constraintEqualTo({panel, LayoutAttribute::Leading}, Margin),
            LayoutAnchor(icon, LayoutAttribute::Top).constraintEqualTo({panel, LayoutAttribute::Top}, Margin), contentToIcon, contentToEdge,
            LayoutAnchor(content, LayoutAttribute::Top).constraintEqualTo({panel, LayoutAttribute::Top}, Margin),
            LayoutAnchor(panel, LayoutAttribute::Trailing).constraintEqualTo({content, LayoutAttribute::Trailing}, Margin),
            LayoutAnchor(first, LayoutAttribute::Top).constraintEqualTo({content, LayoutAttribute::Bottom}, Margin), iconBelowContent,
            LayoutAnchor(panel, LayoutAttribute::Trailing).constraintEqualTo({first, LayoutAttribute::Trailing}, Margin),
            LayoutAnchor(panel, LayoutAttribute::Bottom).constraintEqualTo({first, LayoutAttribute::Bottom}, Margin),
            LayoutAnchor(first, LayoutAttribute::Leading).constraintEqualTo({second, LayoutAttribute::Trailing}, 12),
            LayoutAnchor(second, LayoutAttribute::Top).constraintEqualTo({first, LayoutAttribute::Top}),
            LayoutAnchor(second, LayoutAttribute::Leading).constraintGreaterThanOrEqualTo({panel, LayoutAttribute::Leading}, Margin),
            LayoutAnchor(first, LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(88),
            LayoutAnchor(second, LayoutAttribute::Width).constraintEqualTo({first, LayoutAttribute::Width})});

    // An owner that is not a KTPrompt gets the panel without any outlets being set.
    if (prompt) {
        prompt->setPromptPanel(panel);
        prompt->setFirstButton(first);
        prompt->setSecondButton(second);
        prompt->setImageView(icon);
        prompt->setContentContainerView(content);
        prompt->setContentViewToIconConstraint(contentToIcon);
    }
    return panel;
}

void registerStandardPanel()
{
    // Each prompt's constructor comes through here, but the shared registry needs the class and
    // the layout only once.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTPrompt::staticMetaObject, KitLibrary);
        platform::LayoutRegistry::registerLayout(KitLibrary, PromptLayoutName, buildStandardPanel);
    });
}

} // namespace

KTPrompt::KTPrompt()
{
    registerStandardPanel();
}

KTPrompt::~KTPrompt()
{
    // The panel may be in the middle of delivering the click that ended the prompt: it goes once that is done.
    for (const QPointer<QObject> &object : std::as_const(m_panelNibObjects)) {
        // Without an application no event loop would carry out a deferred deletion, so the object
        // is deleted directly; for a panel that is already gone this deletes null, which does
        // nothing.
        if (object && QCoreApplication::instance())
            object->deleteLater();
        else
            delete object.data();
    }
}

std::shared_ptr<KTPrompt> KTPrompt::promptWithDefaultPanelForContent(KTViewController *content)
{
    return withDefaultPanelForContent<KTPrompt>(content);
}

QString KTPrompt::promptPanelNibName() const
{
    return PromptLayoutName;
}

QString KTPrompt::promptPanelNibLibrary() const
{
    return KitLibrary;
}

void KTPrompt::initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary)
{
    // An empty or unregistered name is no error here: the prompt simply has no panel yet, and
    // presenting it would fail the assertion.
    if (!nibName.isEmpty() && platform::LayoutRegistry::hasLayout(nibLibrary, nibName)) {
        QWidget *topLevel = platform::LayoutRegistry::load(nibLibrary, nibName, this);
        if (!topLevel)
            return;
        // Recorded so that the destructor deletes the panel, which has no parent to do it.
        m_panelNibObjects = {topLevel};
    }
    // Applies a setShowsIcon() call made before the panel existed, when there were no outlets to
    // change.
    updateUIForIconVisibility();
}

void KTPrompt::initWithDefaultPanelForContent(KTViewController *content)
{
    // Must run first, as loading the layout sets the content container that is checked and filled
    // below.
    initWithPanelNibNamed(promptPanelNibName(), promptPanelNibLibrary());
    setPromptContentController(content);
    QWidget *view = content ? content->view() : nullptr;
    // Checked before the test for a missing view, so a layout without a container is reported even
    // when there is no content.
    if (!m_contentContainerView)
        ktRaiseProgrammerErrorExceptionWithDescription(u"The prompt xib must reference a content container view"_s);
    if (!view)
        return;
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    view->setParent(m_contentContainerView);
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    QWidget *container = m_contentContainerView;
    // Tied on all four edges, the container takes its size from the content, and through it the
    // whole panel does when it is fitted.
    platform::addConstraints(container,
        {LayoutAnchor(view, LayoutAttribute::Leading).constraintEqualTo({container, LayoutAttribute::Leading}),
            LayoutAnchor(view, LayoutAttribute::Trailing).constraintEqualTo({container, LayoutAttribute::Trailing}),
            LayoutAnchor(view, LayoutAttribute::Top).constraintEqualTo({container, LayoutAttribute::Top}),
            LayoutAnchor(view, LayoutAttribute::Bottom).constraintEqualTo({container, LayoutAttribute::Bottom})});
    // Needed because QWidget::setParent() hides the widget it moves.
    view->show();
    // The first control of the content takes the keyboard when the panel shows.
    const QList<QWidget *> descendants = view->findChildren<QWidget *>();
    // Goes through the children in the order of the object tree, not the tab order, and takes the
    // first that Tab can reach; labels and controls that accept only clicks are passed over.
    for (QWidget *candidate : descendants) {
        // Asks isHidden() rather than isVisible(): the panel is not on screen yet, so isVisible()
        // would be false for every control.
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isEnabled() && !candidate->isHidden()) {
            candidate->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void KTPrompt::setShowsIcon(bool shows)
{
    // Kept as well as applied, so the call works before and after the panel is loaded.
    m_showsIcon = shows;
    updateUIForIconVisibility();
}

void KTPrompt::setPromptContentController(KTViewController *controller)
{
    m_promptContentController = controller;
    // The prompt keeps its content controller alive.
    if (controller && !controller->parent())
        controller->setParent(this);
}

void KTPrompt::updateUIForIconVisibility()
{
    // Switching this off lets the weaker constraint to the panel's edge take effect, so the
    // content moves left into the icon's place.
    if (m_contentViewToIconConstraint)
        m_contentViewToIconConstraint->setActive(m_showsIcon);
    if (m_imageView)
        m_imageView->setHidden(!m_showsIcon);
}

QSet<std::shared_ptr<KTPrompt>> &KTPrompt::mutablePresentedPrompts()
{
    // Holds strong references: a prompt shown as a sheet stays alive in this set even when its
    // caller keeps no pointer to it.
    static QSet<std::shared_ptr<KTPrompt>> prompts;
    return prompts;
}

const QSet<std::shared_ptr<KTPrompt>> &KTPrompt::presentedPrompts()
{
    return mutablePresentedPrompts();
}

void KTPrompt::presentAsModalSheet(QWidget *window, CompletionHandler handler)
{
    platform::checkMainThread("KTPrompt::presentAsModalSheet");
    Q_ASSERT(m_promptPanel);
    // This entry owns the prompt while the sheet is up. shared_from_this() requires that a
    // shared_ptr already holds it.
    mutablePresentedPrompts().insert(shared_from_this());
    m_completionHandler = std::move(handler);
    m_sheetPresentationWindow = window;
    ktSizePanelToFit(m_promptPanel);
    // Weak, because the set above already keeps the prompt alive and the panel's closure need not
    // own it too.
    std::weak_ptr<KTPrompt> weakSelf = weak_from_this();
    platform::beginSheet(window, m_promptPanel, [weakSelf](int response) {
        std::shared_ptr<KTPrompt> self = weakSelf.lock();
        if (!self)
            return;
        // Editing ends and the panel is hidden before the handler runs, so the handler may show
        // another window without this one in front.
        if (self->m_promptPanel) {
            ktEndAllEditing(self->m_promptPanel);
            self->m_promptPanel->hide();
        }
        self->m_sheetPresentationWindow = nullptr;
        if (self->m_completionHandler)
            self->m_completionHandler(response);
        // Removed last, so presentedPrompts() still lists the prompt during its handler; the local
        // reference keeps it alive until this closure returns.
        mutablePresentedPrompts().remove(self);
    });
}

int KTPrompt::presentModally()
{
    platform::checkMainThread("KTPrompt::presentModally");
    Q_ASSERT(m_promptPanel);
    // The prompt lives through the call even when its caller lets go of it meanwhile.
    std::shared_ptr<KTPrompt> keepAlive = shared_from_this();
    QDialog *panel = m_promptPanel;
    ktSizePanelToFit(panel);
    // Centred after fitting, since the position depends on the size. A frame of 400 by 200 on an
    // available area of 1920 by 1040 at the origin gets its top left corner at (760, 420).
    if (const QScreen *screen = panel->screen() ? panel->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    // Through the application, so a background program brings its prompt to the front.
    const int code = KTApplication::runModal(panel);
    // Checked again because the panel may have been deleted while the modal loop ran.
    if (m_promptPanel)
        m_promptPanel->hide();
    return code;
}

void KTPrompt::presentModelessly(ModelessCompletionHandler handler)
{
    platform::checkMainThread("KTPrompt::presentModelessly");
    Q_ASSERT(m_promptPanel);
    // Wraps the handler so that dismiss() can call it like a sheet's, with the code passed on as a
    // QVariant. The wrapper itself is never empty, hence the test inside it.
    m_completionHandler = [handler = std::move(handler)](int code) {
        if (handler)
            handler(QVariant(code));
    };
    // Tells dismiss() to close the panel and call the handler itself, as there is no sheet or
    // modal loop to end.
    m_isModeless = true;
    // A panel that is already on screen keeps its size and is only brought to the front, now with
    // the new handler.
    if (!m_promptPanel->isVisible())
        ktSizePanelToFit(m_promptPanel);
    m_promptPanel->show();
    m_promptPanel->raise();
    m_promptPanel->activateWindow();
}

void KTPrompt::dismiss(int returnCode)
{
    platform::checkMainThread("KTPrompt::dismiss");
    if (m_isModeless) {
        if (m_promptPanel)
            m_promptPanel->close();
        if (m_completionHandler) {
            // A copy: the handler may present the prompt again.
            CompletionHandler handler = m_completionHandler;
            handler(returnCode);
        }
        return;
    }
    // The stored window stands in when the panel reports no sheet parent. With neither, the prompt
    // is taken to run modally, and stopModal() supplies the code that presentModally() returns.
    QWidget *sheetWindow = m_promptPanel ? platform::sheetParent(m_promptPanel) : nullptr;
    if (!sheetWindow)
        sheetWindow = m_sheetPresentationWindow;
    if (sheetWindow && m_promptPanel)
        platform::endSheet(m_promptPanel, returnCode);
    else
        platform::stopModal(returnCode);
}

void KTPrompt::dismissPrompt(QObject *sender)
{
    // Only an action or a control carries a tag. Any other sender, or none, ends the prompt with
    // the general Stop code, so a missing sender is not mistaken for Cancel's 0.
    const bool tagged = sender && (qobject_cast<QAction *>(sender) || dynamic_cast<platform::Control *>(sender));
    dismiss(tagged ? platform::tagOfSender(sender) : platform::ModalResponse::Stop);
}

bool KTPrompt::respondsToAction(const QString &action) const
{
    return action == DismissAction;
}

void KTPrompt::performAction(const QString &action, QObject *sender)
{
    if (action == DismissAction)
        dismissPrompt(sender);
}
