/*
 * Opens a source's puzzle from the library or by download. Requests meet in openPuzzleForSource(),
 * which checks in turn for a suspended source, a source off the web, a puzzle on file and a
 * running download before it starts one. m_sourceBeingDownloaded marks the running download: it is
 * set before the aggregator is called and cleared by cancelDownload() or endDownload(), and
 * whichever comes second does nothing. Puzzles found and puzzles downloaded both end in
 * openFiledPuzzle(). The panel's Cancel button arrives through performAction(), its close button
 * through DownloadPanel::reject().
 */
#include "PuzzleOpeningActions.h"

#include "SourcesMenu.h"

#include <Vantrel/App/VantrelStrings.h>
#include <Vantrel/Welcome/WelcomePuzzleServices.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Sources/PuzzleSourceCredentialReset.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Web/KTNewsWindowController.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{

Q_LOGGING_CATEGORY(lcPuzzleOpening, "vantrel.app.sources")

/** The download panel: closing it (its close button, Escape) cancels the download it shows. */
class DownloadPanel : public QDialog
{
public:
    // CustomizeWindowHint switches off the default decorations, so the title and the close button
    // have to be asked for by name. The dialog has no parent widget, which leaves its deletion to
    // PuzzleOpeningActions.
    explicit DownloadPanel(PuzzleOpeningActions *actions)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
        , m_actions(actions)
    {
    }
    void reject() override
    {
        // With no download running this call does nothing, and the panel simply closes.
        if (m_actions)
            m_actions->cancelDownload();
        QDialog::reject();
    }
    /** The source's name: a borderless field shown as a label, in the window's text colour. */
    void setSourceField(QLineEdit *field)
    {
        m_sourceField = field;
        styleSourceField();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QDialog::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            styleSourceField();
    }

private:
    // A style sheet keeps the colours of the palette it was applied under: the text colour is given with it and
    // given again at each palette change (the name stayed black on the dark panel after a switch of appearance).
    void styleSourceField()
    {
        // name() gives the colour as #rrggbb, so white window text becomes "color: #ffffff".
        if (m_sourceField)
            m_sourceField->setStyleSheet(u"QLineEdit { background: transparent; color: %1; }"_s.arg(palette().color(QPalette::WindowText).name()));
    }

    QPointer<PuzzleOpeningActions> m_actions;
    QPointer<QLineEdit> m_sourceField;
};

/** Deletes the web window's controller once its window has closed. */
class CloseWatcher : public QObject
{
public:
    // The watcher is a child of the window it watches and is deleted with it.
    CloseWatcher(KTWebWindowController *controller, QWidget *window)
        : QObject(window)
        , m_controller(controller)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The window is still handling its close event here, so the controller's deletion waits
        // for the event loop. The pointer is null when the controller went first.
        if (event->type() == QEvent::Close && m_controller)
            m_controller->deleteLater();
        // False passes the event on, and the window closes as usual.
        return false;
    }

private:
    QPointer<KTWebWindowController> m_controller;
};

} // namespace

PuzzleOpeningActions::PuzzleOpeningActions(std::shared_ptr<PuzzleAggregator> aggregator, QObject *parent)
    : QObject(parent)
    , m_aggregator(std::move(aggregator))
{
    // The panel comes first because its field and progress bar are handed to the aggregator below.
    // Without an aggregator the panel still exists, but the opening methods return early.
    buildDownloadPanel();
    if (m_aggregator) {
        m_aggregator->setProgressDelegate(this);
        m_aggregator->setDownloadPanel(m_downloadPanel);
        m_aggregator->setSourceField(m_sourceField);
        m_aggregator->setProgressIndicator(m_progressIndicator);
    }
}

PuzzleOpeningActions::~PuzzleOpeningActions()
{
    // The aggregator is shared and can outlive this object, so it must not keep a pointer to it. A
    // delegate that someone else has set meanwhile stays in place.
    if (m_aggregator && m_aggregator->progressDelegate() == this)
        m_aggregator->setProgressDelegate(nullptr);
    // No parent widget deletes the panel. The field and the progress bar are its children and go
    // with it. Both pointers are guarded, so an object that is already gone reads as null and
    // deleting it does nothing.
    delete m_downloadPanel;
    delete m_suspensionWindowController;
}

void PuzzleOpeningActions::buildDownloadPanel()
{
    auto *panel = new DownloadPanel(this);
    // Keeps the panel out of Qt's count of windows whose closing ends the application.
    panel->setAttribute(Qt::WA_QuitOnClose, false);
    panel->setWindowTitle(VantrelLocalizedString(u"Downloading Puzzle"_s));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);
    auto *headline = new QLabel(VantrelLocalizedString(u"Downloading a puzzle from:"_s), panel);
    layout->addWidget(headline);
    auto *field = new QLineEdit(panel);
    field->setReadOnly(true);
    field->setFrame(false);
    // The field is there to be read, so it takes no focus and shows no cursor.
    field->setFocusPolicy(Qt::NoFocus);
    QFont bold = field->font();
    bold.setBold(true);
    field->setFont(bold);
    // Shown as a label: the window's colour behind it.
    panel->setSourceField(field);
    layout->addWidget(field);
    auto *bar = new QProgressBar(panel);
    bar->setTextVisible(false);
    // An empty range makes the bar a busy indicator, since the length of the download is not known
    // yet.
    bar->setRange(0, 0);
    bar->setMinimumWidth(300);
    layout->addWidget(bar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new platform::Button(VantrelLocalizedString(u"Cancel"_s), panel);
    cancel->setAction(CancelDownloadAction);
    cancel->setTarget(this);
    // A push button in a QDialog is an auto-default button, which Return could press; that would
    // cancel the download by accident.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    m_downloadPanel = panel;
    m_sourceField = field;
    m_progressIndicator = bar;
}

void PuzzleOpeningActions::openNextPuzzle(QObject *sender)
{
    const auto source = SourcesMenu::representedSource(sender);
    if (!source || !m_aggregator)
        return;
    // The newest puzzle the library already holds opens from there: a download would fetch the same puzzle.
    if (const std::optional<KTCalendarDate> newest = source->latestPuzzleDate()) {
        // Stays empty when the library lacks the puzzle or the lookup throws. Either way the
        // request goes on without a date, as a download of the newest puzzle.
        std::optional<QUrl> url;
        try {
            url = m_aggregator->puzzleArchive()->puzzleURL(*source, *newest);
        } catch (const std::exception &error) {
            qCWarning(lcPuzzleOpening, "Looking up the puzzle of %ls failed: %s", qUtf16Printable(source->displayName()), error.what());
        }
        if (url) {
            // Goes through the common path, which looks the file up again, so that a suspended
            // source shows its explanation even when its puzzle is on file.
            openPuzzleForSource(source, newest);
            return;
        }
    }
    openNextPuzzleForSource(source);
}

void PuzzleOpeningActions::openNextPuzzleForSource(const std::shared_ptr<PuzzleSourceUI> &source)
{
    continueReopeningUnsolvedPuzzle(source);
}

void PuzzleOpeningActions::continueReopeningUnsolvedPuzzle(const std::shared_ptr<PuzzleSourceUI> &source)
{
    // Without a date, a web source skips the library lookup and goes straight to the download.
    openPuzzleForSource(source, std::nullopt);
}

void PuzzleOpeningActions::openPuzzleForSource(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date)
{
    if (!source || !m_aggregator)
        return;
    // Tested before the library, so a suspended source does not open its filed puzzles either.
    if (source->isPuzzleSuspended()) {
        showSuspensionExplanation(*source);
        return;
    }
    // A source that is not on the web (the imported puzzles) has nothing to download: only the library holds it.
    if (!source->isWebPuzzleSource()) {
        openFromLibraryOnly(source, date);
        return;
    }

    if (date) {
        std::optional<QUrl> url;
        // A library that cannot answer counts as one without the puzzle: the day is downloaded instead.
        try {
            url = m_aggregator->puzzleArchive()->puzzleURL(*source, *date);
        } catch (const std::exception &error) {
            qCWarning(lcPuzzleOpening, "Looking up the puzzle of %ls failed: %s", qUtf16Printable(source->displayName()), error.what());
        }
        if (url) {
            openFiledPuzzle(*url);
            return;
        }
    }

    // Placed after the library lookup: while one source downloads, a puzzle already on file can
    // still be opened, and just a second download is refused.
    if (m_sourceBeingDownloaded) {
        qCWarning(lcPuzzleOpening).noquote() << OneDownloadAtATimeMessage;
        return;
    }
    // Set before downloadPuzzle(), because endDownload() ignores a report that arrives while no
    // source is recorded here.
    m_sourceBeingDownloaded = source;
    m_sourceField->setText(source->displayName());
    // The aggregator holds this bar too, so the busy state is restored for each download, whatever
    // range the last one left.
    m_progressIndicator->setRange(0, 0);
    // The order matters: placeDownloadPanel() computes from the panel's size, and it reads the
    // active window, which could be the panel itself once that has been made key.
    m_downloadPanel->adjustSize();
    placeDownloadPanel();
    platform::makeKeyAndOrderFront(m_downloadPanel);
    m_aggregator->downloadPuzzle(source, date);
}

void PuzzleOpeningActions::placeDownloadPanel()
{
    // Over the window the request came from (the welcome window or a puzzle window), where the user looks.
    QWidget *origin = QApplication::activeWindow();
    // With no usable window to centre on, for instance when the panel itself is the active one,
    // the screen's centre serves.
    if (!origin || origin == m_downloadPanel || !origin->isVisible()) {
        platform::centerWindow(m_downloadPanel);
        return;
    }
    QRect frame = m_downloadPanel->frameGeometry();
    frame.moveCenter(origin->frameGeometry().center());
    if (const QScreen *screen = origin->screen()) {
        const QRect available = screen->availableGeometry();
        // Keeps the panel within the screen's free area. With that area from 0 to 1919 and a panel
        // 340 wide, a centred left edge of 1700 is pulled back to 1579. A panel 2000 wide would
        // give an upper limit of -81; std::max raises it to 0, since std::clamp requires the lower
        // limit not to exceed the upper.
        frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
    }
    // For a window, move() places the frame's corner, which matches the frame geometry used above.
    m_downloadPanel->move(frame.topLeft());
}

void PuzzleOpeningActions::openFromLibraryOnly(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date)
{
    // A lookup that throws leaves this empty and is answered like a missing puzzle, with the alert
    // below.
    std::optional<QUrl> url;
    try {
        url = WelcomePuzzleServices::libraryPuzzleURL(*m_aggregator->puzzleArchive(), source, date);
    } catch (const std::exception &error) {
        qCWarning(lcPuzzleOpening, "Looking up the puzzle of %ls failed: %s", qUtf16Printable(source->displayName()), error.what());
    }
    if (url) {
        openFiledPuzzle(*url);
        return;
    }
    const QString title = date ? VantrelLocalizedString(u"No Puzzle for This Day"_s) : VantrelLocalizedString(u"No Puzzles Yet"_s);
    const QString message = (date ? VantrelLocalizedString(u"\u201c%1\u201d holds the puzzles you open from files, and it has none for this day."_s)
                                  : VantrelLocalizedString(u"\u201c%1\u201d holds the puzzles you open from files, and it has none yet."_s))
                                .arg(source->displayName())
        + u' ' + VantrelLocalizedString(u"To add one, choose File \u25b8 Open\u2026 and pick a puzzle file."_s);
    // Application-modal, so it comes above the window the request came from.
    ktRunSimpleInformationalPanel(title, message);
}

void PuzzleOpeningActions::openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier)
{
    if (!m_aggregator)
        return;
    const auto source = m_aggregator->puzzleSource(identifier);
    if (!source)
        return;
    // Stays empty when nothing unfinished is found or the lookup throws; the newest puzzle is then
    // downloaded.
    std::optional<KTCalendarDate> date;
    try {
        date = m_aggregator->puzzleArchive()->nextIncompleteDate(source, std::nullopt, std::nullopt);
    } catch (const std::exception &error) {
        qCWarning(lcPuzzleOpening, "Looking for the next puzzle of %ls failed: %s", qUtf16Printable(source->displayName()), error.what());
    }
    if (date)
        openPuzzleForSource(source, date);
    else
        openNextPuzzleForSource(source);
}

void PuzzleOpeningActions::cancelDownload()
{
    if (!m_sourceBeingDownloaded)
        return;
    // The source is cleared before the aggregator is told, so a report made during the
    // cancellation finds no download to end and downloadEnded() is not emitted twice. The local
    // pointer keeps the source alive for the call.
    const auto source = std::exchange(m_sourceBeingDownloaded, nullptr);
    if (m_aggregator)
        m_aggregator->cancelDownloads(*source);
    platform::orderOut(m_downloadPanel);
    Q_EMIT downloadEnded();
}

void PuzzleOpeningActions::showSuspensionExplanation(const PuzzleSourceUI &source)
{
    // The explanation is read without a test, so callers must have checked isPuzzleSuspended()
    // first, as openPuzzleForSource() does.
    auto *controller = new KTNewsWindowController(KTWebContent::htmlContent(*source.puzzleSuspensionExplanation()), std::nullopt, std::nullopt, this);
    m_suspensionWindowController = controller;
    QWidget *window = controller->window();
    if (!window)
        return;
    window->setAttribute(Qt::WA_QuitOnClose, false);
    new CloseWatcher(controller, window);
    controller->showWindow();
    platform::makeKeyAndOrderFront(window);
}

void PuzzleOpeningActions::endDownload()
{
    // A report that comes after cancelDownload() stops here: the panel is already closed and the
    // signal sent.
    if (!m_sourceBeingDownloaded)
        return;
    // Cleared before the signal, so a receiver sees no running download and may start the next
    // one.
    m_sourceBeingDownloaded.reset();
    platform::orderOut(m_downloadPanel);
    Q_EMIT downloadEnded();
}

void PuzzleOpeningActions::puzzleAggregatorFinishedDownloading(PuzzleAggregator &, const std::shared_ptr<PuzzleDownloader> &, const QUrl &fileURL)
{
    // The panel goes first, so that it does not lie over the puzzle's window.
    endDownload();
    // A download the aggregator filed is open already and only comes to the front; a day the library held is
    // handed over unopened.
    openFiledPuzzle(fileURL);
}

void PuzzleOpeningActions::openFiledPuzzle(const QUrl &url)
{
    auto *controller = platform::DocumentController::shared();
    if (!controller)
        return;
    const auto result = controller->openDocument(url, true);
    // A failure to open is logged and goes no further. A document opened just now needs nothing
    // more, while one that was open before is brought forward.
    if (result.error)
        qCWarning(lcPuzzleOpening, "Opening %ls failed: %ls", qUtf16Printable(url.toLocalFile()), qUtf16Printable(result.error->localizedDescription()));
    else if (result.document && result.documentWasAlreadyOpen)
        result.document->showWindows();
}

void PuzzleOpeningActions::puzzleAggregatorHadError(PuzzleAggregator &, const platform::Error &error)
{
    // Only this object asks for downloads, one at a time, so a refusal as "already downloading" concerns the
    // download that runs, which goes on.
    if (error.code() == PuzzleAggregatorErrorAlreadyDownloading)
        return;
    endDownload();
}

bool PuzzleOpeningActions::handleEventRequestToOpenURL(const QUrl &url)
{
    // Without an aggregator the answer is false, which leaves the URL to other handlers.
    return m_aggregator && PuzzleSourceCredentialReset::handleURL(url, *m_aggregator, std::nullopt);
}

bool PuzzleOpeningActions::respondsToAction(const QString &action) const
{
    // This list and the branches of performAction() must name the same actions.
    return action == SourcesMenu::openNextPuzzleAction || action == CancelDownloadAction;
}

void PuzzleOpeningActions::performAction(const QString &action, QObject *sender)
{
    if (action == SourcesMenu::openNextPuzzleAction)
        openNextPuzzle(sender);
    else if (action == CancelDownloadAction)
        cancelDownload();
}
