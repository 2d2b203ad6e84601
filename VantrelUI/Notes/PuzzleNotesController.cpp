#include <VantrelUI/Notes/PuzzleNotesController.h>

#include <VantrelUI/VantrelUIBundle.h>

#include <KTUIKit/Views/KTPlacard.h>

#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Events/KeyboardModifiers.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

ClueListHighlightStateUpdating::~ClueListHighlightStateUpdating() = default;

void ClueListHighlightStateUpdating::notesPopoverDidChange(QWidget *) { }

PuzzleNotesController::PuzzleNotesController(const QString &noteText, QObject *parent)
    : platform::WindowController(parent)
    , m_noteText(noteText)
{
    static const bool registered = [] {
        platform::LayoutRegistry::registerLayout(
            platform::LayoutRegistry::libraryForClass(PuzzleNotesController::staticMetaObject), u"NotePanel"_s, &PuzzleNotesController::buildLayout);
        return true;
    }();
    (void)registered;
    configureNotePanel();
    setPuzzleTitle(QString());
}

PuzzleNotesController::~PuzzleNotesController()
{
    removeEventMonitor();
    if (m_notePopover)
        m_notePopover->setDelegate(nullptr);
}

platform::Color PuzzleNotesController::noteBackgroundColor()
{
    return platform::Color::dynamic(platform::Color::fromSRGB(1.0, 1.0, 0.871), platform::Color::system(platform::Color::SystemColor::TextBackground));
}

QWidget *PuzzleNotesController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<PuzzleNotesController *>(owner);
    if (!controller)
        return nullptr;
    auto *popover = new platform::Popover;
    auto *placard = new KTPlacard;
    auto *content = new QWidget;
    auto *margins = new QVBoxLayout(content);
    auto *tabs = new QStackedWidget;
    margins->addWidget(tabs);
    placard->setContentView(content);

    auto *askFirst = new QWidget;
    askFirst->setObjectName(AskFirstTabIdentifier);
    auto *askLayout = new QVBoxLayout(askFirst);
    askLayout->setContentsMargins(0, 0, 0, 0);
    auto *question = new QLabel(VantrelUILocalizedString(u"This puzzle has notes from its author. They may give a hint away."_s));
    question->setWordWrap(true);
    question->setFixedWidth(NoteWidth);
    auto *button = new QPushButton(VantrelUILocalizedString(u"Show Notes"_s));
    askLayout->addWidget(question);
    askLayout->addWidget(button, 0, Qt::AlignHCenter);
    tabs->addWidget(askFirst);

    auto *notesPage = new QWidget;
    notesPage->setObjectName(NotesTabIdentifier);
    auto *container = new QWidget;
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QTextEdit;
    text->setFixedWidth(NoteWidth);
    containerLayout->addWidget(text);
    auto *pageLayout = new QVBoxLayout(notesPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(container);
    tabs->addWidget(notesPage);

    popover->setContentWidget(placard);
    controller->m_notePopover = popover;
    controller->m_noteContainerView = placard;
    controller->m_contentLayout = margins;
    controller->m_tabView = tabs;
    controller->m_noteViewContainer = container;
    controller->m_noteTextView = text;
    controller->m_showNotesButton = button;
    return popover;
}

void PuzzleNotesController::configureNotePanel()
{
    (void)window();
    // Every outlet is made by the layout above; a missing one is a programming error.
    Q_ASSERT(m_notePopover && m_noteContainerView && m_tabView && m_noteViewContainer && m_noteTextView && m_showNotesButton);
    if (!m_notePopover || !m_noteContainerView || !m_tabView || !m_noteViewContainer || !m_noteTextView || !m_showNotesButton)
        qFatal("The note panel's layout is incomplete");
    applyTextInset();
    const QColor paper = noteBackgroundColor().toQColor();
    QPalette palette = m_noteTextView->palette();
    palette.setColor(QPalette::Base, paper);
    m_noteTextView->setPalette(palette);
    m_noteContainerView->setFillColor(noteBackgroundColor());
    m_noteTextView->setReadOnly(true);
    m_noteTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_noteTextView->setCursorWidth(0); // read, not edited: no blinking caret in the text
    m_notePopover->setDelegate(this);
    setContentMargins(AttachedContentMargin);
    connect(m_showNotesButton, &QPushButton::clicked, this, [this] { switchToNoteTab(); });
    selectTab(AskFirstTabIdentifier);
}

QString PuzzleNotesController::selectedTabIdentifier() const
{
    return m_tabView && m_tabView->currentWidget() ? m_tabView->currentWidget()->objectName() : QString();
}

void PuzzleNotesController::selectTab(const QString &identifier)
{
    for (int i = 0; i < m_tabView->count(); ++i) {
        if (m_tabView->widget(i)->objectName() == identifier)
            m_tabView->setCurrentIndex(i);
    }
    // The popover is as large as the page shown.
    fitPopoverToContent();
}

int PuzzleNotesController::contentMargin() const
{
    return m_contentLayout->contentsMargins().top();
}

void PuzzleNotesController::setContentMargins(int margin)
{
    m_contentLayout->setContentsMargins(margin, margin, margin, margin);
    m_contentLayout->activate();
}

void PuzzleNotesController::setPuzzleTitle(const QString &title)
{
    m_puzzleTitle = title;
    const QString notes = VantrelUILocalizedString(u"Notes"_s);
    const QString name = title.trimmed().isEmpty() ? notes : VantrelUILocalizedString(u"%1: %2"_s).arg(notes, title.trimmed());
    m_notePopover->setAccessibleName(name);
    // The content takes the keyboard when the popover opens: a screen reader announces it by this name.
    if (QWidget *content = m_notePopover->contentWidget())
        content->setAccessibleName(name);
}

void PuzzleNotesController::showNotes(const QRect &rect, QWidget *view, platform::PopoverEdge edge)
{
    platform::checkMainThread("PuzzleNotesController::showNotes");
    if (view && view->window())
        m_relativeWindow = view->window();
    selectTab(AskFirstTabIdentifier);
    // The ask-first page shows no text until its button is pressed.
    m_noteTextView->clear();
    m_notePopover->showRelativeTo(rect, view, edge);
    // The popover opens by itself when a puzzle with notes opens: typing at once must reach the grid, not
    // stop at a page that only asks, so a plain key closes this page too and goes on to the grid.
    installKeyDownMonitor();
}

void PuzzleNotesController::switchToNoteTab()
{
    resizePopoverToFitNote();
    selectTab(NotesTabIdentifier);
    if (m_notePopover->isShown() && !m_notePopover->isDetached())
        m_noteTextView->setFocus(Qt::PopupFocusReason);
    installKeyDownMonitor();
}

void PuzzleNotesController::installKeyDownMonitor()
{
    removeEventMonitor();
    if (m_notePopover->isDetached())
        return; // a panel of its own is not closed by typing
    m_eventMonitor = platform::addLocalKeyDownMonitor([this](QKeyEvent &event) { return keyDown(event); });
}

namespace
{
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}
} // namespace

bool PuzzleNotesController::keyDown(QKeyEvent &event)
{
    // Shift makes a capital letter, which the grid enters as any letter (the first letter of a solve is often
    // typed with Shift). A modifier key pressed on its own closes nothing: the key it comes with does.
    if (isModifierKey(event.key()) || !m_notePopover || !m_notePopover->isShown())
        return true;
    // The notes' text takes copying and selecting all. Every other command belongs to the puzzle window (Quit,
    // Settings, Open…), whose menu does not hear keys while a pop-up holds the keyboard: it closes the popover
    // and goes on to the window as a letter does.
    const bool command = platform::keyboardModifiers(event.modifiers()) & ~Qt::ShiftModifier;
    if (command && m_noteTextView->hasFocus() && (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::SelectAll)))
        return true;
    // Closing gives the grid its focus back; the press then goes to it, not to the closed popover.
    QPointer<QWidget> target = m_savedFirstResponder;
    m_notePopover->performClose();
    if (!target && m_relativeWindow)
        target = m_relativeWindow->focusWidget();
    if (!target || target->window() == m_notePopover)
        return true;
    // A window that opened with its popover shown has never been active to Qt (the pop-up took the keyboard
    // first), and the window system activates it only after this press; the window's shortcuts, matched now,
    // need it active already.
    if (command && QApplication::activeWindow() != target->window())
        QApplication::setActiveWindow(target->window());
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(), event.nativeModifiers(), event.text(),
        event.isAutoRepeat(), event.count());
    QCoreApplication::sendEvent(target, &copy);
    return false;
}

void PuzzleNotesController::resizePopoverToFitNote()
{
    if (!m_noteTextView->document()->documentLayout()) {
        closePopover();
        return;
    }
    m_noteViewContainer->layout()->activate();
    m_noteTextView->setPlainText(m_noteText);
    applyTextInset();
    QTextDocument *document = m_noteTextView->document();
    document->setTextWidth(m_noteTextView->viewport()->width() > 0 ? m_noteTextView->viewport()->width() : NoteWidth - 2 * m_noteTextView->frameWidth());
    // The frame around the text, then the text's own height, which already holds its inset above and below.
    const int chrome = m_noteTextView->height() - m_noteTextView->viewport()->height();
    const int used = int(std::ceil(document->documentLayout()->documentSize().height()));
    m_noteTextView->setFixedHeight(std::max(chrome, m_noteTextView->frameWidth() * 2) + used);
    m_noteViewContainer->layout()->activate();
    fitPopoverToContent();
}

void PuzzleNotesController::fitPopoverToContent()
{
    // The page shown and the margins around it (the other pages do not count).
    const QMargins margins = m_contentLayout->contentsMargins();
    m_notePopover->setContentSize(m_tabView->currentWidget()->sizeHint().grownBy(margins));
}

void PuzzleNotesController::applyTextInset()
{
    // On the document's root frame, which setting the text makes anew.
    QTextDocument *document = m_noteTextView->document();
    QTextFrameFormat inset = document->rootFrame()->frameFormat();
    inset.setLeftMargin(TextContainerInsetWidth);
    inset.setRightMargin(TextContainerInsetWidth);
    inset.setTopMargin(TextContainerInsetHeight);
    inset.setBottomMargin(TextContainerInsetHeight);
    document->setDocumentMargin(0);
    document->rootFrame()->setFrameFormat(inset);
}

void PuzzleNotesController::closePopover()
{
    if (m_notePopover)
        m_notePopover->performClose();
}

void PuzzleNotesController::popoverWillShow(platform::Popover &popover)
{
    if (m_relativeWindow) {
        QWidget *responder = m_relativeWindow->focusWidget();
        // A field being edited in place hands its focus back to the field itself.
        if (responder && dynamic_cast<platform::TextField *>(responder->parentWidget()))
            responder = responder->parentWidget();
        m_savedFirstResponder = responder;
        if (responder)
            responder->clearFocus();
    }
    updateClueListHighlightState();
    tellWindowAboutPopover(&popover);
}

void PuzzleNotesController::popoverWillClose(platform::Popover &)
{
    restoreSavedFirstResponder();
    removeEventMonitor();
    updateClueListHighlightState();
    tellWindowAboutPopover(nullptr);
}

bool PuzzleNotesController::popoverShouldDetach(platform::Popover &)
{
    restoreSavedFirstResponder();
    setContentMargins(DetachedContentMargin);
    resizePopoverToFitNote();
    removeEventMonitor();
    updateClueListHighlightState();
    // A panel of its own goes where the user puts it.
    tellWindowAboutPopover(nullptr);
    return true;
}

void PuzzleNotesController::popoverDidClose(platform::Popover &)
{
    setContentMargins(AttachedContentMargin);
    updateClueListHighlightState();
}

void PuzzleNotesController::restoreSavedFirstResponder()
{
    if (!m_savedFirstResponder)
        return;
    QWidget *responder = m_savedFirstResponder;
    m_savedFirstResponder = nullptr;
    if (m_relativeWindow)
        m_relativeWindow->activateWindow();
    responder->setFocus(Qt::PopupFocusReason);
}

void PuzzleNotesController::removeEventMonitor()
{
    if (m_eventMonitor) {
        platform::removeEventMonitor(m_eventMonitor);
        m_eventMonitor = 0;
    }
}

void PuzzleNotesController::tellWindowAboutPopover(QWidget *attachedPopover)
{
    if (!m_relativeWindow)
        return;
    if (auto *owner = dynamic_cast<ClueListHighlightStateUpdating *>(platform::WindowController::forWindow(m_relativeWindow)))
        owner->notesPopoverDidChange(attachedPopover);
}

void PuzzleNotesController::updateClueListHighlightState()
{
    if (!m_relativeWindow)
        return;
    if (auto *owner = dynamic_cast<ClueListHighlightStateUpdating *>(platform::WindowController::forWindow(m_relativeWindow)))
        owner->updateClueListHighlightState();
}
