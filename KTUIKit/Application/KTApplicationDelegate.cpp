#include "KTApplicationDelegate.h"

#include "KTApplicationInfo.h"
#include "KTMainMenu.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Responders/ActionBinding.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace
{
const QString SendLocalizationFeedbackAction = u"sendLocalizationFeedback:"_s;
}

KTApplicationDelegate::KTApplicationDelegate(QObject *parent)
    : KTUserInterfaceApplicationDelegate(parent)
{
}

KTApplicationDelegate::~KTApplicationDelegate() = default;

QMenu *KTApplicationDelegate::ktPluginExtrasMenu()
{
    const QString title = KTUIKitLocalizedString(u"Extras"_s);
    QMenu *mainMenu = ktMainMenu();
    QAction *item = nullptr;
    const QList<QAction *> items = mainMenu->actions();
    for (QAction *candidate : items) {
        if (candidate->text() == title) {
            item = candidate;
            break;
        }
    }
    if (!item)
        item = mainMenu->addAction(title);
    if (!item->menu()) {
        auto *submenu = new QMenu(title, mainMenu);
        item->setMenu(submenu);
    }
    return item->menu();
}

std::optional<KTLocalizationFeedbackReporter> KTApplicationDelegate::feedbackReporter() const
{
    return KTLocalizationFeedbackReporter::forBundle(ktApplicationName(), platform::Bundle::MainBundleName);
}

QMenu *KTApplicationDelegate::localizationFeedbackMenu() const
{
    if (QMenu *help = ktHelpMenu())
        return help;
    QList<QMenu *> submenus;
    const QList<QAction *> items = ktMainMenu()->actions();
    for (QAction *item : items) {
        if (item->menu())
            submenus << item->menu();
    }
    if (submenus.isEmpty())
        return nullptr;
    for (QMenu *submenu : std::as_const(submenus)) {
        const QList<QAction *> entries = submenu->actions();
        for (QAction *entry : entries) {
            if (platform::itemAction(entry) == u"showHelp:"_s)
                return submenu;
        }
    }
    return submenus.last();
}

QAction *KTApplicationDelegate::makeLocalizationFeedbackMenuItem()
{
    if (!feedbackReporter())
        return nullptr;
    auto *item = new QAction(KTUIKitLocalizedString(u"Send Localization Feedback…"_s));
    platform::setItemAction(item, SendLocalizationFeedbackAction, this);
    return item;
}

void KTApplicationDelegate::installLocalizationFeedbackMenuItem()
{
    std::unique_ptr<QAction> item(makeLocalizationFeedbackMenuItem());
    if (!item)
        return;
    QMenu *menu = localizationFeedbackMenu();
    if (!menu)
        return;
    const QString action = platform::itemAction(item.get());
    const QList<QAction *> entries = menu->actions();
    for (QAction *entry : entries) {
        if (!entry->isSeparator() && platform::itemAction(entry) == action)
            return;
    }
    if (!entries.isEmpty() && !entries.last()->isSeparator())
        menu->addSeparator();
    item->setParent(menu);
    menu->addAction(item.release());
}

void KTApplicationDelegate::sendLocalizationFeedback(QObject *)
{
    const std::optional<KTLocalizationFeedbackReporter> reporter = feedbackReporter();
    const std::optional<QUrl> url = reporter ? reporter->messageURL() : std::nullopt;
    if (!url) {
        QApplication::beep();
        return;
    }
    QDesktopServices::openUrl(*url);
}

bool KTApplicationDelegate::respondsToAction(const QString &action) const
{
    return action == SendLocalizationFeedbackAction;
}

void KTApplicationDelegate::performAction(const QString &action, QObject *sender)
{
    if (action == SendLocalizationFeedbackAction)
        sendLocalizationFeedback(sender);
}
