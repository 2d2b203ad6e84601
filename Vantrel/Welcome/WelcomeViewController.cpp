/*
 * Builds the welcome panel, a list of puzzle sources beside a calendar, and turns a chosen source
 * and day into a call of the puzzle opener. The list's selection drives the calendar: when it
 * changes, the calendar gets the new source's time zone, range and preferred date, then asks back
 * for the properties of the days it draws. Those answers come from the schedule and the archive
 * and are cached by day alone, so a new selection, archive or set of sources must empty the cache.
 * Opening a puzzle ends the surrounding dialog before the opener runs.
 */
#include "WelcomeViewController.h"

#include "PuzzleProperties.h"
#include "PuzzleSourceCellRenderer.h"
#include "WelcomeWindowController.h"

#include <Gridscape/Calendar/PuzzleCalendarDayPuzzle.h>
#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <Vantrel/App/VantrelStrings.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Sources/PuzzleOpeningContext.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

/** A box that fills its bounds with one colour inside a one-pixel border, its corners rounded. */
class FilledBox : public QWidget
{
public:
    FilledBox(QColor fill, QColor border, double radius, QWidget *parent)
        : QWidget(parent)
        , m_fill(std::move(fill))
        , m_border(std::move(border))
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(m_fill);
        // The half-pixel inset puts the one-pixel border on pixel centres. Drawn on the bare
        // bounds, half of the stroke would fall outside the widget and be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_radius;
};

/** Three short bars: the menu button's image, in the button's text colour. */
QIcon menuIcon(const QColor &color)
{
    QIcon icon;
    // The bars are laid out on a 16-unit grid and scaled by size / 16. At 32 pixels the unit is 2,
    // so the bars run from x = 6 to x = 26 at y = 9, 16 and 23 with a pen 3.2 wide.
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double unit = size / 16.0;
        painter.setPen(QPen(color, 1.6 * unit, Qt::SolidLine, Qt::RoundCap));
        for (const double y : {4.5, 8.0, 11.5})
            painter.drawLine(QPointF(3 * unit, y * unit), QPointF(13 * unit, y * unit));
        // Painting has to end before the pixmap is copied into the icon, as a pixmap should not be
        // copied while a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Gives null for an invalid item or one that holds another type, so callers need only test the
// pointer.
WelcomeViewController::SourcePointer itemSource(const platform::OutlineItem &item)
{
    return item.canConvert<WelcomeViewController::SourcePointer>() ? item.value<WelcomeViewController::SourcePointer>() : nullptr;
}

// The inverse of itemSource. A null source still makes a valid item, so isValid() tells the
// invisible root from other items but does not prove that a source is there.
platform::OutlineItem outlineItem(const WelcomeViewController::SourcePointer &source)
{
    return QVariant::fromValue(source);
}

// Tells whether the day lies outside a bound: before it when the flag is true, after it when
// false. Bounds are inclusive, so with a bound of 100, day 99 is before it, 101 is after it and
// 100 is neither. A missing bound excludes no day.
bool isDay(qint64 day, const std::optional<KTCalendarDate> &bound, bool before)
{
    return bound && (before ? day < bound->dayOfCommonEra() : day > bound->dayOfCommonEra());
}

} // namespace

// The whole view exists once the constructor returns, but without sources or an archive. Those
// arrive through the setters, so the code that runs until then has to cope with an empty list and
// a null archive.
WelcomeViewController::WelcomeViewController(QObject *parent)
    : QObject(parent)
{
    loadView();
}

WelcomeViewController::~WelcomeViewController()
{
    // The view may outlive the controller inside its window; it must not call back into it.
    if (m_outline) {
        m_outline->setOutlineDataSource(nullptr);
        m_outline->setOutlineDelegate(nullptr);
    }
    if (m_datePicker)
        m_datePicker->setDelegate(nullptr);
    // A view that was placed in a window is deleted by its Qt parent. Only one that was never
    // given a parent is still the controller's to delete.
    if (m_view && !m_view->parent())
        delete m_view;
}

// Creates the widgets first and connects them last, so no handler here runs against a half-built
// view. The outline gets its data source and delegate before it has any sources to show;
// setPuzzleSources fills it later.
void WelcomeViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(u"welcomeWindowContentView"_s);
    // Lets what is behind the window show through at the corners, which the rounded black box
    // leaves unpainted.
    view->setAttribute(Qt::WA_TranslucentBackground);
    m_view = view;
    auto *viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);

    m_blackBackgroundBox = new FilledBox(Qt::black, QColor(128, 128, 128), 10, view);
    m_blackBackgroundBox->setObjectName(u"blackBackgroundBox"_s);
    viewLayout->addWidget(m_blackBackgroundBox);
    auto *content = new QVBoxLayout(m_blackBackgroundBox);
    content->setContentsMargins(14, 14, 14, 14);
    content->setSpacing(12);

    // Heading: the program's name in a white box at the top left, the menu button at the right.
    auto *heading = new QHBoxLayout;
    m_topLeftWhiteBox = new FilledBox(Qt::white, Qt::white, 6, m_blackBackgroundBox);
    m_topLeftWhiteBox->setObjectName(u"topLeftWhiteBox"_s);
    auto *titleLayout = new QVBoxLayout(m_topLeftWhiteBox);
    titleLayout->setContentsMargins(12, 6, 12, 6);
    titleLayout->setSpacing(0);
    auto *title = new QLabel(VantrelLocalizedString(u"Vantrel"_s), m_topLeftWhiteBox);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    title->setFont(titleFont);
    QPalette blackText = title->palette();
    blackText.setColor(QPalette::WindowText, Qt::black);
    title->setPalette(blackText);
    titleLayout->addWidget(title);
    heading->addWidget(m_topLeftWhiteBox, 0, Qt::AlignTop);
    auto *prompt = new QLabel(VantrelLocalizedString(u"Choose a puzzle source and a day."_s), m_blackBackgroundBox);
    QPalette greyText = prompt->palette();
    greyText.setColor(QPalette::WindowText, QColor(200, 200, 200));
    prompt->setPalette(greyText);
    heading->addSpacing(8);
    heading->addWidget(prompt, 1, Qt::AlignBottom | Qt::AlignLeft);
    m_menuButton = new QToolButton(m_blackBackgroundBox);
    m_menuButton->setObjectName(u"menuButton"_s);
    m_menuButton->setToolTip(VantrelLocalizedString(u"Menu"_s));
    m_menuButton->setAccessibleName(VantrelLocalizedString(u"Menu"_s));
    m_menuButton->setIcon(menuIcon(QColor(230, 230, 230)));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    // QToolButton does not take ownership of a menu set this way, so the menu does not go away
    // with this view.
    m_menuButton->setMenu(ktMainMenu());
    heading->addWidget(m_menuButton, 0, Qt::AlignTop | Qt::AlignRight);
    content->addLayout(heading);

    // The source list beside the calendar.
    auto *middle = new QHBoxLayout;
    middle->setSpacing(12);
    m_outline = new KTEventDelegatingOutlineView(m_blackBackgroundBox);
    m_outline->setObjectName(u"puzzleSourcesOutlineView"_s);
    m_nameColumn = std::make_shared<platform::TableColumn>(u"name"_s);
    m_nameColumn->setDataCell(std::make_shared<PuzzleSourceCellRenderer>());
    m_nameColumn->setWidth(200);
    m_outline->addTableColumn(m_nameColumn);
    m_outline->horizontalHeader()->hide();
    m_outline->horizontalHeader()->setStretchLastSection(true);
    m_outline->setRowHeight(22);
    m_outline->setFixedWidth(220);
    m_outline->setOutlineDataSource(this);
    m_outline->setOutlineDelegate(this);
    // Under the list, while nothing can be chosen yet: how to begin, with the two ways in.
    auto *listColumn = new QVBoxLayout;
    listColumn->setSpacing(8);
    listColumn->addWidget(m_outline, 1);
    m_gettingStartedBox = new QWidget(m_blackBackgroundBox);
    m_gettingStartedBox->setObjectName(u"gettingStartedBox"_s);
    m_gettingStartedBox->setFixedWidth(220);
    auto *gettingStarted = new QVBoxLayout(m_gettingStartedBox);
    gettingStarted->setContentsMargins(0, 0, 0, 0);
    gettingStarted->setSpacing(6);
    m_gettingStartedLabel = new QLabel(VantrelLocalizedString(u"Open a puzzle file, or add a web source to download puzzles from."_s), m_gettingStartedBox);
    m_gettingStartedLabel->setObjectName(u"gettingStartedLabel"_s);
    m_gettingStartedLabel->setWordWrap(true);
    QPalette lightText = m_gettingStartedLabel->palette();
    lightText.setColor(QPalette::WindowText, QColor(200, 200, 200));
    m_gettingStartedLabel->setPalette(lightText);
    gettingStarted->addWidget(m_gettingStartedLabel);
    auto *gettingStartedButtons = new QHBoxLayout;
    gettingStartedButtons->setSpacing(6);
    m_openFileButton = new QPushButton(VantrelLocalizedString(u"Open\u2026"_s), m_gettingStartedBox);
    m_openFileButton->setObjectName(u"openFileButton"_s);
    // Push buttons in a QDialog are auto-default and would take over the Return key when focused.
    // Turning this off here and on the other secondary buttons leaves Return with the Open button.
    m_openFileButton->setAutoDefault(false);
    m_addSourceButton = new QPushButton(VantrelLocalizedString(u"Add Source\u2026"_s), m_gettingStartedBox);
    m_addSourceButton->setObjectName(u"addSourceButton"_s);
    m_addSourceButton->setAutoDefault(false);
    gettingStartedButtons->addWidget(m_openFileButton);
    gettingStartedButtons->addWidget(m_addSourceButton);
    gettingStartedButtons->addStretch(1);
    gettingStarted->addLayout(gettingStartedButtons);
    // Stays hidden until updateGettingStarted has an archive to ask; without one the hint is not
    // shown.
    m_gettingStartedBox->hide();
    listColumn->addWidget(m_gettingStartedBox);
    middle->addLayout(listColumn);

    m_datePicker = new VantrelCalendarPicker(m_blackBackgroundBox);
    m_datePicker->setObjectName(u"puzzleDatePicker"_s);
    m_datePicker->setFixedSize(320, 380);
    middle->addWidget(m_datePicker);
    content->addLayout(middle, 1);

    // The buttons.
    auto *buttons = new QHBoxLayout;
    m_morePuzzlesButton = new QPushButton(VantrelLocalizedString(u"More Puzzles…"_s), m_blackBackgroundBox);
    m_morePuzzlesButton->setObjectName(u"morePuzzlesButton"_s);
    m_morePuzzlesButton->setAutoDefault(false);
    m_morePuzzlesButton->hide();
    buttons->addWidget(m_morePuzzlesButton);
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(VantrelLocalizedString(u"Cancel"_s), m_blackBackgroundBox);
    m_cancelButton->setObjectName(u"cancelButton"_s);
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    m_openButton = new QPushButton(VantrelLocalizedString(u"Open"_s), m_blackBackgroundBox);
    m_openButton->setObjectName(u"openButton"_s);
    m_openButton->setDefault(true);
    buttons->addWidget(m_openButton);
    content->addLayout(buttons);

    connect(m_openButton, &QPushButton::clicked, this, &WelcomeViewController::stopModalAndOpenSelectedPuzzle);
    connect(m_cancelButton, &QPushButton::clicked, this, &WelcomeViewController::stopModalAndCancel);
    connect(m_morePuzzlesButton, &QPushButton::clicked, this, &WelcomeViewController::stopModalAndOpenMorePuzzles);
    // Passes the action on with the button as its sender and leaves the dialog running, unlike
    // stopModalAndOpenMorePuzzles, which ends it first. Without an action sender the click does
    // nothing.
    connect(m_openFileButton, &QPushButton::clicked, this, [this] {
        if (m_actionSender)
            m_actionSender(OpenDocumentAction, m_openFileButton);
    });
    connect(m_addSourceButton, &QPushButton::clicked, this, [this] {
        if (m_actionSender)
            m_actionSender(AddPuzzleSourceAction, m_addSourceButton);
    });
    connect(m_outline, &platform::TableView::selectionDidChange, this, &WelcomeViewController::selectedSourceDidChange);

    // The calendar: the selected day highlighted, today not; the library's changes redraw the days.
    m_datePicker->setBorderColor(platform::Color::fromQColor(Qt::transparent));
    m_datePicker->setHighlightsTodayDate(false);
    m_datePicker->setHighlightsSelectedDate(true);
    m_datePicker->setDelegate(this);
    // The observer captures a guarded pointer instead of this, so a notification delivered after
    // the controller is gone finds null and does nothing.
    QPointer<WelcomeViewController> self(this);
    m_puzzleArchiveChangeObserver = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        PuzzleArchive::archiveDidChangeNotification, nullptr, [self](const platform::Notification &) {
            if (self) {
                self->revalidateCalendar();
                self->updateGettingStarted();
            }
        });

    m_outline->setOutlineTableColumn(m_nameColumn);
    m_outline->setFocus();
    QWidget::setTabOrder(m_outline, m_datePicker);
}

void WelcomeViewController::setWindowController(WelcomeWindowController *controller)
{
    m_windowController = controller;
}

void WelcomeViewController::setShowsMorePuzzlesButton(bool shows)
{
    m_morePuzzlesButton->setVisible(shows);
}

// A null archive is allowed: days are then judged by the schedule alone. The calendar has to be
// revalidated because the cached facts came from the previous archive.
void WelcomeViewController::setPuzzleArchive(const std::shared_ptr<PuzzleArchive> &archive)
{
    m_puzzleArchive = archive;
    revalidateCalendar();
    updateGettingStarted();
}

// True only when it is certain that there is nothing to pick: no web source among the sources and
// a database that answers with no puzzles. A missing archive, a missing database or a failed query
// gives false, so the getting-started hint is not shown on a guess.
bool WelcomeViewController::offersNothingToChoose() const
{
    if (std::any_of(m_puzzleSources.cbegin(), m_puzzleSources.cend(), [](const SourcePointer &source) { return source && source->isWebPuzzleSource(); }))
        return false;
    const auto database = m_puzzleArchive ? m_puzzleArchive->puzzleDatabase() : nullptr;
    if (!database)
        return false; // nothing known about the library: the window stays as it always is
    try {
        return database->allPuzzles().isEmpty();
    } catch (const std::exception &error) {
        qWarning("The library could not be asked for its puzzles: %s", error.what());
        return false;
    }
}

void WelcomeViewController::updateGettingStarted()
{
    if (m_gettingStartedBox)
        m_gettingStartedBox->setVisible(offersNothingToChoose());
}

// The caches must be emptied before the picker is told to revalidate, or the redraw would be
// answered with the old days. Both go together, since the cached properties are computed from the
// cached facts.
void WelcomeViewController::revalidateCalendar()
{
    m_dayPropertiesCache.clear();
    m_dayFactsCache.clear();
    m_datePicker->revalidate();
}

void WelcomeViewController::setPuzzleSources(const QList<SourcePointer> &sources)
{
    m_puzzleSources = sources;
    // Facts are kept under the source's identifier, so a new source object with a known identifier
    // would otherwise be answered with what was learned through the old one.
    m_dayPropertiesCache.clear();
    m_dayFactsCache.clear();
    reloadSourceList();
    updateGettingStarted();
}

// Turns the flat source list into top-level items and the children of each shown group. With G
// listing A, B and C, H listing D and E, and only G, H, A, B and D enabled, the top level becomes
// G and D, with A and B under G; H is left out because it has one enabled member. Null sources are
// dropped here, which lets the other methods use m_rootItems without checking.
void WelcomeViewController::rebuildOutlineItems()
{
    const auto enabled = [this](const QString &identifier) {
        return std::any_of(m_puzzleSources.cbegin(), m_puzzleSources.cend(), [&](const SourcePointer &s) { return s && s->uniqueIdentifier() == identifier; });
    };
    const auto enabledMembers = [&](const SourcePointer &group) {
        QStringList members;
        for (const QString &identifier : group->childSourceIdentifiers().value_or(QStringList()))
            if (enabled(identifier))
                members.append(identifier);
        return members;
    };
    // Members are claimed in a pass of their own because a source may come before its group in the
    // list. With a single pass, such a member would already stand at the top level when its group
    // was reached.
    QSet<QString> claimed;
    for (const SourcePointer &source : std::as_const(m_puzzleSources)) {
        if (!source || !source->isGroupSource())
            continue;
        const QStringList members = enabledMembers(source);
        if (members.size() >= 2)
            for (const QString &identifier : members)
                claimed.insert(identifier);
    }

    QList<SourcePointer> rootItems;
    QHash<QString, QList<SourcePointer>> groupChildren;
    for (const SourcePointer &source : std::as_const(m_puzzleSources)) {
        if (!source || claimed.contains(source->uniqueIdentifier()))
            continue;
        if (source->isGroupSource()) {
            // A group shows with two or more enabled members; with fewer, a lone member stands at the top level.
            const QStringList members = enabledMembers(source);
            if (members.size() < 2)
                continue;
            QList<SourcePointer> children;
            // Children follow the order in which the group names them, not the order of
            // m_puzzleSources.
            for (const QString &identifier : members) {
                const auto found = std::find_if(
                    m_puzzleSources.cbegin(), m_puzzleSources.cend(), [&](const SourcePointer &s) { return s && s->uniqueIdentifier() == identifier; });
                // The search cannot fail, since enabledMembers kept only identifiers found in this
                // same list.
                children.append(*found);
            }
            rootItems.append(source);
            groupChildren.insert(source->uniqueIdentifier(), children);
        } else {
            rootItems.append(source);
        }
    }
    m_rootItems = rootItems;
    m_groupChildren = groupChildren;
}

// Rebuilds the list and brings back what the user defaults hold: first the expanded groups, then
// the selected source. If the saved source is absent or no longer in the list, no row is selected
// here.
void WelcomeViewController::reloadSourceList()
{
    rebuildOutlineItems();
    // Read before the reload, because a selection change during it would store a different source
    // through selectedSourceDidChange.
    const QVariant saved = platform::UserDefaults::standard().objectForKey(selectedSourceDefaultsKey);
    const std::optional<QString> savedIdentifier = saved.typeId() == QMetaType::QString ? std::optional(saved.toString()) : std::nullopt;
    // While this is set, itemDidExpand and itemDidCollapse do not save, so the steps of a restore
    // cannot overwrite the stored list with a half-restored state.
    m_restoringExpansion = true;
    m_outline->reloadData();
    restoreExpandedGroups();
    m_restoringExpansion = false;
    if (!savedIdentifier)
        return;
    const SourcePointer item = sourceItemWithIdentifier(*savedIdentifier);
    if (!item)
        return;
    // A member has a row only while its group is expanded, so the group is opened before the row
    // is looked up. The flag keeps this from being saved as if the user had expanded it.
    if (const SourcePointer parent = parentGroup(item)) {
        m_restoringExpansion = true;
        m_outline->expandItem(outlineItem(parent));
        m_restoringExpansion = false;
    }
    const int row = m_outline->rowForItem(outlineItem(item));
    if (row >= 0)
        selectRow(row);
}

// A missing list and an empty one differ: with nothing stored every group is expanded, while a
// stored empty list leaves all of them closed. Both list types are accepted, as a saved list may
// be read back as either.
void WelcomeViewController::restoreExpandedGroups()
{
    const QVariant stored = platform::UserDefaults::standard().objectForKey(expandedGroupsDefaultsKey);
    std::optional<QStringList> expanded;
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList)
        expanded = stored.toStringList();
    for (const SourcePointer &item : std::as_const(m_rootItems))
        if (isGroupItem(item) && (!expanded || expanded->contains(item->uniqueIdentifier())))
            m_outline->expandItem(outlineItem(item));
}

// Writes the list anew from the groups shown now, so the identifier of a group that is not in the
// outline at that moment drops out of the stored list.
void WelcomeViewController::saveExpandedGroups()
{
    QVariantList expanded;
    for (const SourcePointer &item : std::as_const(m_rootItems))
        if (isGroupItem(item) && m_outline->isItemExpanded(outlineItem(item)))
            expanded.append(item->uniqueIdentifier());
    platform::UserDefaults::standard().setValue(expandedGroupsDefaultsKey, expanded);
}

// Looks through the top level and the groups' children, whether or not the group is expanded. A
// source found under several groups is returned for the first of them; an unknown identifier gives
// null.
WelcomeViewController::SourcePointer WelcomeViewController::sourceItemWithIdentifier(const QString &identifier) const
{
    for (const SourcePointer &root : m_rootItems) {
        if (root->uniqueIdentifier() == identifier)
            return root;
        for (const SourcePointer &member : m_groupChildren.value(root->uniqueIdentifier()))
            if (member->uniqueIdentifier() == identifier)
                return member;
    }
    return nullptr;
}

void WelcomeViewController::selectRow(int row)
{
    m_outline->selectRowIndexes(platform::IndexSet {row}, false);
    m_outline->scrollRowToVisible(row);
}

// Null means that the row has no source, which callers read as nothing being selected.
WelcomeViewController::SourcePointer WelcomeViewController::sourceItem(int row) const
{
    return itemSource(m_outline->itemAtRow(row));
}

// Null for a top-level item as well as for a null one, so the result also tells whether an item is
// a member of a shown group.
WelcomeViewController::SourcePointer WelcomeViewController::parentGroup(const SourcePointer &item) const
{
    if (!item)
        return nullptr;
    for (const SourcePointer &root : m_rootItems)
        if (m_groupChildren.value(root->uniqueIdentifier()).contains(item))
            return root;
    return nullptr;
}

// Asks whether the item is shown as a group, which is narrower than isGroupSource(): a group
// source with fewer than two enabled members has no entry in m_groupChildren and does not count.
bool WelcomeViewController::isGroupItem(const SourcePointer &item) const
{
    return item && m_groupChildren.contains(item->uniqueIdentifier()) && m_rootItems.contains(item);
}

// A selected group stands for all of its shown members at once, and any other item for itself
// alone. No value means no selection, and the callers then leave the calendar and the puzzles
// alone.
std::optional<WelcomeViewController::CalendarSources> WelcomeViewController::selectedCalendarSources() const
{
    const SourcePointer selected = sourceItem(m_outline->selectedRow());
    if (!selected)
        return std::nullopt;
    if (isGroupItem(selected))
        return CalendarSources(m_groupChildren.value(selected->uniqueIdentifier()));
    return CalendarSources(selected);
}

// Outline data.

int WelcomeViewController::numberOfChildren(platform::OutlineView &, const platform::OutlineItem &item)
{
    // The outline asks for the top level with an invalid item; a valid one stands for a source in
    // the list.
    if (!item.isValid())
        return int(m_rootItems.size());
    const SourcePointer source = itemSource(item);
    return isGroupItem(source) ? int(m_groupChildren.value(source->uniqueIdentifier()).size()) : 0;
}

platform::OutlineItem WelcomeViewController::child(platform::OutlineView &, int index, const platform::OutlineItem &item)
{
    // QList::value returns a null source for an index out of range where operator[] would be
    // undefined, so a stale index yields an item without a source.
    if (!item.isValid())
        return outlineItem(m_rootItems.value(index));
    const SourcePointer source = itemSource(item);
    return source ? outlineItem(m_groupChildren.value(source->uniqueIdentifier()).value(index)) : platform::OutlineItem();
}

bool WelcomeViewController::isItemExpandable(platform::OutlineView &, const platform::OutlineItem &item)
{
    return isGroupItem(itemSource(item));
}

QVariant WelcomeViewController::objectValue(platform::OutlineView &, platform::TableColumn *, const platform::OutlineItem &item)
{
    // The cell's value is the item itself, with the source inside, rather than a text made from
    // it.
    return item;
}

std::optional<bool> WelcomeViewController::shouldSelectItem(platform::OutlineView &, const platform::OutlineItem &item)
{
    return itemSource(item) != nullptr;
}

void WelcomeViewController::itemDidExpand(platform::OutlineView &, const platform::OutlineItem &)
{
    if (!m_restoringExpansion)
        saveExpandedGroups();
}

void WelcomeViewController::itemWillCollapse(platform::OutlineView &, const platform::OutlineItem &item)
{
    // The selection never disappears into a collapsed group: it moves to the group's row.
    const SourcePointer group = itemSource(item);
    // The selection is moved before the group closes, while the member still has a row and can be
    // recognised as belonging to this group.
    const SourcePointer selected = sourceItem(m_outline->selectedRow());
    if (group && selected && parentGroup(selected) == group) {
        const int row = m_outline->rowForItem(item);
        if (row >= 0)
            selectRow(row);
    }
}

void WelcomeViewController::itemDidCollapse(platform::OutlineView &, const platform::OutlineItem &)
{
    if (!m_restoringExpansion)
        saveExpandedGroups();
}

// Outline events.

bool WelcomeViewController::receivedKeyDownEvent(platform::TableView &, const platform::KeyEvent &event)
{
    // Some key events carry no characters, and at(0) below needs at least one.
    if (event.characters.isEmpty())
        return false;
    const SourcePointer selected = sourceItem(m_outline->selectedRow());
    switch (event.characters.at(0).unicode()) {
    case platform::KeyCharacter::LeftArrow:
        // On a member, the left arrow closes its group, and itemWillCollapse then moves the
        // selection up to the group's row. On a top-level item the key is not handled here.
        if (const SourcePointer parent = parentGroup(selected)) {
            m_outline->collapseItem(outlineItem(parent));
            return true;
        }
        return false;
    case platform::KeyCharacter::RightArrow:
        // The right arrow first opens a closed group; on an open group or a plain source it moves
        // the focus to the calendar. calendarPickerShouldHandleKey sends it back on a left arrow.
        if (isGroupItem(selected) && !m_outline->isItemExpanded(outlineItem(selected)))
            m_outline->expandItem(outlineItem(selected));
        else
            m_datePicker->setFocus(Qt::TabFocusReason);
        return true;
    default:
        return false;
    }
}

QMenu *WelcomeViewController::willReturnMenu(platform::TableView &, QMenu *proposed, platform::TableColumn *, int)
{
    return proposed;
}

void WelcomeViewController::receivedOpenSelectedItemsRequest(platform::TableView &)
{
    openSelectedPuzzle();
}

void WelcomeViewController::receivedDeleteSelectedItemsRequest(platform::TableView &) { }

bool WelcomeViewController::canSelectItemAtRow(platform::TableView &, int row)
{
    return sourceItem(row) != nullptr;
}

// Selection and opening.

void WelcomeViewController::selectedSourceDidChange()
{
    // The outline already reports the new selection, so the calendar can be revalidated first; the
    // cached days belong to the previous source.
    revalidateCalendar();
    const int row = m_outline->selectedRow();
    if (row >= 0)
        m_outline->scrollRowToVisible(row);
    const SourcePointer selected = sourceItem(row);
    const std::optional<CalendarSources> sources = selectedCalendarSources();
    // Without a selected source the calendar keeps its range and date, and the saved identifier
    // stays as it was, ready for the next reload.
    if (!selected || !sources)
        return;
    // Time zone and limits come before the date, so that the new date is set against the new
    // source's range and not the old one's. Without an earliest date the range reaches back to the
    // distant past, and without a latest one it ends today.
    m_datePicker->setTimeZone(sources->publicationTimeZone());
    m_datePicker->setMinDate(sources->earliestPuzzleDate().value_or(KTCalendarDate(platform::Date::distantPast().secondsSinceReferenceDate)));
    m_datePicker->setMaxDate(sources->latestPuzzleDate().value_or(KTCalendarDate()));
    const KTCalendarDate date = sources->preferredDate(m_puzzleArchive.get());
    m_datePicker->setDate(date);
    if (const SourcePointer source = sources->source(date, m_puzzleArchive.get()))
        PuzzleOpeningContext::remember(date, *source);
    platform::UserDefaults::standard().setValue(selectedSourceDefaultsKey, selected->uniqueIdentifier());
}

// With a group selected, the source is worked out from the day and the archive. If there is no
// selection or no source for the day, nothing happens and the dialog stays open.
void WelcomeViewController::openSelectedPuzzle()
{
    const KTCalendarDate date = m_datePicker->date();
    const std::optional<CalendarSources> sources = selectedCalendarSources();
    if (!sources)
        return;
    const SourcePointer source = sources->source(date, m_puzzleArchive.get());
    if (!source)
        return;
    stopModal(false);
    openPuzzle(source, date);
}

// The source must not be null, as it is dereferenced even when no opener is set. Callers check
// this or take it from a list of publishing sources.
void WelcomeViewController::openPuzzle(const SourcePointer &source, const KTCalendarDate &date)
{
    if (m_puzzleOpener)
        m_puzzleOpener(source, date);
    PuzzleOpeningContext::remember(date, *source);
}

// Does nothing when the view is not inside a QDialog. The result code is Rejected for a cancel and
// Accepted for both other ways out.
void WelcomeViewController::stopModal(bool cancelled)
{
    if (auto *dialog = qobject_cast<QDialog *>(m_view ? m_view->window() : nullptr))
        dialog->done(cancelled ? QDialog::Rejected : QDialog::Accepted);
}

void WelcomeViewController::stopModalAndOpenSelectedPuzzle()
{
    openSelectedPuzzle();
}

void WelcomeViewController::stopModalAndCancel()
{
    // The flag is set before the dialog ends, so that code resuming after the modal run already
    // finds it.
    if (m_windowController)
        m_windowController->setWasCancelled(true);
    stopModal(true);
}

void WelcomeViewController::stopModalAndOpenMorePuzzles()
{
    stopModal(false);
    if (m_actionSender)
        m_actionSender(u"showMorePuzzlesPage:"_s, m_morePuzzlesButton);
}

// The calendar.

KTCalendarDate WelcomeViewController::dateAddingDays(const KTCalendarDate &date, int days) const
{
    return date.dateByAddingYears(0, 0, days, 0, 0, 0);
}

// Remembers the answer for each day, since the picker and the arrow-key search ask for the same
// days again and again. The key is the day number, so the time of day in the date makes no
// difference.
KTCalendarDayProperties WelcomeViewController::dayProperties(const KTCalendarDate &date) const
{
    const qint64 day = date.dayOfCommonEra();
    if (const auto kept = m_dayPropertiesCache.constFind(day); kept != m_dayPropertiesCache.cend())
        return *kept;
    const KTCalendarDayProperties properties = computeDayProperties(date);
    m_dayPropertiesCache.insert(day, properties);
    return properties;
}

// Combines the schedule with what the archive knows. Days without a selected source, without an
// earliest date, outside the range or without a source for that day get empty properties, with
// none of the userInfo keys set.
KTCalendarDayProperties WelcomeViewController::computeDayProperties(const KTCalendarDate &date) const
{
    const std::optional<CalendarSources> sources = selectedCalendarSources();
    if (!sources || sources->sources.isEmpty())
        return {};
    const std::optional<KTCalendarDate> earliest = sources->earliestPuzzleDate();
    // Sources without a schedule (the imported puzzles) still have the days the library holds, up to today.
    const std::optional<KTCalendarDate> latest = sources->latestPuzzleDate().value_or(KTCalendarDate());
    if (!earliest)
        return {};
    const qint64 day = date.dayOfCommonEra();
    if (isDay(day, earliest, true) || isDay(day, latest, false))
        return {};
    KTCalendarDayProperties properties;
    properties.selectable = sources->expectsPuzzle(date);
    PuzzleArchive *archive = m_puzzleArchive.get();
    // sourceFromFacts is given the cached lookup instead of the archive, so choosing a group's
    // source for a day draws on facts fetched for many days at a time.
    const auto facts = [this](const SourcePointer &each, const KTCalendarDate &day) { return dayFacts(each, day); };
    const SourcePointer source = archive ? sources->sourceFromFacts(date, facts) : sources->source(date, nullptr);
    if (!source)
        return {};
    std::optional<double> progress;
    PuzzleProperties known;
    if (archive) {
        const PuzzleArchive::CalendarDayFacts day = dayFacts(source, date);
        progress = day.completionProgress;
        known.unsolved = day.isUnsolved;
        // For example, a day the schedule does not expect becomes selectable with a progress of
        // 0.4, or when it is neither unsolved nor known to be missing. A day that is unsolved and
        // has no progress keeps the schedule's answer.
        known.knownMissing = day.isKnownMissingPuzzle;
        // A day whose puzzle the library holds opens from there, whether or not the schedule expects one.
        if (progress || (!known.unsolved && !known.knownMissing))
            properties.selectable = true;
    }
    properties.userInfo.insert(puzzlePropertiesKey, QVariant::fromValue(known));
    properties.userInfo.insert(QString::fromUtf16(PuzzleCalendarUserInfoKey::isKnownMissing), known.knownMissing);
    // The key is left out, not set to zero, when there is no progress, because
    // calendarPickerAttributesForProperties tests for its presence.
    if (progress)
        properties.userInfo.insert(QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress), *progress);
    const QList<SourcePointer> publishing = sources->sourcesExpectingPuzzle(date);
    // The list of single puzzles is added only when two or more sources publish that day. Its
    // order must stay that of sourcesExpectingPuzzle, because calendarPickerChoseDayPuzzleAt uses
    // the index to pick from that same list.
    if (publishing.size() >= 2) {
        QList<PuzzleCalendarDayPuzzle> puzzles;
        for (const SourcePointer &each : publishing) {
            PuzzleCalendarDayPuzzle puzzle;
            puzzle.title = each->displayName();
            if (archive) {
                const PuzzleArchive::CalendarDayFacts day = dayFacts(each, date);
                puzzle.completionProgress = day.completionProgress;
                puzzle.isKnownMissing = day.isKnownMissingPuzzle;
            }
            puzzles.append(puzzle);
        }
        properties.userInfo.insert(QString::fromUtf16(PuzzleCalendarUserInfoKey::dayPuzzles), QVariant::fromValue(puzzles));
    }
    return properties;
}

// Fetches facts in batches, so that drawing a month does not cost one archive query per day. The
// archive must be set; computeDayProperties calls this only when it is.
PuzzleArchive::CalendarDayFacts WelcomeViewController::dayFacts(const SourcePointer &source, const KTCalendarDate &date) const
{
    // This reference points into the outer hash and would dangle if an entry for another source
    // were added while it is in use.
    QHash<qint64, PuzzleArchive::CalendarDayFacts> &known = m_dayFactsCache[source->uniqueIdentifier()];
    const qint64 day = date.dayOfCommonEra();
    if (const auto kept = known.constFind(day); kept != known.cend())
        return *kept;
    // The calendar shows six weeks and asks from their first day on; the week before comes along for the arrow
    // keys. Days outside the source's range are left to be asked for (and read) on their own.
    const std::optional<KTCalendarDate> earliest = source->earliestPuzzleDate();
    const std::optional<KTCalendarDate> latest = source->latestPuzzleDate();
    QList<KTCalendarDate> days {date};
    // Asked for day 1000 with nothing cached, this requests 993 to 1041, 49 days in all. If the
    // source starts at day 998, it requests 998 to 1041. The asked day heads the list and is
    // requested even outside the range.
    for (int offset = -7; offset < 42; ++offset) {
        if (offset == 0)
            continue;
        const KTCalendarDate each = dateAddingDays(date, offset);
        const qint64 number = each.dayOfCommonEra();
        if (!known.contains(number) && !isDay(number, earliest, true) && !isDay(number, latest, false))
            days.append(each);
    }
    const QList<PuzzleArchive::CalendarDayFacts> answers = m_puzzleArchive->calendarFacts(source, days);
    // Answers are matched to days by position, and the shorter list sets the end. If the asked day
    // got no answer, the return below yields default facts and caches nothing, so the next call
    // asks again.
    for (qsizetype i = 0; i < answers.size() && i < days.size(); ++i)
        known.insert(days.at(i).dayOfCommonEra(), answers.at(i));
    return known.value(day);
}

KTCalendarDayProperties WelcomeViewController::calendarPickerPropertiesFor(KTCalendarPicker *, const KTCalendarDate &date)
{
    return dayProperties(date);
}

KTCalendarTextAttributes WelcomeViewController::calendarPickerAttributesForProperties(
    KTCalendarPicker *, const KTCalendarDayProperties &properties, const KTCalendarTextAttributes &attributes)
{
    std::optional<QFont::Weight> weight;
    const QVariant facts = properties.userInfo.value(puzzlePropertiesKey);
    if (!properties.selectable || (facts.canConvert<PuzzleProperties>() && facts.value<PuzzleProperties>().knownMissing))
        weight = QFont::Thin;
    if (properties.userInfo.contains(QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress))) {
        if (!weight)
            return attributes;
    } else {
        weight = QFont::Black;
    }
    KTCalendarTextAttributes result = attributes;
    result.font.setWeight(*weight);
    return result;
}

void WelcomeViewController::calendarPickerSelectionChangedTo(KTCalendarPicker *, const KTCalendarDate &date)
{
    const std::optional<CalendarSources> sources = selectedCalendarSources();
    if (!sources)
        return;
    // Records which source the newly selected day belongs to. A day without a source leaves the
    // remembered context unchanged.
    if (const SourcePointer source = sources->source(date, m_puzzleArchive.get()))
        PuzzleOpeningContext::remember(date, *source);
}

void WelcomeViewController::calendarPickerReceivedDoubleClick(KTCalendarPicker *)
{
    openSelectedPuzzle();
}

// Lets an arrow move the selection only if the same week row has a selectable day in that
// direction, and says no otherwise. Keys other than the left and right arrows are left to the
// picker.
bool WelcomeViewController::calendarPickerShouldHandleKey(KTCalendarPicker *picker, char16_t key)
{
    const KTCalendarDate date = picker->date();
    const int firstWeekday = picker->calendar().firstWeekday();
    // Column of the day in its week row, from 0 to 6; it is 0 when dayOfWeek is one less than
    // firstWeekday. C++ keeps the sign in a remainder, hence the added 7: a dayOfWeek of 0 with a
    // firstWeekday of 2 gives -1, which becomes 6.
    const int column = int(((date.dayOfWeek() - firstWeekday + 1) % 7 + 7) % 7);
    switch (key) {
    case platform::KeyCharacter::LeftArrow:
        if (column > 0) {
            // From column 3 this looks at the three days before. If none is selectable, the focus
            // goes to the list just as it does from column 0.
            for (int back = 1; back <= column; ++back)
                if (dayProperties(dateAddingDays(date, -back)).selectable)
                    return true;
        }
        // At the row's start the arrow goes back to the source list.
        m_outline->setFocus(Qt::BacktabFocusReason);
        return false;
    case platform::KeyCharacter::RightArrow:
        if (column == 6)
            return false;
        // From column 4 only columns 5 and 6 are looked at, so the arrow does not run on into the
        // next week.
        for (int ahead = 1; ahead <= 6 - column; ++ahead)
            if (dayProperties(dateAddingDays(date, ahead)).selectable)
                return true;
        return false;
    default:
        return true;
    }
}

// Opens one particular puzzle of a day on which several sources publish. The source comes from the
// index and the day from the picker's call, so neither the preferred source nor the picker's
// current date plays a part.
void WelcomeViewController::calendarPickerChoseDayPuzzleAt(VantrelCalendarPicker *, int index, const KTCalendarDate &day)
{
    const std::optional<CalendarSources> sources = selectedCalendarSources();
    if (!sources)
        return;
    // The list is worked out anew instead of being taken from the drawn day, so the index is
    // checked against its present length before the dialog is closed.
    const QList<SourcePointer> publishing = sources->sourcesExpectingPuzzle(day);
    if (index < 0 || index >= publishing.size())
        return;
    stopModal(false);
    openPuzzle(publishing.at(index), day);
}
