#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <Gridscape/Calendar/VantrelCalendarPickerDelegate.h>
#include <KTUIKit/Tables/KTEventDelegatingTableView.h>
#include <VantrelFoundation/Sources/PuzzleCalendarSources.h>
#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Tables/OutlineView.h>

#include <QHash>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class PuzzleArchive;
class WelcomeWindowController;

Q_DECLARE_METATYPE(std::shared_ptr<PuzzleSourceUI>)

/**
 * The content of the welcome window: the outline of the enabled puzzle sources (group sources as expandable
 * rows over their members), the month calendar of the selected row's puzzles, and the open, cancel and
 * more-puzzles buttons, with a menu button that carries the main menu (the window has no menu bar).
 *
 * The outline's items are the source objects themselves; a group is shown only with two or more enabled
 * members, and a source named by two shown groups stands under both. Which groups are expanded and which row
 * was selected are remembered in the user defaults ("WelcomeWindowExpandedGroups", "SelectedPuzzleSource").
 * For each day the calendar is told whether it can be chosen and what to draw (completion, known-missing
 * mark, the day's puzzles when several sources publish that day), from the selection's calendar sources and
 * the puzzle library. Choosing a day ends the modal session and asks the application to open that puzzle.
 * Main thread only.
 */
class VANTRELAPP_EXPORT WelcomeViewController : public QObject,
                                                public platform::OutlineViewDataSource,
                                                public platform::OutlineViewDelegate,
                                                public KTEventDelegatingTableViewDelegate,
                                                public VantrelCalendarPickerDelegate
{
    Q_OBJECT
public:
    using SourcePointer = std::shared_ptr<PuzzleSourceUI>;
    using CalendarSources = PuzzleCalendarSources<PuzzleSourceUI>;
    /** Asks the application to open a source's puzzle of a day (it opens the library's file or downloads it). */
    using PuzzleOpener = std::function<void(const SourcePointer &source, const KTCalendarDate &date)>;
    /** Sends a menu action to the application delegate (the more-puzzles page). */
    using ActionSender = std::function<void(const QString &action, QObject *sender)>;

    /** The user default of the root groups expanded when the user last expanded or collapsed one. */
    static inline const QString expandedGroupsDefaultsKey = QStringLiteral("WelcomeWindowExpandedGroups");
    /** The user default of the last selected row's source identifier. */
    static inline const QString selectedSourceDefaultsKey = QStringLiteral("SelectedPuzzleSource");
    /** The day user-info key of the welcome window's own PuzzleProperties. */
    static inline const QString puzzlePropertiesKey = QStringLiteral("puzzleProperties");

    explicit WelcomeViewController(QObject *parent = nullptr);
    ~WelcomeViewController() override;

    /** The content view, made (with the outline and calendar) by the constructor; owned by its window once shown there. */
    QWidget *view() const { return m_view; }

    const QList<SourcePointer> &rootItems() const { return m_rootItems; }
    const QHash<QString, QList<SourcePointer>> &groupChildren() const { return m_groupChildren; }
    const QList<SourcePointer> &puzzleSources() const { return m_puzzleSources; }
    /** Stores the sources and reloads the outline. */
    void setPuzzleSources(const QList<SourcePointer> &sources);
    const std::shared_ptr<PuzzleArchive> &puzzleArchive() const { return m_puzzleArchive; }
    void setPuzzleArchive(const std::shared_ptr<PuzzleArchive> &archive);
    /** The window controller whose wasCancelled the cancel button sets (held weakly). */
    void setWindowController(WelcomeWindowController *controller);
    void setPuzzleOpener(PuzzleOpener opener) { m_puzzleOpener = std::move(opener); }
    void setActionSender(ActionSender sender) { m_actionSender = std::move(sender); }
    /** Shows the more-puzzles button (only when the application has a more-puzzles page). */
    void setShowsMorePuzzlesButton(bool shows);

    /** The action of the Open… button shown while nothing can be chosen: the open panel. */
    static inline const QString OpenDocumentAction = QStringLiteral("openDocument:");
    /** The action of the Add Source… button shown then: the settings' sources tab with its Add sheet. */
    static inline const QString AddPuzzleSourceAction = QStringLiteral("addPuzzleSource:");
    /**
     * No enabled source is on the web and the library holds no puzzle (a new user's first window): the list
     * offers nothing to choose, so a line under it says how to begin, with Open… and Add Source….
     */
    bool offersNothingToChoose() const;

    /** Rebuilds the tree, reloads the outline, expands the remembered groups and selects the remembered row. */
    void reloadSourceList();

    /** @name Outlets */
    ///@{
    KTEventDelegatingOutlineView *puzzleSourcesOutlineView() const { return m_outline; }
    VantrelCalendarPicker *puzzleDatePicker() const { return m_datePicker; }
    QPushButton *openButton() const { return m_openButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *morePuzzlesButton() const { return m_morePuzzlesButton; }
    /** The button that opens the main menu. */
    QToolButton *menuButton() const { return m_menuButton; }
    /** Under the list while it offers nothing to choose: the line saying how to begin and its two buttons. */
    QWidget *gettingStartedBox() const { return m_gettingStartedBox; }
    QLabel *gettingStartedLabel() const { return m_gettingStartedLabel; }
    QPushButton *openFileButton() const { return m_openFileButton; }
    QPushButton *addSourceButton() const { return m_addSourceButton; }
    ///@}

    /** @name Operations on the outline */
    ///@{
    /** The source shown at the row, or null. */
    SourcePointer sourceItem(int row) const;
    /** The first shown group whose members hold that very object, or null. */
    SourcePointer parentGroup(const SourcePointer &item) const;
    bool isGroupItem(const SourcePointer &item) const;
    /** The calendar sources of the selected row: a group's members, or the one source; none without a selection. */
    std::optional<CalendarSources> selectedCalendarSources() const;
    /** Points the calendar at the selected row's sources and remembers the row. */
    void selectedSourceDidChange();
    /** Opens the selected row's puzzle of the calendar's date (the open button, a double click). */
    void openSelectedPuzzle();
    ///@}

    /** @name Button actions */
    ///@{
    void stopModalAndOpenSelectedPuzzle();
    void stopModalAndCancel();
    void stopModalAndOpenMorePuzzles();
    ///@}

    /** @name Outline data source and delegate */
    ///@{
    int numberOfChildren(platform::OutlineView &outline, const platform::OutlineItem &item) override;
    platform::OutlineItem child(platform::OutlineView &outline, int index, const platform::OutlineItem &item) override;
    bool isItemExpandable(platform::OutlineView &outline, const platform::OutlineItem &item) override;
    QVariant objectValue(platform::OutlineView &outline, platform::TableColumn *column, const platform::OutlineItem &item) override;
    std::optional<bool> shouldSelectItem(platform::OutlineView &outline, const platform::OutlineItem &item) override;
    void itemDidExpand(platform::OutlineView &outline, const platform::OutlineItem &item) override;
    void itemWillCollapse(platform::OutlineView &outline, const platform::OutlineItem &item) override;
    void itemDidCollapse(platform::OutlineView &outline, const platform::OutlineItem &item) override;
    ///@}

    /** @name Outline events */
    ///@{
    bool receivedKeyDownEvent(platform::TableView &table, const platform::KeyEvent &event) override;
    QMenu *willReturnMenu(platform::TableView &table, QMenu *proposed, platform::TableColumn *column, int row) override;
    void receivedOpenSelectedItemsRequest(platform::TableView &table) override;
    void receivedDeleteSelectedItemsRequest(platform::TableView &table) override;
    bool canSelectItemAtRow(platform::TableView &table, int row) override;
    ///@}

    /** @name Calendar delegate */
    ///@{
    KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *picker, const KTCalendarDate &date) override;
    KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *picker, const KTCalendarDayProperties &properties, const KTCalendarTextAttributes &attributes) override;
    void calendarPickerSelectionChangedTo(KTCalendarPicker *picker, const KTCalendarDate &date) override;
    void calendarPickerReceivedDoubleClick(KTCalendarPicker *picker) override;
    bool calendarPickerShouldHandleKey(KTCalendarPicker *picker, char16_t key) override;
    void calendarPickerChoseDayPuzzleAt(VantrelCalendarPicker *picker, int index, const KTCalendarDate &day) override;
    ///@}

    /**
     * The day facts the calendar is given, for the selection's calendar sources. Kept until the selection,
     * the sources, the library or its content change: the calendar asks for every day of the month at each
     * change of its date and bounds.
     */
    KTCalendarDayProperties dayProperties(const KTCalendarDate &date) const;
    /** Forgets the kept day facts and has the calendar ask again. */
    void revalidateCalendar();

private:
    void loadView();
    /** Shows the getting-started line exactly while the list offers nothing to choose. */
    void updateGettingStarted();
    void rebuildOutlineItems();
    void restoreExpandedGroups();
    void saveExpandedGroups();
    SourcePointer sourceItemWithIdentifier(const QString &identifier) const;
    void selectRow(int row);
    /** Ends the modal session of the view's window. */
    void stopModal(bool cancelled);
    void openPuzzle(const SourcePointer &source, const KTCalendarDate &date);
    KTCalendarDate dateAddingDays(const KTCalendarDate &date, int days) const;
    KTCalendarDayProperties computeDayProperties(const KTCalendarDate &date) const;
    /**
     * The library's facts of one source's day. The calendar asks for its days one by one, each answer a handful
     * of database queries: a day not yet known is read together with the other days the calendar shows.
     */
    PuzzleArchive::CalendarDayFacts dayFacts(const SourcePointer &source, const KTCalendarDate &date) const;

    QList<SourcePointer> m_rootItems;
    QHash<QString, QList<SourcePointer>> m_groupChildren;
    QList<SourcePointer> m_puzzleSources;
    std::shared_ptr<PuzzleArchive> m_puzzleArchive;
    platform::ObserverToken m_puzzleArchiveChangeObserver;

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_blackBackgroundBox;
    QPointer<QWidget> m_topLeftWhiteBox;
    QPointer<KTEventDelegatingOutlineView> m_outline;
    platform::TableColumnPtr m_nameColumn;
    QPointer<VantrelCalendarPicker> m_datePicker;
    QPointer<QPushButton> m_morePuzzlesButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_openButton;
    QPointer<QToolButton> m_menuButton;
    QPointer<QWidget> m_gettingStartedBox;
    QPointer<QLabel> m_gettingStartedLabel;
    QPointer<QPushButton> m_openFileButton;
    QPointer<QPushButton> m_addSourceButton;

    QPointer<WelcomeWindowController> m_windowController;
    PuzzleOpener m_puzzleOpener;
    ActionSender m_actionSender;
    bool m_restoringExpansion = false;
    mutable QHash<qint64, KTCalendarDayProperties> m_dayPropertiesCache;
    /** By source identifier and day; forgotten with the day properties. */
    mutable QHash<QString, QHash<qint64, PuzzleArchive::CalendarDayFacts>> m_dayFactsCache;
};
