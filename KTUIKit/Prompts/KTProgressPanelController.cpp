/*
 * Shows an indeterminate progress panel as a sheet or a free-standing window and reports its end
 * through one handler. The constructor registers two layouts; a start loads the matching one,
 * whose builder hands its views back through the controller's outlet setters, then fills in the
 * texts, fits the size and shows the panel. Where cancelling is allowed, the button, Escape and
 * the close box all lead to stopProgressSheet, which hides the panel before it calls the handler.
 * The showing flag ties this together: it decides whether a start only changes texts, whether a
 * rejection is redirected and whether attention requests must be released.
 */
#include "KTProgressPanelController.h"

#include <KTUIKit/Application/KTApplication.h>
#include <KTUIKit/Layout/KTConstraints.h>
#include <KTUIKit/Logging.h>
#include <KTUIKit/Prompts/KTPanelSizing.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Controls/SpinningIndicator.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QApplication>
#include <QDialog>
#include <QProgressBar>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString KitLibrary = u"KTUIKit"_s;
const QString BarPanel = u"KTBarProgressPanel"_s;
const QString CircularPanel = u"KTCircularProgressPanel"_s;
const QString CancelAction = u"cancelButtonClicked:"_s;

/**
 * The panel's dialog. Escape and the close box reach it as a rejection, which goes to its controller: the
 * person may cancel, the controller ends the panel with the cancel code; otherwise the panel stays. Hiding it
 * behind the controller's back would leave the controller showing and its handler never called.
 */
class ProgressPanel final : public QDialog
{
public:
    explicit ProgressPanel(KTProgressPanelController *controller)
        : m_controller(controller)
    {
    }
    void reject() override
    {
        // With the controller gone or nothing showing there is no handler to inform, so the dialog
        // may close in the ordinary way.
        if (!m_controller || !m_controller->isShowingProgressPanel()) {
            QDialog::reject();
            return;
        }
        // Goes through the controller rather than QDialog::reject(), so that the handler gets code
        // 1 and the attention requests are released.
        if (m_controller->isUserCancellable())
            m_controller->cancelButtonClicked(this);
    }

private:
    // Guarded because the controller's destructor deletes the panel with deleteLater(): the panel
    // can outlive its controller until the event loop runs.
    QPointer<KTProgressPanelController> m_controller;
};

/** Both panels: title, detail line, the indicator below them, and Cancel at the bottom right. */
QWidget *buildPanel(QObject *owner, bool spinning)
{
    // Null for an owner of another class; the outlets then stay unset, which loadUserInterface()
    // treats as a failed load.
    auto *controller = qobject_cast<KTProgressPanelController *>(owner);
    auto *panel = new ProgressPanel(controller);
    auto *title = platform::TextField::label(QString(), panel);
    title->setFont(platform::FontManager::convertFontToHaveTrait(QApplication::font(), platform::FontTrait::Bold));
    auto *detail = platform::TextField::wrappingLabel(QString(), panel);
    // Matches the title's minimum width below. With the margin of 20 on both sides the panel is at
    // least 20 + 320 + 20 = 360 wide.
    detail->setPreferredMaxLayoutWidth(320);
    QWidget *indicator = nullptr;
    if (spinning) {
        indicator = new platform::SpinningIndicator(panel);
    } else {
        auto *bar = new QProgressBar(panel);
        bar->setTextVisible(false);
        // A range of 0 to 1 keeps the bar still; setIndicatorAnimating() switches it to the busy
        // display when the panel starts.
        bar->setRange(0, 1);
        indicator = bar;
    }
    auto *cancel = new platform::Button(KTUIKitLocalizedString(u"Cancel"_s), panel);
    // The button sends this string to its target, and the controller's performAction() turns it
    // into cancelButtonClicked().
    cancel->setAction(CancelAction);
    cancel->setTarget(owner);
    // Otherwise Return could press Cancel, since QDialog lets auto-default buttons answer that
    // key.
    cancel->setAutoDefault(false);

    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    for (QWidget *view : {static_cast<QWidget *>(title), static_cast<QWidget *>(detail), indicator, static_cast<QWidget *>(cancel)})
        platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    auto toTitle = LayoutAnchor(indicator, LayoutAttribute::Top).constraintEqualTo({title, LayoutAttribute::Bottom}, 12);
    auto toDetail = LayoutAnchor(indicator, LayoutAttribute::Top).constraintEqualTo({detail, LayoutAttribute::Bottom}, 12);
    QList<platform::LayoutConstraintPtr> constraints {
        LayoutAnchor(title, LayoutAttribute::Top).constraintEqualTo({panel, LayoutAttribute::Top}, 20),
        LayoutAnchor(title, LayoutAttribute::Leading).constraintEqualTo({panel, LayoutAttribute::Leading}, 20),
        LayoutAnchor(panel, LayoutAttribute::Trailing).constraintEqualTo({title, LayoutAttribute::Trailing}, 20),
        LayoutAnchor(title, LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(320),
        LayoutAnchor(detail, LayoutAttribute::Top).constraintEqualTo({title, LayoutAttribute::Bottom}, 6),
        LayoutAnchor(detail, LayoutAttribute::Leading).constraintEqualTo({title, LayoutAttribute::Leading}),
        LayoutAnchor(detail, LayoutAttribute::Trailing).constraintEqualTo({title, LayoutAttribute::Trailing}),
        LayoutAnchor(cancel, LayoutAttribute::Top).constraintEqualTo({indicator, LayoutAttribute::Bottom}, 16),
        LayoutAnchor(panel, LayoutAttribute::Trailing).constraintEqualTo({cancel, LayoutAttribute::Trailing}, 20),
        LayoutAnchor(panel, LayoutAttribute::Bottom).constraintEqualTo({cancel, LayoutAttribute::Bottom}, 20),
        LayoutAnchor(cancel, LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(88),
    };
    if (spinning) {
        constraints.append(LayoutAnchor(indicator, LayoutAttribute::CenterX).constraintEqualTo({panel, LayoutAttribute::CenterX}));
    } else {
        constraints.append(LayoutAnchor(indicator, LayoutAttribute::Leading).constraintEqualTo({title, LayoutAttribute::Leading}));
        constraints.append(LayoutAnchor(indicator, LayoutAttribute::Trailing).constraintEqualTo({title, LayoutAttribute::Trailing}));
    }
    platform::addConstraints(panel, constraints);
    // Only the title's spacing is added here, as the detail line starts empty;
    // adjustConstraintsForPanelContent() switches to the other one when there is detail text.
    platform::addConstraint(panel, toTitle);

    // The controller learns of its views only here. It later changes the texts, the spacing and
    // the Cancel button through these outlets.
    if (controller) {
        controller->setProgressPanel(panel);
        controller->setProgressIndicator(indicator);
        controller->setPanelTitleTextField(title);
        controller->setPanelDetailTextField(detail);
        controller->setProgressToTitleVerticalConstraint(toTitle);
        controller->setProgressToDetailVerticalConstraint(toDetail);
        controller->setCancelButton(cancel);
        controller->setBottomNonButtonElement(indicator);
    }
    return panel;
}

} // namespace

KTProgressPanelController::KTProgressPanelController(unsigned progressIndicatorStyle)
    : m_progressIndicatorStyle(progressIndicatorStyle)
{
    // The layout registry is shared by all controllers, so only the first one constructed
    // registers the class and both layouts.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(staticMetaObject, KitLibrary);
        platform::LayoutRegistry::registerLayout(KitLibrary, BarPanel, [](QObject *owner) { return buildPanel(owner, false); });
        platform::LayoutRegistry::registerLayout(KitLibrary, CircularPanel, [](QObject *owner) { return buildPanel(owner, true); });
    });
}

KTProgressPanelController::~KTProgressPanelController()
{
    // Suppression applies to the whole application and would outlast a controller destroyed while
    // its panel shows. This concerns the free-standing panel, as a sheet's closure holds the
    // controller.
    if (m_showingProgressPanel)
        setAttentionSuppressed(false);
    // The panel has no parent, so the controller must delete it. Deletion is deferred because the
    // panel may still be delivering the click that led here; without an application no event loop
    // would carry that out, so it is deleted at once.
    if (m_progressPanel) {
        if (QCoreApplication::instance())
            m_progressPanel->deleteLater();
        else
            delete m_progressPanel.data();
    }
}

QString KTProgressPanelController::configuredPanelNibName() const
{
    // Any value but Bar selects the circular panel, so a style of 7 does too. The style counts
    // only when the panel is loaded; changing it afterwards does not replace a loaded panel.
    return m_progressIndicatorStyle != Bar ? CircularPanel : BarPanel;
}

void KTProgressPanelController::loadUserInterface()
{
    if (m_progressPanel)
        return;
    QWidget *loaded = platform::LayoutRegistry::load(KitLibrary, configuredPanelNibName(), this);
    // A returned widget is not enough: the builder must also have set the panel outlet. A widget
    // that no outlet refers to would have no owner, so it is deleted here.
    if (!loaded || !m_progressPanel) {
        delete loaded;
        qCWarning(lcKTUIKit, "Failed to load UI for KTProgressPanelController.");
    }
}

void KTProgressPanelController::adjustConstraintsForPanelContent()
{
    // An empty description counts as no detail line, which also hides the field below.
    const bool hasDetail = m_panelDetailTextField && !m_panelDetailTextField->stringValue().isEmpty();
    if (m_progressToTitleVerticalConstraint && m_progressToDetailVerticalConstraint) {
        // Off first, so the two are never active together.
        (hasDetail ? m_progressToTitleVerticalConstraint : m_progressToDetailVerticalConstraint)->setActive(false);
        (hasDetail ? m_progressToDetailVerticalConstraint : m_progressToTitleVerticalConstraint)->setActive(true);
    }
    if (m_panelDetailTextField)
        m_panelDetailTextField->setHidden(!hasDetail);
}

void KTProgressPanelController::startProgressPanel(const QString &title, const QString &description, CompletionHandler handler)
{
    startProgressPanel(title, description, nullptr, std::move(handler));
}

void KTProgressPanelController::startProgressPanel(const QString &title, const QString &description, QWidget *window, CompletionHandler handler)
{
    // A second start keeps the first window and the first handler; the handler passed with it is
    // dropped without being called.
    if (m_showingProgressPanel) {
        if (m_panelTitleTextField)
            m_panelTitleTextField->setStringValue(title);
        if (m_panelDetailTextField)
            m_panelDetailTextField->setStringValue(description);
        adjustConstraintsForPanelContent();
        return;
    }
    m_completionHandler = std::move(handler);
    loadUserInterface();
    // A panel that cannot be cancelled loses its button before it is measured, and the indicator
    // becomes the lowest element, tied to the bottom edge in its place.
    if (!m_userCancellable && m_cancelButton && m_bottomNonButtonElement) {
        QWidget *superview = m_bottomNonButtonElement->parentWidget();
        // Leaving its superview takes the button's constraints with it.
        QWidget *button = m_cancelButton;
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
        // Deletion is deferred, so the guarded pointer would not be null yet. Clearing it keeps a
        // later start from adding the bottom constraint a second time.
        m_cancelButton = nullptr;
        platform::addConstraint(superview, ktConstraintForBottomOffsetFromSuperview(m_bottomNonButtonElement, -20));
    }
    if (m_panelTitleTextField)
        m_panelTitleTextField->setStringValue(title);
    if (m_panelDetailTextField)
        m_panelDetailTextField->setStringValue(description);
    adjustConstraintsForPanelContent();
    setIndicatorAnimating(true);
    m_parentWindow = window;
    setAttentionSuppressed(true);
    if (m_progressPanel) {
        // Measured only now, because the texts, the active spacing and the removed button all
        // change the height.
        ktSizePanelToFit(m_progressPanel);
        if (window) {
            // The closure's strong reference keeps the controller alive until the sheet ends.
            // shared_from_this() throws if no shared_ptr owns the controller.
            std::shared_ptr<KTProgressPanelController> self = shared_from_this();
            platform::beginSheet(window, m_progressPanel, [self](int) {
                setAttentionSuppressed(false);
                self->m_showingProgressPanel = false;
            });
        } else {
            m_progressPanel->show();
            m_progressPanel->raise();
            m_progressPanel->activateWindow();
        }
    }
    // Set even when no panel could be loaded, so that stopProgressSheet() still releases the
    // attention requests and reports to the handler.
    m_showingProgressPanel = true;
}

void KTProgressPanelController::stopProgressSheet(int code)
{
    // The sheet's end may release the last other reference to this controller.
    std::shared_ptr<KTProgressPanelController> keepAlive = weak_from_this().lock();
    setIndicatorAnimating(false);
    if (m_progressPanel) {
        // A free-standing panel has neither a sheet parent nor a stored window, so it is merely
        // hidden.
        QWidget *parent = platform::sheetParent(m_progressPanel);
        if (!parent)
            parent = m_parentWindow;
        if (parent)
            platform::endSheet(m_progressPanel, code);
        m_progressPanel->hide();
    }
    // Read after endSheet(): if the sheet's closure has already run, the flag is false and the
    // attention requests are not released twice.
    const bool wasShowing = m_showingProgressPanel;
    m_parentWindow = nullptr;
    m_showingProgressPanel = false;
    if (wasShowing)
        setAttentionSuppressed(false);
    // Taken out before the call, so the handler can start the panel again with a new handler, and
    // a second stop finds nothing to call.
    CompletionHandler handler = std::exchange(m_completionHandler, nullptr);
    if (handler)
        handler(code);
}

void KTProgressPanelController::cancelButtonClicked(QObject *)
{
    stopProgressSheet(1);
}

bool KTProgressPanelController::respondsToAction(const QString &action) const
{
    return action == CancelAction;
}

void KTProgressPanelController::performAction(const QString &action, QObject *sender)
{
    if (action == CancelAction)
        cancelButtonClicked(sender);
}

void KTProgressPanelController::setIndicatorAnimating(bool animating)
{
    // QProgressBar shows its busy animation when minimum and maximum are both 0; a range of 0 to 1
    // ends it.
    if (auto *bar = qobject_cast<QProgressBar *>(m_progressIndicator.data()))
        bar->setRange(0, animating ? 0 : 1);
    else if (auto *spinner = qobject_cast<platform::SpinningIndicator *>(m_progressIndicator.data()))
        spinner->setAnimating(animating);
}

void KTProgressPanelController::setAttentionSuppressed(bool suppressed)
{
    // In a program whose application object is not a KTApplication this does nothing.
    if (auto *application = qobject_cast<KTApplication *>(QCoreApplication::instance()))
        application->setSuppressUserAttentionRequests(suppressed);
}
