#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Events/EventMonitor.h>
#include <Platform/UI/Windows/Popover.h>
#include <Platform/UI/Windows/WindowController.h>

#include <QPointer>
#include <QString>

class KTPlacard;
class QLayout;
class QPushButton;
class QStackedWidget;
class QTextEdit;

/** What the notes popover asks of the puzzle window's controller when it opens, detaches and closes. */
class VANTRELUI_EXPORT ClueListHighlightStateUpdating
{
public:
    virtual ~ClueListHighlightStateUpdating();
    /** The clue lists' highlight follows whether the window (rather than the popover) has the keyboard. */
    virtual void updateClueListHighlightState() = 0;
    /**
     * The popover now hangs attached over the window (\a attachedPopover, about to show), or no longer does
     * (nullptr: it closes or becomes a panel of its own). What it covers is the window's to keep clear.
     */
    virtual void notesPopoverDidChange(QWidget *attachedPopover);
};

/**
 * A puzzle's notes from its author in a popover hanging from the top of the puzzle window. It opens on a page
 * that asks first (notes can give a hint away); its button shows the text. While attached it has the keyboard:
 * on either page a key press without modifiers closes it and still reaches the grid, so the user can simply
 * go on typing. Dragged off it becomes a panel with wider margins that typing no longer closes. The document
 * keeps one controller and shows it again with the same text. Main thread only.
 */
class VANTRELUI_EXPORT PuzzleNotesController : public platform::WindowController, public platform::PopoverDelegate
{
    Q_OBJECT
public:
    /** The pages' identifiers. */
    static inline const QString AskFirstTabIdentifier = QStringLiteral("AskFirst");
    static inline const QString NotesTabIdentifier = QStringLiteral("Notes");
    /** The text's inset from the scroll view's edges. */
    static constexpr int TextContainerInsetWidth = 8;
    static constexpr int TextContainerInsetHeight = 12;
    /** The content's margins inside the popover, attached and detached. */
    static constexpr int AttachedContentMargin = 10;
    static constexpr int DetachedContentMargin = 20;
    /** The width of the note's text area. */
    static constexpr int NoteWidth = 320;

    explicit PuzzleNotesController(const QString &noteText, QObject *parent = nullptr);
    ~PuzzleNotesController() override;

    QString windowNibName() const override { return QStringLiteral("NotePanel"); }

    const QString &noteText() const { return m_noteText; }
    /** The puzzle's title, part of the popover's name for screen readers ("Notes: <title>"). */
    const QString &puzzleTitle() const { return m_puzzleTitle; }
    void setPuzzleTitle(const QString &title);
    /** The puzzle window the popover was last shown from. */
    QWidget *relativeWindow() const { return m_relativeWindow; }
    /** Pale yellow paper in the light appearance, the text background in the dark one. */
    static platform::Color noteBackgroundColor();

    /**
     * Opens the popover on the ask-first page at \a rect of \a view on \a edge (the document passes a 1 × 1
     * rectangle at the middle of the top of the window's content, and the edge below it).
     */
    void showNotes(const QRect &rect, QWidget *view, platform::PopoverEdge edge);
    /** The ask-first page's button (the document also calls it to open straight on the text). */
    void switchToNoteTab();
    /** Sizes the text area to the whole note and the popover to its content. */
    void resizePopoverToFitNote();
    /** Closes the popover (attached or detached). */
    void closePopover();

    /** @name Outlets (made by the "NotePanel" layout)
     * @{ */
    platform::Popover *notePopover() const { return m_notePopover; }
    KTPlacard *noteContainerView() const { return m_noteContainerView; }
    QStackedWidget *tabView() const { return m_tabView; }
    QWidget *noteViewContainer() const { return m_noteViewContainer; }
    /** The text scrolls in its own view, so the scroll view and the text view are one widget. */
    QTextEdit *noteScrollView() const { return m_noteTextView; }
    QTextEdit *noteTextView() const { return m_noteTextView; }
    QPushButton *showNotesButton() const { return m_showNotesButton; }
    /** @} */

    /** The identifier of the page shown. */
    QString selectedTabIdentifier() const;
    /** The content's margins inside the popover (all four are the same). */
    int contentMargin() const;
    bool hasEventMonitor() const { return m_eventMonitor != 0; }
    QWidget *savedFirstResponder() const { return m_savedFirstResponder; }

    /** @name Popover delegate
     * @{ */
    void popoverWillShow(platform::Popover &popover) override;
    void popoverWillClose(platform::Popover &popover) override;
    bool popoverShouldDetach(platform::Popover &popover) override;
    void popoverDidClose(platform::Popover &popover) override;
    /** @} */

private:
    static QWidget *buildLayout(QObject *owner);
    void configureNotePanel();
    void applyTextInset();
    void fitPopoverToContent();
    void selectTab(const QString &identifier);
    void setContentMargins(int margin);
    void restoreSavedFirstResponder();
    void installKeyDownMonitor();
    void removeEventMonitor();
    void updateClueListHighlightState();
    void tellWindowAboutPopover(QWidget *attachedPopover);
    bool keyDown(QKeyEvent &event);

    QString m_noteText;
    QString m_puzzleTitle;
    QPointer<QWidget> m_relativeWindow;
    QPointer<platform::Popover> m_notePopover;
    KTPlacard *m_noteContainerView = nullptr;
    QLayout *m_contentLayout = nullptr;
    QStackedWidget *m_tabView = nullptr;
    QWidget *m_noteViewContainer = nullptr;
    QTextEdit *m_noteTextView = nullptr;
    QPushButton *m_showNotesButton = nullptr;
    QPointer<QWidget> m_savedFirstResponder;
    platform::EventMonitorToken m_eventMonitor = 0;
};
