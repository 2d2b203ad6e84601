/*
 * Builds the bar's widgets in code and turns their clicks into numbered text finder actions. The
 * constructor registers buildLayout under the bar's name; loading the view runs it with the
 * controller as owner, which stores the widgets and connects their signals. viewDidLoad then fills
 * the search field and adds its key handling. setTextFinder loads the view first, then links
 * finder, client and container. Without a finder the controls still work but send nothing.
 */
#include "KTFindBarViewController.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Services/Pasteboard.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString FindBarLayoutName = u"KTFindBarViewController"_s;

} // namespace

KTFindBarViewController::KTFindBarViewController(QObject *parent)
    : KTViewController(FindBarLayoutName, KTUIKitBundleName(), parent)
{
    static std::once_flag once;
    // The registry needs the layout once per process, and before a controller first loads its
    // view.
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), FindBarLayoutName, &KTFindBarViewController::buildLayout);
    });
}

KTFindBarViewController::~KTFindBarViewController() = default;

QString KTFindBarViewController::nibName() const
{
    return FindBarLayoutName;
}

QString KTFindBarViewController::nibLibrary() const
{
    return KTUIKitBundleName();
}

QWidget *KTFindBarViewController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<KTFindBarViewController *>(owner);
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    auto *search = new platform::SearchField;
    search->setPlaceholderText(KTUIKitLocalizedString(u"Find"_s));
    auto *menu = new QMenu(search);
    // The entry is disabled, so it can be read in the menu but not chosen.
    menu->addAction(KTUIKitLocalizedString(u"Ignoring Case"_s))->setEnabled(false);
    search->setSearchMenu(menu);
    auto *replace = new QLineEdit;
    replace->setPlaceholderText(KTUIKitLocalizedString(u"Replace"_s));
    auto *previousNext = new platform::SegmentedControl;
    // The number is the segment's tag, which internalPerformTextFinderAction passes on as the
    // finder action.
    previousNext->addSegment(QIcon::fromTheme(u"go-previous"_s), 3, KTUIKitLocalizedString(u"Previous"_s));
    previousNext->addSegment(QIcon::fromTheme(u"go-next"_s), 2, KTUIKitLocalizedString(u"Next"_s));
    previousNext->segment(0)->setText(u"‹"_s);
    previousNext->segment(1)->setText(u"›"_s);
    // No segment is selected at the start, so the first click on either one is a change of
    // selection.
    previousNext->setSelectedTag(QVariant());
    row->addWidget(search, 2);
    row->addWidget(previousNext);
    row->addWidget(replace, 2);
    // Appends each button to the row, so the order of the calls below is the order on screen.
    const auto button = [&](const QString &title, int tag) {
        auto *b = new platform::Button(KTUIKitLocalizedString(title));
        b->setTag(tag);
        row->addWidget(b);
        return b;
    };
    auto *replaceOne = button(u"Replace"_s, platform::TextFinder::Replace);
    auto *replaceAll = button(u"All"_s, platform::TextFinder::ReplaceAll);
    auto *done = button(u"Done"_s, platform::TextFinder::HideFindInterface);
    // With another kind of owner the bar is still built and returned, but nothing is stored or
    // connected.
    if (controller) {
        controller->m_findSearchField = search;
        controller->m_findSearchFieldMenu = menu;
        controller->m_replaceTextField = replace;
        controller->m_previousNext = previousNext;
        for (platform::Button *b : {replaceOne, replaceAll, done})
            QObject::connect(b, &QPushButton::clicked, controller, [controller, b] { controller->internalPerformTextFinderAction(b); });
        // The action reads the selected tag, so it must be sent before the selection is cleared: a
        // click on Next sends 2, and the reset lets the next click on it count as a change again.
        QObject::connect(previousNext, &platform::SegmentedControl::selectionChanged, controller, [controller, previousNext] {
            controller->internalPerformTextFinderAction(previousNext);
            // Momentary: the clicked segment is selected only while its action is sent.
            previousNext->setSelectedTag(QVariant());
        });
    }
    return bar;
}

void KTFindBarViewController::viewDidLoad()
{
    KTViewController::viewDidLoad();
    platform::checkMainThread("KTFindBarViewController::viewDidLoad");
    // The container sizes the bar by its frame.
    view()->resize(view()->sizeHint());
    // Relies on buildLayout having stored the field; a find pasteboard without a string leaves it
    // empty.
    m_findSearchField->setText(platform::Pasteboard::find().string(platform::Pasteboard::StringType).value_or(QString()));
    m_findSearchField->setCommandHandler([this](const QString &command) { return doCommand(command); });
    connect(m_findSearchField, &QLineEdit::returnPressed, this, [this] {
        // The pasteboard is written first, so it already holds the new text when NextMatch is
        // sent; it is written even when there is no finder.
        performFind(m_findSearchField);
        if (m_textFinder)
            m_textFinder->performAction(platform::TextFinder::NextMatch);
    });
}

void KTFindBarViewController::setTextFinder(platform::TextFinder *finder, platform::TextFinderClient *client, platform::TextFinderBarContainer *container)
{
    platform::checkMainThread("KTFindBarViewController::setTextFinder");
    // The replace field and the view exist only after loading; without this step the provider
    // below would capture a null field and keep returning an empty string.
    loadViewIfNeeded();
    m_textFinder = finder;
    m_client = client;
    m_container = container;
    if (finder) {
        finder->setClient(client);
        finder->setFindBarContainer(container);
        QPointer<QLineEdit> replace = m_replaceTextField;
        // The text is read at each call, so later edits count. The provider holds the field weakly
        // and not the controller, so it returns an empty string once the field is gone.
        finder->setReplacementProvider([replace] { return replace ? replace->text() : QString(); });
    }
    if (container)
        container->setFindBarView(view());
}

void KTFindBarViewController::performFind(QObject *)
{
    platform::checkMainThread("KTFindBarViewController::performFind");
    platform::Pasteboard find = platform::Pasteboard::find();
    find.declareTypes({platform::Pasteboard::StringType});
    // A missing field writes an empty string, replacing the earlier find text.
    find.setString(platform::Pasteboard::StringType, m_findSearchField ? m_findSearchField->text() : QString());
}

void KTFindBarViewController::internalPerformTextFinderAction(QObject *sender)
{
    platform::checkMainThread("KTFindBarViewController::internalPerformTextFinderAction");
    int tag = 0;
    // A segmented control is tested first because its action depends on the selected segment; with
    // none selected the tag converts to 0. Other controls and menu actions carry one tag of their
    // own, and a sender of any other kind sends nothing.
    if (auto *segmented = qobject_cast<platform::SegmentedControl *>(sender))
        tag = segmented->selectedTag().toInt();
    else if (auto *control = dynamic_cast<platform::Control *>(sender))
        tag = control->tag();
    else if (auto *item = qobject_cast<QAction *>(sender))
        tag = platform::itemTag(item);
    else
        return;
    if (m_textFinder)
        m_textFinder->performAction(tag);
}

bool KTFindBarViewController::doCommand(const QString &command)
{
    if (command != platform::SearchField::CancelCommand)
        return false;
    if (m_textFinder)
        m_textFinder->performAction(platform::TextFinder::HideFindInterface);
    // Cancel counts as handled even without a finder; other commands return false.
    return true;
}
