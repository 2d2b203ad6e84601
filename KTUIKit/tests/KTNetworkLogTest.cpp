// The network log window: the blocks it writes, the queue while it is hidden, the console's bands, trimming
// and following the end, saving, the events arriving through the networking layer's notifications, and the
// redaction of each event once.

#include <KTUIKit/NetworkLog/KTNetworkLogConsoleView.h>
#include <KTUIKit/NetworkLog/KTNetworkLogWindowController.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/HTTP/KTNetworkLogRedaction.h>
#include <KTFoundation/HTTP/KTSecretsInUse.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <KTUIKit/Application/KTApplicationInfo.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Services/Workspace.h>
#include <Platform/UI/Windows/ScreenGeometry.h>
#include <Platform/UI/Windows/Sheets.h>
#include <Platform/UI/Windows/WindowFrameAutosave.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace
{

const platform::Date EventDate = platform::Date::fromQDateTime(QDateTime(QDate(2025, 3, 4), QTime(17, 5, 9), Qt::UTC));

/** A controller whose protected steps the tests reach. */
class TestLogController : public KTNetworkLogWindowController
{
public:
    using KTNetworkLogWindowController::appendEventConsoleText;
    using KTNetworkLogWindowController::trimConsoleTextIfNeeded;
};

std::shared_ptr<KTNetworkLoggingEvent> makeEvent(KTNetworkLoggingEventPhase phase, const QString &content,
    const QList<std::pair<KTNetworkLoggingDiagnosticName, QVariant>> &diagnostics = {}, std::optional<KTNetworkingError> error = std::nullopt)
{
    auto event = std::make_shared<KTNetworkLoggingEvent>(phase, content, std::move(error));
    event->eventDate = EventDate;
    for (const auto &[name, value] : diagnostics)
        event->addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(name, QString(), value));
    return event;
}

qsizetype consoleLength(const KTNetworkLogWindowController &controller)
{
    return controller.consoleTextView()->document()->characterCount() - 1;
}

class NetworkLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window shows at the sizes these tests ask for, on a screen larger than the test platform's (at
        // scale 2 it would shrink them to fit).
        previousScreens = platform::setScreenGeometryProvider([](const QWidget *) {
            return std::optional<platform::ScreenGeometry>(platform::ScreenGeometry {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}});
        });
        controller = std::make_unique<TestLogController>();
        // No secret of another test's request may change what these tests read.
        controller->setRequestSensitiveStringsProvider([] { return QStringList(); });
        controller->setResponseSensitiveStringsProvider([] { return QStringList(); });
    }

    void TearDown() override
    {
        controller.reset();
        platform::setScreenGeometryProvider(previousScreens);
    }

    /** Shows the window at a known size, as the user would see it. */
    void showLog(QSize size = {640, 400})
    {
        QWidget *window = controller->window();
        ASSERT_NE(window, nullptr);
        window->resize(size);
        controller->showWindow();
        QApplication::processEvents();
    }

    std::unique_ptr<TestLogController> controller;
    platform::ScreenGeometryProvider previousScreens;
};

TEST_F(NetworkLog, TheKitRegistersItsLayoutAndTheWindowIsBuiltFromIt)
{
    EXPECT_TRUE(platform::LayoutRegistry::hasLayout(KTUIKitBundleName(), u"KTNetworkLogWindowController"_s));
    EXPECT_EQ(controller->windowNibName(), u"KTNetworkLogWindowController"_s);
    EXPECT_FALSE(controller->isWindowLoaded()) << "the window is built when first needed";
    QWidget *window = controller->window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(controller->consoleTextView(), nullptr);
    EXPECT_TRUE(controller->consoleTextView()->isReadOnly());
    EXPECT_EQ(window->windowTitle(), u"Network Log"_s);
    EXPECT_EQ(platform::windowFrameAutosaveName(window), u"KTNetworkLogWindow"_s);
    for (const QString &name : {u"clearButton"_s, u"saveButton"_s, u"scrollToEndButton"_s}) {
        auto *button = window->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_TRUE(button->isEnabled());
    }
    EXPECT_TRUE(controller->buttonsEnabled());
    for (const QString &action : {u"clearConsole:"_s, u"saveToFile:"_s, u"scrollToEndOfDocument:"_s})
        EXPECT_TRUE(controller->respondsToAction(action)) << action.toStdString();
    const QFont font = controller->consoleTextView()->font();
    EXPECT_EQ(font.pointSizeF(), 12.0);
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    EXPECT_EQ(controller->defaultSaveFileName(), applicationName() + u" Network Log.txt"_s);
}

TEST(NetworkLogWindow, ItFitsTheScreenAtItsFirstSizeAndWithAFrameKeptOnALargerScreen)
{
    // Run at scale 1 and 2: the window, its decorations included, stays within the screen; a kept frame that fits
    // comes back as it was.
    auto &defaults = platform::UserDefaults::standard();
    const QString key = platform::windowFrameDefaultsKey(u"KTNetworkLogWindow"_s);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect fitting(available.x() + 10, available.y() + 20, available.width() - 30, available.height() - 60);
    struct Case
    {
        const char *name;
        QString kept;
        std::optional<QRect> keeps;
    };
    const Case cases[] = {
        {"first size", QString(), std::nullopt},
        {"the whole screen", u"%1 %2 %3 %4"_s.arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height()), std::nullopt},
        {"from a larger screen", u"%1 %2 1400 1000"_s.arg(available.x() + 21).arg(available.y() + 40), std::nullopt},
        {"fits", u"%1 %2 %3 %4"_s.arg(fitting.x()).arg(fitting.y()).arg(fitting.width()).arg(fitting.height()), fitting},
    };
    for (const Case &c : cases) {
        if (c.kept.isEmpty())
            defaults.removeObject(key);
        else
            defaults.setValue(key, c.kept);
        TestLogController log;
        log.showWindow();
        QApplication::processEvents();
        QApplication::processEvents();
        const QWidget *window = log.window();
        EXPECT_TRUE(available.contains(window->frameGeometry())) << c.name;
        if (c.keeps) {
            EXPECT_EQ(window->geometry(), *c.keeps) << c.name;
        }
    }
    defaults.removeObject(key);
}

TEST(NetworkLogDeathTest, AWindowWithoutItsLayoutStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            KTNetworkLogWindowController controller;
            platform::LayoutRegistry::unregisterLayout(KTUIKitBundleName(), u"KTNetworkLogWindowController"_s);
            controller.window();
        },
        "Failed to load KTNetworkLogWindowController nib");
}

TEST_F(NetworkLog, RequestAndReplyBlocks)
{
    using Name = KTNetworkLoggingDiagnosticName;
    const QVariant url = QVariant(QUrl(u"https://host.example/a?page=2"_s));
    struct Case
    {
        const char *name;
        std::shared_ptr<KTNetworkLoggingEvent> event;
        QString block;
    };
    const Case cases[] = {
        {"request with content", makeEvent(KTNetworkLoggingEventPhase::request, u"a=1\nb=2"_s, {{Name::requestURL, url}, {Name::httpMethod, u"POST"_s}}),
            u"Network message sent: 2025-03-04 17:05:09 +0000\nURL: https://host.example/a?page=2\nHTTP Method: POST\nRequest content:\na=1\nb=2\n\n"_s},
        {"request without content", makeEvent(KTNetworkLoggingEventPhase::request, QString(), {{Name::requestURL, url}, {Name::httpMethod, u"GET"_s}}),
            u"Network message sent: 2025-03-04 17:05:09 +0000\nURL: https://host.example/a?page=2\nHTTP Method: GET\n\n"_s},
        {"the endpoint wins over the URL",
            makeEvent(KTNetworkLoggingEventPhase::request, QString(),
                {{Name::requestURL, url}, {Name::rpcEndpointURL, u"https://api.example/rpc"_s}, {Name::rpcMethodName, u"blog.get"_s}}),
            u"Network message sent: 2025-03-04 17:05:09 +0000\nAPI Endpoint URL: https://api.example/rpc\nMethod name: blog.get\n\n"_s},
        {"an empty endpoint gives the URL",
            makeEvent(KTNetworkLoggingEventPhase::request, QString(), {{Name::requestURL, url}, {Name::rpcEndpointURL, QString()}}),
            u"Network message sent: 2025-03-04 17:05:09 +0000\nURL: https://host.example/a?page=2\n\n"_s},
        {"reply without status or error", makeEvent(KTNetworkLoggingEventPhase::response, QString(), {{Name::requestURL, url}}),
            u"Network reply received: 2025-03-04 17:05:09 +0000\nURL: https://host.example/a?page=2\nSucceeded: YES\n\n"_s},
        {"reply with status and content", makeEvent(KTNetworkLoggingEventPhase::response, u"{\"ok\":true}"_s, {{Name::statusCode, qlonglong(200)}}),
            u"Network reply received: 2025-03-04 17:05:09 +0000\nStatus code: 200\nSucceeded: YES\nResponse content:\n{\"ok\":true}\n\n"_s},
        {"failed reply",
            makeEvent(KTNetworkLoggingEventPhase::response, QString(), {{Name::statusCode, qlonglong(0)}},
                KTNetworkingError::networkingErrorWithCode(-1, {{u"NSLocalizedDescription"_s, u"The server went away."_s}})),
            u"Network reply received: 2025-03-04 17:05:09 +0000\nStatus code: 0\nSucceeded: NO\n"_s
                + KTNetworkingError::networkingErrorWithCode(-1, {{u"NSLocalizedDescription"_s, u"The server went away."_s}}).localizedDescriptionForLogging()
                + u"\n\n"_s},
    };
    showLog();
    QString expectedConsole;
    for (const Case &c : cases) {
        const bool request = c.event->eventPhase == KTNetworkLoggingEventPhase::request;
        EXPECT_EQ(
            request ? controller->stringForRecordingNetworkLoggingRequestEvent(*c.event) : controller->stringForRecordingNetworkLoggingResponseEvent(*c.event),
            c.block)
            << c.name;
        controller->recordNetworkLoggingEvent(c.event);
        expectedConsole += u'\n' + c.block.trimmed() + u"\n\n"_s;
    }
    EXPECT_EQ(controller->consoleString(), expectedConsole);
    EXPECT_EQ(controller->loggedMessagesCount(), quint64(std::size(cases)));

    // A phase the log does not know is redacted like a reply, then dropped.
    auto other = makeEvent(KTNetworkLoggingEventPhase(2), u"password=abc"_s);
    controller->recordNetworkLoggingEvent(other);
    EXPECT_TRUE(other->eventContentIsRedacted);
    EXPECT_EQ(other->eventContent, u"password=[redacted]"_s);
    EXPECT_EQ(controller->consoleString(), expectedConsole);
    EXPECT_EQ(controller->loggedMessagesCount(), quint64(std::size(cases)));
}

TEST_F(NetworkLog, EventsWaitWhileTheWindowIsHiddenAndShowInArrivalOrder)
{
    for (int i = 0; i < 3; ++i)
        controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"event "_s + QString::number(i)));
    ASSERT_EQ(controller->pendingNetworkLogEvents().size(), 3);
    EXPECT_TRUE(controller->pendingNetworkLogEvents().first()->eventContentIsRedacted) << "redacted on arrival";
    EXPECT_FALSE(controller->isWindowLoaded()) << "nothing is built for a hidden log";

    showLog();
    EXPECT_TRUE(controller->pendingNetworkLogEvents().isEmpty());
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"event 3"_s));
    const QString text = controller->consoleString();
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype found = text.indexOf(u"event "_s + QString::number(i));
        EXPECT_GT(found, at) << i;
        at = found;
    }
    EXPECT_EQ(controller->loggedMessagesCount(), 4u);

    // Hidden again (closed by the user): events wait, and showing it by any means writes them out.
    controller->window()->close();
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"event 4"_s));
    EXPECT_EQ(controller->pendingNetworkLogEvents().size(), 1);
    controller->window()->show();
    EXPECT_TRUE(controller->pendingNetworkLogEvents().isEmpty());
    EXPECT_TRUE(controller->consoleString().endsWith(u"\nevent 4\n\n"_s));
}

TEST_F(NetworkLog, ALongHiddenSessionKeepsOnlyWhatTheConsoleWouldHold)
{
    // 50 events of a million characters each, nobody looking: the queue keeps the newest that fit, the
    // oldest go (and with them their memory), and the write-out says how many.
    const int count = 50;
    const qsizetype size = 1024 * 1024;
    QList<std::weak_ptr<KTNetworkLoggingEvent>> made;
    for (int i = 0; i < count; ++i) {
        QString content = u"event %1 "_s.arg(i, 2, 10, QChar(u'0'));
        content += QString(QString(99, u'x') + u'\n').repeated((size - content.size()) / 100);
        auto event = makeEvent(KTNetworkLoggingEventPhase::response, content);
        made.append(event);
        controller->recordNetworkLoggingEvent(event);
    }
    const auto pending = controller->pendingNetworkLogEvents();
    qsizetype queued = 0;
    for (const auto &event : pending)
        queued += event->eventContent->size();
    EXPECT_LE(queued, KTNetworkLogWindowController::MaximumConsoleLength);
    EXPECT_GE(queued, KTNetworkLogWindowController::MaximumConsoleLength - 2 * size);
    const quint64 dropped = controller->droppedPendingEventsCount();
    EXPECT_EQ(dropped + quint64(pending.size()), quint64(count));
    EXPECT_TRUE(made.first().expired()) << "a dropped event is released";
    EXPECT_FALSE(made.last().expired());

    showLog();
    const QString text = controller->consoleString();
    EXPECT_TRUE(text.startsWith(u"\n"_s + QString::number(dropped) + u" earlier network events are left out"_s)) << text.left(120).toStdString();
    EXPECT_LE(consoleLength(*controller), KTNetworkLogWindowController::MaximumConsoleLength);
    qsizetype at = 0;
    for (int i = int(dropped); i < count; ++i) {
        const qsizetype found = text.indexOf(u"event %1 "_s.arg(i, 2, 10, QChar(u'0')));
        ASSERT_GT(found, at) << i;
        at = found;
    }
    EXPECT_TRUE(controller->pendingNetworkLogEvents().isEmpty());
    EXPECT_EQ(controller->droppedPendingEventsCount(), 0u);
}

TEST_F(NetworkLog, TrimmingKeepsTheLastNineteenMebiunitsOncePastTwenty)
{
    showLog();
    // Each append adds a line feed, the text and two line feeds.
    const auto fillTo = [&](qsizetype total) {
        controller->clearConsole();
        const qsizetype line = 1000;
        QString chunk;
        for (qsizetype i = 0; i < line - 1; ++i)
            chunk += QChar(char16_t(u'a' + i % 26));
        chunk += u'\n';
        // A large event that leaves ten characters for the second, which lands on the total.
        const qsizetype first = total - 16;
        QString big = chunk.repeated(first / line);
        big += QString(first % line, u'b');
        controller->appendEventConsoleText(big);
        const qsizetype rest = total - consoleLength(*controller) - 3;
        controller->appendEventConsoleText(QString(rest, u'z'));
    };
    fillTo(KTNetworkLogWindowController::MaximumConsoleLength);
    EXPECT_EQ(consoleLength(*controller), KTNetworkLogWindowController::MaximumConsoleLength) << "exactly the bound stays";
    fillTo(KTNetworkLogWindowController::MaximumConsoleLength + 1);
    EXPECT_EQ(consoleLength(*controller), KTNetworkLogWindowController::TrimmedConsoleLength);
    EXPECT_TRUE(controller->consoleString().endsWith(u"zzz\n\n"_s));
    // The line the cut leaves keeps its event's band; the cut lays out nothing.
    const QTextBlock first = controller->consoleTextView()->document()->firstBlock();
    EXPECT_EQ(first.userState(), 0);
    EXPECT_EQ(first.layout()->lineCount(), 0);
}

TEST_F(NetworkLog, BandsAlternateAcrossTheWholeWidthAndStartAgainAfterAClear)
{
    showLog({500, 300});
    KTNetworkLogConsoleView *console = controller->consoleTextView();
    const auto bandAt = [&](int y, int x) {
        const QImage image = console->viewport()->grab().toImage();
        const double ratio = image.devicePixelRatio();
        return image.pixelColor(int(x * ratio), int(y * ratio));
    };
    const auto bandColors = [&] {
        // The first text line of each event, in the padding at both edges of the view.
        QList<QColor> colors;
        for (QTextBlock block = console->document()->firstBlock(); block.isValid(); block = block.next()) {
            if (!block.text().startsWith(u"Network"_s))
                continue;
            const int y = console->cursorRect(QTextCursor(block)).center().y();
            EXPECT_EQ(bandAt(y, 0), bandAt(y, console->viewport()->width() - 1)) << "the band spans the padding on both sides";
            colors.append(bandAt(y, 2));
        }
        return colors;
    };
    for (int i = 0; i < 3; ++i)
        controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, QString()));
    const QList<QColor> first = bandColors();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first.at(0), console->bandColor(0));
    EXPECT_EQ(first.at(1), console->bandColor(1));
    EXPECT_NE(first.at(0), first.at(1));
    EXPECT_EQ(first.at(2), first.at(0));

    controller->clearConsole();
    EXPECT_EQ(controller->loggedMessagesCount(), 0u);
    EXPECT_TRUE(controller->consoleString().isEmpty());
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, QString()));
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, QString()));
    const QList<QColor> after = bandColors();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0), first.at(0)) << "the first event after a clear takes the first colour";
    EXPECT_EQ(after.at(1), first.at(1));
}

TEST_F(NetworkLog, ALongEventStaysOnItsBandWithEveryLineBreakKept)
{
    showLog({500, 300});
    KTNetworkLogConsoleView *console = controller->consoleTextView();
    // Sixty lines ended every way a reply may end them, between two short events.
    const QString breaks[] = {u"\n"_s, u"\r\n"_s, u"\r"_s, QString(QChar::ParagraphSeparator)};
    QString content;
    QString saved;
    for (int line = 0; line < 60; ++line) {
        content += u"line %1"_s.arg(line) + breaks[line % 4];
        saved += u"line %1\n"_s.arg(line);
    }
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"first"_s));
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, content));
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"last"_s));
    const QString block = u"Network message sent: 2025-03-04 17:05:09 +0000\nRequest content:\n"_s;
    EXPECT_EQ(controller->consoleString(), u"\n"_s + block + u"first\n\n\n"_s + block + saved.trimmed() + u"\n\n\n"_s + block + u"last\n\n"_s);

    for (const int line : {0, 23, 24, 59}) {
        const QTextCursor found = console->document()->find(u"line %1"_s.arg(line));
        ASSERT_FALSE(found.isNull()) << line;
        console->setTextCursor(found);
        console->ensureCursorVisible();
        const QImage shown = console->viewport()->grab().toImage();
        const int y = int(console->cursorRect().center().y() * shown.devicePixelRatio());
        EXPECT_EQ(shown.pixelColor(0, y), console->bandColor(1)) << "line " << line;
        EXPECT_EQ(shown.pixelColor(shown.width() - 1, y), console->bandColor(1)) << "line " << line;
    }
}

TEST_F(NetworkLog, TheConsoleDrawsItsTextAsFullyShapedTextWouldLook)
{
    // Plain Latin text skips the shaping it does not need, and looks the same; combining marks and other
    // scripts keep it. Each line is drawn in the font the console gave it and in the same font fully shaped.
    const auto drawn = [](const QString &text, const QFont &font) {
        QImage image(900, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(4, 28), text);
        return image;
    };
    struct Line
    {
        QString text;
        bool unshaped;
    };
    const Line lines[] = {
        {u"{\"id\": 12, \"title\": \"<b>&amp;</b> fi fl ff -> => != www\"} Caf\u00e9 \u00df\u00bd"_s, true},
        {u"Cafe\u0301 A\u0308 n\u0303"_s, false},
        {u"\u0645\u0631\u062d\u0628\u0627 \u05e9\u05dc\u05d5\u05dd"_s, false},
        {u"\u65e5\u672c\u8a9e\u306e\u30af\u30ed\u30b9\u30ef\u30fc\u30c9 \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u201cquoted\u201d"_s, false},
    };
    for (const Line &line : lines) {
        controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::response, line.text));
        showLog();
        const QTextCursor found = controller->consoleTextView()->document()->find(line.text);
        ASSERT_FALSE(found.isNull()) << line.text.toStdString();
        const QFont consoleFont = found.charFormat().font();
        EXPECT_EQ(bool(consoleFont.styleStrategy() & QFont::PreferNoShaping), line.unshaped) << line.text.toStdString();
        QFont shaped = consoleFont;
        shaped.setStyleStrategy(QFont::PreferDefault);
        EXPECT_EQ(drawn(line.text, consoleFont), drawn(line.text, shaped)) << line.text.toStdString();
    }
}

TEST_F(NetworkLog, TheViewFollowsTheEndOnlyWhenItWasAtTheBottom)
{
    showLog({500, 200});
    QScrollBar *bar = controller->consoleTextView()->verticalScrollBar();
    for (int i = 0; i < 30; ++i)
        controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"line\nline\nline"_s));
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the bottom, the view follows";

    bar->setValue(3); // the user scrolled up
    const int maximumBefore = bar->maximum();
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"more"_s));
    EXPECT_GT(bar->maximum(), maximumBefore);
    EXPECT_EQ(bar->value(), 3) << "scrolled up, the view stays";

    controller->window()->findChild<QPushButton *>(u"scrollToEndButton"_s)->click();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(NetworkLog, TheViewStaysAtTheEndOfAWrittenOutQueueAndFollowsTheNextEvent)
{
    // Replies whose lines wrap in the console: the lines the view counts change as it lays them out.
    QString reply;
    for (int line = 0; line < 60; ++line)
        reply += u"{\"line\": %1, \"text\": \"%2\"}\n"_s.arg(line).arg(QString(150, u'w'));
    for (int i = 0; i < 200; ++i)
        controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::response, reply));
    // Larger than the screen: the window is fitted to it once it shows, after the queue was written out.
    showLog({2400, 1400});
    QApplication::processEvents();
    KTNetworkLogConsoleView *console = controller->consoleTextView();
    ASSERT_LT(controller->window()->width(), 2400);
    EXPECT_TRUE(console->isAtBottom()) << "the written-out queue ends the view";
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"the next event"_s));
    QApplication::processEvents();
    EXPECT_TRUE(console->isAtBottom()) << "the view follows the next event";
    EXPECT_TRUE(console->viewport()->rect().intersects(console->cursorRect(console->document()->find(u"the next event"_s)))) << "and shows it";
}

TEST_F(NetworkLog, FollowingTheEndLaysOutOnlyWhatTheViewShows)
{
    // An event of 2,400 lines (a hundred blocks of 24) arriving while the view is at the bottom of a console that
    // already scrolls: the view follows to its end, and of the event's lines the append lays out only those the
    // view then shows, not those it passed.
    showLog({500, 900});
    KTNetworkLogConsoleView *console = controller->consoleTextView();
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"first\n"_s.repeated(200)));
    QApplication::processEvents();
    ASSERT_TRUE(console->isAtBottom());
    QString content;
    for (int line = 0; line < 2400; ++line)
        content += u"line %1\n"_s.arg(line);
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::response, content));
    EXPECT_TRUE(console->isAtBottom());
    // The event's first lines, where the change began, are laid out with it; the question is the lines after them.
    QList<QTextBlock> laidOut;
    for (QTextBlock block = console->document()->find(u"line 0"_s).block().next(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0)
            laidOut.append(block);
    }
    ASSERT_FALSE(laidOut.isEmpty());
    EXPECT_EQ(laidOut.last(), console->document()->lastBlock());
    QApplication::processEvents();
    const QRect shown = console->viewport()->rect();
    for (const QTextBlock &block : std::as_const(laidOut)) {
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        EXPECT_TRUE(console->cursorRect(QTextCursor(block)).top() < shown.bottom() && console->cursorRect(end).bottom() > shown.top())
            << "block " << block.blockNumber() << " is laid out but not shown";
    }
}

TEST_F(NetworkLog, TheScrollBarRepaintsOnlyWhenWhatItShowsChanged)
{
    showLog({500, 300});
    KTNetworkLogConsoleView *console = controller->consoleTextView();
    QScrollBar *bar = console->verticalScrollBar();
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::response, u"a line\n"_s.repeated(50'000)));
    QApplication::processEvents();
    ASSERT_TRUE(console->isAtBottom());

    // What the window shows of the bar, against the bar drawn afresh in its present state.
    QWidget *window = controller->window();
    const auto barShownAsItIs = [&] {
        auto *shown = dynamic_cast<QImage *>(window->backingStore()->paintDevice());
        if (!shown)
            return false;
        const QImage drawn = bar->grab().toImage().convertToFormat(shown->format());
        const QRect area(QPoint(bar->mapTo(window, QPoint(0, 0)) * shown->devicePixelRatio()), drawn.size());
        return shown->copy(area) == drawn;
    };
    struct Paints : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    bar->installEventFilter(&paints);

    // A short event in a long console leaves the handle where it was: the bar is not painted again, though its
    // range and value changed.
    for (int i = 0; i < 20; ++i) {
        const int maximum = bar->maximum();
        controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"event %1"_s.arg(i)));
        QApplication::processEvents();
        ASSERT_GT(bar->maximum(), maximum);
        ASSERT_TRUE(console->isAtBottom());
    }
    EXPECT_LE(paints.count, 2);
    EXPECT_TRUE(barShownAsItIs());

    // The user scrolls up, the handle moves: painted at once.
    paints.count = 0;
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    EXPECT_GE(paints.count, 1);
    EXPECT_TRUE(barShownAsItIs());
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::request, u"while scrolled up"_s));
    QApplication::processEvents();
    EXPECT_TRUE(barShownAsItIs()) << "the handle moves up as the range grows";
}

TEST_F(NetworkLog, ClickingBesideTheHandlePagesAsInAnyPlainTextView)
{
    // The same text in the console and in a plain text view of the same size, font and wrapping: a click below the
    // handle and then one above it leave both at the same line.
    showLog({500, 300});
    KTNetworkLogConsoleView *console = controller->consoleTextView();
    QString text;
    for (int line = 0; line < 400; ++line)
        text += u"line %1 %2\n"_s.arg(line).arg(QString(line % 7 * 20, u'x'));
    console->setPlainText(text);
    QPlainTextEdit plain;
    plain.setFrameShape(console->frameShape());
    plain.setFont(console->font());
    plain.setLineWrapMode(console->lineWrapMode());
    plain.setWordWrapMode(console->wordWrapMode());
    plain.document()->setDocumentMargin(console->document()->documentMargin());
    plain.setPlainText(text);
    plain.resize(console->size());
    plain.show();
    QApplication::processEvents();
    for (const auto action : {QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub}) {
        plain.verticalScrollBar()->triggerAction(action);
        console->verticalScrollBar()->triggerAction(action);
        QApplication::processEvents();
        EXPECT_EQ(console->verticalScrollBar()->value(), plain.verticalScrollBar()->value());
        EXPECT_EQ(console->cursorForPosition(QPoint(20, 20)).blockNumber(), plain.cursorForPosition(QPoint(20, 20)).blockNumber());
    }
}

TEST_F(NetworkLog, SavingWritesTheConsolesTextAndRevealsTheFile)
{
    QStringList revealed;
    platform::Workspace::setFileManagerCall([&](const QString &method, const QStringList &uris) {
        revealed.append(method + u' ' + uris.join(u' '));
        return true;
    });
    showLog();
    controller->recordNetworkLoggingEvent(makeEvent(KTNetworkLoggingEventPhase::response, u"{\"name\":\"Zoë\u00a0é 日本 \u200fעברית\"}"_s));
    QTemporaryDir folder;
    const auto saveAs = [&](const QString &path) {
        controller->window()->findChild<QPushButton *>(u"saveButton"_s)->click();
        auto *panel = qobject_cast<QFileDialog *>(platform::attachedSheet(controller->window()));
        if (!panel)
            return false;
        EXPECT_EQ(panel->windowTitle(), u"Save Network Log"_s);
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(panel->selectedFiles().value(0).endsWith(controller->defaultSaveFileName())) << panel->selectedFiles().value(0).toStdString();
        panel->selectFile(path);
        static_cast<QDialog *>(panel)->accept(); // the panel's OK, as a click gives it
        QApplication::processEvents();
        return true;
    };

    const QString path = folder.filePath(u"log.txt"_s);
    ASSERT_TRUE(saveAs(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(bytes, controller->consoleString().toUtf8());
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(u"Zoë\u00a0é 日本 \u200fעברית"_s)) << "every character as it arrived";
    EXPECT_EQ(revealed, QStringList {u"ShowItems "_s + QUrl::fromLocalFile(path).toString()});

    // A destination that cannot be written (its folder is a file): "Save Failed" on the window, nothing revealed.
    QFile blocker(folder.filePath(u"not a folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(saveAs(folder.filePath(u"not a folder/log.txt"_s)));
    auto *alert = qobject_cast<KTAlertPanel *>(platform::attachedSheet(controller->window()));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), u"Save Failed"_s);
    EXPECT_FALSE(alert->informativeText().isEmpty());
    platform::endSheet(alert);
    EXPECT_EQ(revealed.size(), 1);
    platform::Workspace::setFileManagerCall({});
}

/** A logging object as the networking layer's requests are: it builds a new event at each read. */
class FakeExchange : public KTNetworkLogging
{
public:
    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingRequest() const override
    {
        return makeEvent(KTNetworkLoggingEventPhase::request, u"password=hunter2&x=1"_s,
            {{KTNetworkLoggingDiagnosticName::requestURL, QUrl(u"https://ann:pw@host.example/?token=abc&page=2&code=p%40ss%20word"_s)}});
    }
    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingResponse() const override
    {
        return makeEvent(KTNetworkLoggingEventPhase::response, u"{\"session\":\"p@ss word\",\"token\":\"a\\\"b\"}"_s);
    }
    QString stringForLoggingRequestContent() const override { return QString(); }
    QString stringForLoggingResponseContent() const override { return QString(); }
    std::optional<KTNetworkingError> networkingError() const override { return std::nullopt; }
    bool succeeded() const override { return true; }
};

TEST_F(NetworkLog, EventsComeFromTheNetworkNotificationsRedactedWithTheSecretsInUse)
{
    controller->setRequestSensitiveStringsProvider({});
    controller->setResponseSensitiveStringsProvider({});
    const int owner = 0;
    KTSecretsInUse::add(&owner, u"p@ss word"_s);
    showLog();
    auto exchange = std::make_shared<FakeExchange>();
    ktPostNetworkLoggingNotification(KTNetworkRequestSentNotification, exchange);
    ktPostNetworkLoggingNotification(KTNetworkResponseReceivedNotification, exchange);
    // Anything but a logging object is ignored.
    platform::NotificationCenter::defaultCenter().post(KTNetworkRequestSentNotification, &owner);
    platform::NotificationCenter::defaultCenter().post(KTNetworkResponseReceivedNotification, nullptr);
    KTSecretsInUse::removeOwner(&owner);

    EXPECT_EQ(controller->loggedMessagesCount(), 2u);
    const QString text = controller->consoleString();
    EXPECT_TRUE(text.contains(u"URL: https://%5Bredacted%5D:%5Bredacted%5D@host.example/?token=[redacted]&page=2&code=[password]\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Request content:\npassword=[redacted]&x=1\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Response content:\n{\"session\":\"[password]\",token=[redacted]}\n"_s)) << text.toStdString();
    for (const QString &secret : {u"hunter2"_s, u"p@ss"_s, u"p%40ss"_s, u"abc"_s, u"a\\\"b"_s, u":pw@"_s})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
}

TEST_F(NetworkLog, EachEventIsRedactedOnceAndAClientsStringsReplaceTheSecretsInUse)
{
    controller->setRequestSensitiveStringsProvider([] { return QStringList {u"req-secret"_s}; });
    controller->setResponseSensitiveStringsProvider([] { return QStringList {u"resp-secret"_s}; });
    const auto url = QList<std::pair<KTNetworkLoggingDiagnosticName, QVariant>> {
        {KTNetworkLoggingDiagnosticName::requestURL, u"https://host.example/req-secret/resp-secret?user=ann"_s},
        {KTNetworkLoggingDiagnosticName::rpcEndpointURL, QUrl(u"https://u:p@api.example/rpc"_s)}, {KTNetworkLoggingDiagnosticName::httpMethod, u"token=abc"_s}};

    auto request = makeEvent(KTNetworkLoggingEventPhase::request, u"req-secret resp-secret"_s, url);
    controller->ensureRequestContentIsRedacted(*request);
    EXPECT_EQ(request->eventContent, u"[password] resp-secret"_s);
    EXPECT_EQ(
        request->diagnostic(KTNetworkLoggingDiagnosticName::requestURL)->value.toString(), u"https://host.example/[password]/resp-secret?user=[redacted]"_s);
    EXPECT_EQ(
        request->diagnostic(KTNetworkLoggingDiagnosticName::rpcEndpointURL)->value.toString(), u"https://%5Bredacted%5D:%5Bredacted%5D@api.example/rpc"_s);
    EXPECT_EQ(request->diagnostic(KTNetworkLoggingDiagnosticName::httpMethod)->value.toString(), u"token=abc"_s) << "other diagnostics stay";

    auto reply = makeEvent(KTNetworkLoggingEventPhase::response, u"req-secret resp-secret"_s, url);
    controller->ensureResponseContentIsRedacted(*reply);
    EXPECT_EQ(reply->eventContent, u"req-secret [password]"_s);

    // Marked already: shown exactly as marked, diagnostics included.
    auto marked = makeEvent(KTNetworkLoggingEventPhase::request, u"password=abc"_s, url);
    marked->eventContentIsRedacted = true;
    controller->ensureRequestContentIsRedacted(*marked);
    EXPECT_EQ(marked->eventContent, u"password=abc"_s);
    EXPECT_EQ(marked->diagnostic(KTNetworkLoggingDiagnosticName::requestURL)->value.toString(), u"https://host.example/req-secret/resp-secret?user=ann"_s);

    // The OAuth token endpoints' exchanges are replaced whole, empty ones too.
    platform::UserDefaults::standard().setValue(u"KTGoogleOAuthHost"_s, u"accounts.example"_s);
    auto oauth = makeEvent(
        KTNetworkLoggingEventPhase::response, QString(), {{KTNetworkLoggingDiagnosticName::requestURL, u"https://accounts.example/o/oauth2/token"_s}});
    controller->ensureResponseContentIsRedacted(*oauth);
    EXPECT_EQ(oauth->eventContent, u"[Google authentication tokens are not logged for security reasons]"_s);
    platform::UserDefaults::standard().removeObject(u"KTGoogleOAuthHost"_s);
}

TEST_F(NetworkLog, RealExchangesShowTheirOutcomeAndTheirContentWithoutSecrets)
{
    using vantrel::test::LoopbackHTTPServer;
    using vantrel::test::ScriptedResponse;
    // A held secret, as a signed-in source's token would be, and a byte that makes the answer no UTF-8.
    const QByteArray token = "tok3nS3cret";
    const int owner = 0;
    KTSecretsInUse::add(&owner, QString::fromLatin1(token));
    controller->setRequestSensitiveStringsProvider({});
    controller->setResponseSensitiveStringsProvider({});
    struct Case
    {
        const char *name;
        QByteArray method;
        ScriptedResponse answer;
        QStringList shown;
    };
    const Case cases[] = {
        {"not found", "GET", ScriptedResponse::text(404, "gone"), {u"Status code: 404\nSucceeded: NO\n"_s, u"Response content:\ngone"_s}},
        {"server error", "GET", ScriptedResponse::text(500, "broken"), {u"Status code: 500\nSucceeded: NO\n"_s, u"Response content:\nbroken"_s}},
        {"found", "GET", ScriptedResponse::text(200, "fine"), {u"Status code: 200\nSucceeded: YES\nResponse content:\nfine"_s}},
        {"no content", "GET", ScriptedResponse::text(204), {u"Status code: 204\nSucceeded: YES\n"_s}},
        {"head", "HEAD", ScriptedResponse::text(200, "body of a GET"), {u"Status code: 200\nSucceeded: YES\n"_s}},
        {"empty refusal", "GET", ScriptedResponse::text(401), {u"Status code: 401\nSucceeded: NO\n"_s}},
        {"held token in bytes", "GET", ScriptedResponse::text(200, "t=" + token + "\xE9", "text/plain"),
            {u"Response content:\nNSData 13 bytes:\n74 3D 5B 70 61 73 73 77 6F 72 64 5D E9 "_s, u"| t=[password]."_s}},
    };
    LoopbackHTTPServer server;
    for (const Case &c : cases)
        server.setResponse(c.method, QByteArray("/") + QByteArray(c.name).replace(' ', '-'), c.answer);
    showLog();
    for (const Case &c : cases) {
        const QString path = u"/"_s + QString::fromLatin1(c.name).replace(u' ', u'-');
        const auto request = KTHTTPRequest::requestWithURL(server.url(path));
        request->setHTTPMethod(QString::fromLatin1(c.method));
        bool done = false;
        request->send([&done] { done = true; });
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return done; })) << c.name;
        QApplication::processEvents();

        QString reply;
        for (const QString &block : controller->consoleString().split(u"\n\n"_s)) {
            if (block.contains(u"Network reply received"_s) && block.contains(path + u"\n"_s))
                reply = block + u"\n"_s;
        }
        ASSERT_FALSE(reply.isEmpty()) << c.name << ": no reply logged";
        for (const QString &line : c.shown)
            EXPECT_TRUE(reply.contains(line)) << c.name << ": " << line.toStdString() << " is not in\n" << reply.toStdString();
        if (c.shown.filter(u"Response content:"_s).isEmpty()) {
            EXPECT_FALSE(reply.contains(u"Response content:"_s)) << c.name << ": an empty body shows\n" << reply.toStdString();
        }
        EXPECT_FALSE(reply.contains(QString::fromLatin1(token))) << c.name;
        EXPECT_FALSE(reply.contains(u"74 6F 6B 33"_s)) << c.name << ": the token shows as bytes\n" << reply.toStdString();
    }
    KTSecretsInUse::removeOwner(&owner);
}

} // namespace
