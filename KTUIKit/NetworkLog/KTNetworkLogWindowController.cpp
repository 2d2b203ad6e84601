#include "KTNetworkLogWindowController.h"

#include "KTNetworkLogConsoleView.h"

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Application/KTApplicationInfo.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Workspace/KTWorkspaceUtilities.h>

#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/UI/Panels/SavePanel.h>
#include <Platform/UI/Windows/WindowFrameAutosave.h>

#include <QEvent>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace
{

const QString NetworkLogFrameAutosaveName = u"KTNetworkLogWindow"_s;

// The lines of an event that share one of the console's blocks (see appendConsoleBlock()).
constexpr int LinesPerConsoleBlock = 24;

QString networkLogDate(const platform::Date &date)
{
    return date.toQDateTime().toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u" +0000"_s;
}

QString networkLogDiagnosticText(const KTNetworkLoggingEvent &event, KTNetworkLoggingDiagnosticName name)
{
    const auto diagnostic = event.diagnostic(name);
    return diagnostic ? diagnostic->stringValue() : QString();
}

QString networkLogFilled(const QString &format, const QString &value)
{
    QString text = format;
    return text.replace(u"%@"_s, value);
}

/** The lines shared by both blocks: the endpoint or else the URL, the method and the call's name. */
QStringList networkLogDiagnosticLines(const KTNetworkLoggingEvent &event)
{
    QStringList lines;
    if (const QString endpoint = networkLogDiagnosticText(event, KTNetworkLoggingDiagnosticName::rpcEndpointURL); !endpoint.isEmpty())
        lines.append(networkLogFilled(KTUIKitLocalizedString(u"API Endpoint URL: %@"_s), endpoint));
    else if (const QString url = networkLogDiagnosticText(event, KTNetworkLoggingDiagnosticName::requestURL); !url.isEmpty())
        lines.append(networkLogFilled(KTUIKitLocalizedString(u"URL: %@"_s), url));
    if (const QString method = networkLogDiagnosticText(event, KTNetworkLoggingDiagnosticName::httpMethod); !method.isEmpty())
        lines.append(networkLogFilled(KTUIKitLocalizedString(u"HTTP Method: %@"_s), method));
    if (const QString name = networkLogDiagnosticText(event, KTNetworkLoggingDiagnosticName::rpcMethodName); !name.isEmpty())
        lines.append(networkLogFilled(KTUIKitLocalizedString(u"Method name: %@"_s), name));
    return lines;
}

QString networkLogBlock(const QStringList &lines)
{
    return lines.join(u'\n') + u"\n\n"_s;
}

/** The glyphs \a text lays out as on one line in \a font, with their places. */
QList<std::pair<QList<quint32>, QList<QPointF>>> networkLogGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<std::pair<QList<quint32>, QList<QPointF>>> runs;
    const QList<QGlyphRun> glyphRuns = layout.glyphRuns();
    for (const QGlyphRun &run : glyphRuns)
        runs.append({run.glyphIndexes(), run.positions()});
    return runs;
}

QFont networkLogUnshapedFont(const QFont &font)
{
    QFont unshaped = font;
    unshaped.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return unshaped;
}

/**
 * Whether \a font draws plain Latin text as the same glyphs without OpenType shaping: most fixed-pitch fonts
 * do, those with programming ligatures or contextual alternates do not. Asked once per font, of every printable
 * ASCII character and every pair of punctuation marks.
 */
bool networkLogFontDrawsLatinAlikeUnshaped(const QFont &font)
{
    static QHash<QString, bool> answers;
    const QString key = font.key();
    if (const auto found = answers.constFind(key); found != answers.cend())
        return *found;
    QString probe;
    for (char16_t unit = 0x21; unit < 0x7f; ++unit)
        probe += QChar(unit);
    const QString punctuation = u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"_s;
    for (const QChar first : punctuation) {
        for (const QChar second : punctuation)
            probe += u' ' + first + second;
    }
    probe += u" fi fl ff ffi ffl www Th"_s;
    const bool alike = networkLogGlyphs(probe, font) == networkLogGlyphs(probe, networkLogUnshapedFont(font));
    answers.insert(key, alike);
    return alike;
}

/**
 * Laying out each event's text as it arrived was most of an append's time, and most of that was OpenType
 * shaping, which plain Latin text in a font without ligatures does not need: such text takes a format that
 * skips it. Combining marks and other scripts (from U+0300 on, but for the line breaks of a block) are shaped.
 */
QTextCharFormat networkLogTextFormat(const QString &text, QTextCharFormat format)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300 && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            return format;
    }
    if (networkLogFontDrawsLatinAlikeUnshaped(format.font()))
        format.setFont(networkLogUnshapedFont(format.font()));
    return format;
}

[[noreturn]] void stopForMissingNetworkLogLayout()
{
    // The layout is built into the kit: its absence is a build fault, not a condition to live with.
    std::fputs("Failed to load KTNetworkLogWindowController nib\n", stderr);
    std::abort();
}

} // namespace

KTNetworkLogWindowController *KTNetworkLogWindowController::shared()
{
    // Kept for the life of the process: it observes the network from its first use on.
    static KTNetworkLogWindowController *const controller = new KTNetworkLogWindowController;
    return controller;
}

KTNetworkLogWindowController::KTNetworkLogWindowController(QObject *parent)
    : platform::WindowController(u"KTNetworkLogWindowController"_s, parent)
{
    registerLayout();
    setActionHandler(u"clearConsole:"_s, [this](QObject *sender) { clearConsole(sender); });
    setActionHandler(u"saveToFile:"_s, [this](QObject *sender) { saveToFile(sender); });
    setActionHandler(u"scrollToEndOfDocument:"_s, [this](QObject *sender) { scrollToEndOfDocument(sender); });
    startObservingNetworkNotifications();
}

KTNetworkLogWindowController::~KTNetworkLogWindowController() = default;

QString KTNetworkLogWindowController::defaultWindowTitle() const
{
    return KTUIKitLocalizedString(u"Network Log"_s);
}

QString KTNetworkLogWindowController::defaultSavePanelTitle() const
{
    return KTUIKitLocalizedString(u"Save Network Log"_s);
}

QString KTNetworkLogWindowController::defaultSaveFileName() const
{
    return networkLogFilled(KTUIKitLocalizedString(u"%@ Network Log.txt"_s), applicationName());
}

QList<std::shared_ptr<KTNetworkLoggingEvent>> KTNetworkLogWindowController::pendingNetworkLogEvents() const
{
    QList<std::shared_ptr<KTNetworkLoggingEvent>> events;
    events.reserve(qsizetype(m_pendingEvents.size()));
    for (const PendingEvent &pending : m_pendingEvents)
        events.append(pending.event);
    return events;
}

QString KTNetworkLogWindowController::consoleString() const
{
    if (!m_consoleTextView)
        return QString();
    // Plain text of the view would turn no-break spaces into spaces; the raw text keeps every character but the
    // breaks between lines, which become line feeds.
    QString text = m_consoleTextView->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void KTNetworkLogWindowController::loadWindow()
{
    platform::WindowController::loadWindow();
    if (!isWindowLoaded() || !m_consoleTextView)
        stopForMissingNetworkLogLayout();
}

void KTNetworkLogWindowController::windowDidLoad()
{
    QWidget *logWindow = window();
    logWindow->setWindowTitle(defaultWindowTitle());
    platform::setWindowFrameAutosaveName(logWindow, NetworkLogFrameAutosaveName);
    configureConsoleTextView();
    // Whatever shows the window (showWindow() or anything else) writes out what waited meanwhile.
    logWindow->installEventFilter(this);
}

bool KTNetworkLogWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && isWindowLoaded() && watched == window() && window()->isVisible()) {
        recordPendingNetworkLogEvents();
        scrollToEndOfDocument();
    }
    return platform::WindowController::eventFilter(watched, event);
}

void KTNetworkLogWindowController::showWindow(QObject *)
{
    platform::WindowController::showWindow();
    if (isWindowVisible()) {
        recordPendingNetworkLogEvents();
        scrollToEndOfDocument();
    }
}

bool KTNetworkLogWindowController::isWindowVisible() const
{
    return isWindowLoaded() && const_cast<KTNetworkLogWindowController *>(this)->window()->isVisible();
}

void KTNetworkLogWindowController::configureConsoleTextView()
{
    Q_ASSERT(m_consoleTextView);
    m_consoleTextView->document()->setDocumentMargin(KTNetworkLogConsoleView::LineFragmentPadding);
    m_consoleTextView->setFont(attributesForConsoleText().font());
}

void KTNetworkLogWindowController::startObservingNetworkNotifications()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    const QPointer<KTNetworkLogWindowController> self(this);
    m_notificationObservers.push_back(center.addMainThreadObserver(KTNetworkRequestSentNotification, nullptr, [self](const platform::Notification &note) {
        if (self)
            self->recordLoggingEvent(note, KTNetworkLoggingEventPhase::request);
    }));
    m_notificationObservers.push_back(center.addMainThreadObserver(KTNetworkResponseReceivedNotification, nullptr, [self](const platform::Notification &note) {
        if (self)
            self->recordLoggingEvent(note, KTNetworkLoggingEventPhase::response);
    }));
}

void KTNetworkLogWindowController::recordLoggingEvent(const platform::Notification &notification, KTNetworkLoggingEventPhase phase)
{
    // Only an object that announced itself as a logging object is asked for its event; anything else is ignored.
    const std::shared_ptr<KTNetworkLogging> object = ktNetworkLoggingObject(notification);
    if (!object)
        return;
    if (auto event = phase == KTNetworkLoggingEventPhase::request ? object->eventForLoggingRequest() : object->eventForLoggingResponse())
        recordNetworkLoggingEvent(event);
}

void KTNetworkLogWindowController::recordNetworkLoggingEvent(const std::shared_ptr<KTNetworkLoggingEvent> &event)
{
    if (!event)
        return;
    if (event->eventPhase == KTNetworkLoggingEventPhase::request)
        ensureRequestContentIsRedacted(*event);
    else
        ensureResponseContentIsRedacted(*event);
    if (!isWindowVisible()) {
        enqueue(event);
        return;
    }
    if (const std::optional<QString> text = consoleStringForEvent(*event))
        appendEventConsoleText(*text);
}

std::optional<QString> KTNetworkLogWindowController::consoleStringForEvent(const KTNetworkLoggingEvent &event) const
{
    switch (event.eventPhase) {
    case KTNetworkLoggingEventPhase::request:
        return stringForRecordingNetworkLoggingRequestEvent(event);
    case KTNetworkLoggingEventPhase::response:
        return stringForRecordingNetworkLoggingResponseEvent(event);
    }
    return std::nullopt;
}

void KTNetworkLogWindowController::enqueue(const std::shared_ptr<KTNetworkLoggingEvent> &event)
{
    // The queue holds no more than the console would keep: the oldest events, which trimming would remove
    // once written out anyway, make room, so a long session with the log never opened stays bounded.
    const std::optional<QString> text = consoleStringForEvent(*event);
    const qsizetype length = text ? text->trimmed().size() + 3 : 0;
    m_pendingEvents.push_back({event, length});
    m_pendingLength += length;
    while (m_pendingLength > MaximumConsoleLength && m_pendingEvents.size() > 1) {
        m_pendingLength -= m_pendingEvents.front().length;
        m_pendingEvents.pop_front();
        ++m_droppedPendingEvents;
    }
}

void KTNetworkLogWindowController::recordPendingNetworkLogEvents()
{
    if (m_pendingEvents.empty())
        return;
    Q_ASSERT(m_consoleTextView);
    std::deque<PendingEvent> pending = std::exchange(m_pendingEvents, {});
    const quint64 dropped = std::exchange(m_droppedPendingEvents, 0);
    m_pendingLength = 0;
    m_processingPendingEvents = true;
    // One edit for the whole write-out: the view lays out the end of its text once, not once per event.
    QTextCursor batch(m_consoleTextView->document());
    batch.beginEditBlock();
    if (dropped > 0)
        appendConsoleBlock(networkLogFilled(KTUIKitLocalizedString(u"%@ earlier network events are left out: they would not have fit in the log."_s),
                               QString::number(dropped)),
            -1);
    for (const PendingEvent &waiting : pending)
        recordNetworkLoggingEvent(waiting.event);
    batch.endEditBlock();
    m_processingPendingEvents = false;
    // One trim for the whole write-out, so the console is bounded as after any append.
    trimConsoleTextIfNeeded();
    scrollToEndOfDocument();
}

QString KTNetworkLogWindowController::stringForRecordingNetworkLoggingRequestEvent(const KTNetworkLoggingEvent &event) const
{
    QStringList lines {KTUIKitLocalizedString(u"Network message sent:"_s) + u' ' + networkLogDate(event.eventDate)};
    lines += networkLogDiagnosticLines(event);
    if (const QString content = event.eventContent.value_or(QString()); !content.isEmpty()) {
        lines.append(KTUIKitLocalizedString(u"Request content:"_s));
        lines.append(content);
    }
    return networkLogBlock(lines);
}

QString KTNetworkLogWindowController::stringForRecordingNetworkLoggingResponseEvent(const KTNetworkLoggingEvent &event) const
{
    QStringList lines {KTUIKitLocalizedString(u"Network reply received:"_s) + u' ' + networkLogDate(event.eventDate)};
    lines += networkLogDiagnosticLines(event);
    if (const QString status = networkLogDiagnosticText(event, KTNetworkLoggingDiagnosticName::statusCode); !status.isEmpty())
        lines.append(networkLogFilled(KTUIKitLocalizedString(u"Status code: %@"_s), status));
    if (event.networkingError) {
        lines.append(KTUIKitLocalizedString(u"Succeeded: NO"_s));
        lines.append(event.networkingError->localizedDescriptionForLogging());
    } else {
        lines.append(KTUIKitLocalizedString(u"Succeeded: YES"_s));
    }
    if (const QString content = event.eventContent.value_or(QString()); !content.isEmpty()) {
        lines.append(KTUIKitLocalizedString(u"Response content:"_s));
        lines.append(content);
    }
    return networkLogBlock(lines);
}

void KTNetworkLogWindowController::appendEventConsoleText(const QString &text)
{
    Q_ASSERT(m_consoleTextView);
    // While the queue is written out the view does not follow; one scroll ends the write-out.
    const bool wasAtBottom = !m_processingPendingEvents && m_consoleTextView->isAtBottom();
    appendConsoleBlock(text, int(m_loggedMessagesCount & 0x3fffffff));
    ++m_loggedMessagesCount;
    if (m_processingPendingEvents)
        return;
    if (wasAtBottom)
        scrollToEndOfDocument();
    trimConsoleTextIfNeeded();
}

void KTNetworkLogWindowController::appendConsoleBlock(const QString &text, int band)
{
    QTextDocument *document = m_consoleTextView->document();
    const QTextCharFormat separatorFormat = eventSeparatorAttributes();
    QString body = text.trimmed();
    // An event's lines go into blocks of a few lines each, broken inside by line separators: with a block for
    // each line, every append, write-out and trim of a busy console made or removed blocks by the ten thousand,
    // while one block for a whole event would be laid out whole as soon as any of its lines shows. A carriage
    // return alone or before a line feed ends a line too. Saving writes the separators as line feeds.
    QChar *units = body.data();
    qsizetype kept = 0;
    int lineInBlock = 0;
    for (qsizetype at = 0; at < body.size(); ++at) {
        QChar c = units[at];
        if (c == u'\r' && at + 1 < body.size() && units[at + 1] == u'\n')
            continue;
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            if (++lineInBlock == LinesPerConsoleBlock)
                lineInBlock = 0;
            c = lineInBlock == 0 ? QChar(u'\n') : QChar(QChar::LineSeparator);
        }
        units[kept++] = c;
    }
    body.truncate(kept);
    const QTextCharFormat textFormat = networkLogTextFormat(body, attributesForConsoleText());

    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // A line feed, the text and two line feeds, all on the event's band: the block the last event left open
    // is this event's first line.
    cursor.setBlockCharFormat(separatorFormat);
    cursor.block().setUserState(band);
    cursor.insertBlock(QTextBlockFormat(), textFormat);
    const int firstTextBlock = cursor.blockNumber();
    cursor.insertText(body, textFormat);
    for (QTextBlock block = document->findBlockByNumber(firstTextBlock); block.isValid() && block.blockNumber() <= cursor.blockNumber(); block = block.next())
        block.setUserState(band);
    cursor.insertBlock(QTextBlockFormat(), separatorFormat);
    cursor.block().setUserState(band);
    cursor.insertBlock(QTextBlockFormat(), separatorFormat);
    cursor.block().setUserState(-1);
    cursor.endEditBlock();
}

QTextCharFormat KTNetworkLogWindowController::attributesForConsoleText() const
{
    QTextCharFormat format;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setWeight(QFont::Normal);
    format.setFont(font);
    return format;
}

QTextCharFormat KTNetworkLogWindowController::eventSeparatorAttributes() const
{
    QTextCharFormat format = attributesForConsoleText();
    QFont font = format.font();
    font.setPointSizeF(16);
    format.setFont(font);
    return format;
}

void KTNetworkLogWindowController::trimConsoleTextIfNeeded()
{
    if (!m_consoleTextView)
        return;
    QTextDocument *document = m_consoleTextView->document();
    const qsizetype length = qsizetype(document->characterCount()) - 1;
    if (length <= MaximumConsoleLength)
        return;
    const int cut = int(length - TrimmedConsoleLength);
    // The cut falls where it falls, inside an event too; the line it leaves keeps that event's band.
    const int band = document->findBlock(cut).userState();
    QTextCursor cursor(document);
    cursor.setPosition(0);
    cursor.setPosition(cut, QTextCursor::KeepAnchor);
    // Inside an edit block the cursor does not lay out the line it is left on to remember its place on it.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    document->firstBlock().setUserState(band);
    cursor.endEditBlock();
}

void KTNetworkLogWindowController::clearConsole(QObject *)
{
    Q_ASSERT(m_consoleTextView);
    m_loggedMessagesCount = 0;
    QTextDocument *document = m_consoleTextView->document();
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    document->firstBlock().setUserState(-1);
}

void KTNetworkLogWindowController::scrollToEndOfDocument(QObject *)
{
    if (m_consoleTextView)
        m_consoleTextView->scrollToEnd();
}

void KTNetworkLogWindowController::saveToFile(QObject *)
{
    if (!isWindowLoaded())
        return;
    QWidget *logWindow = window();
    auto *panel = new platform::SavePanel(logWindow, defaultSavePanelTitle());
    panel->setMimeTypeFilters({u"text/plain"_s});
    panel->setDefaultSuffix(u"txt"_s);
    panel->selectFile(defaultSaveFileName());
    const QPointer<KTNetworkLogWindowController> self(this);
    platform::beginSavePanelSheet(logWindow, panel, [self](const QString &file) {
        if (self && !file.isEmpty())
            self->writeFile(file);
    });
}

void KTNetworkLogWindowController::writeFile(const QString &path)
{
    QString failure;
    if (!m_consoleTextView || path.isEmpty()) {
        failure = KTUIKitLocalizedString(u"The network log could not be saved."_s);
    } else if (const std::optional<platform::Error> error
        = platform::writeFileAtomically(std::filesystem::path(path.toStdU16String()), consoleString().toUtf8())) {
        failure = error->localizedDescription();
    }
    if (failure.isEmpty()) {
        revealFileInFinder(path);
        return;
    }
    ktRunSimpleInformationalPanel(KTUIKitLocalizedString(u"Save Failed"_s), failure, {}, {}, isWindowLoaded() ? window() : nullptr);
}
