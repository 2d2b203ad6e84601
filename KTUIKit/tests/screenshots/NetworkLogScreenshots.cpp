// Screenshots of the network log window in the light and the dark appearance: a request, its reply, a redacted
// form post and a failed exchange on their alternating bands, then the window with its save sheet, then after a
// long session watched live. Run under Xvfb by scripts/screenshots (once per scale); the PNGs go to the folder
// given with --output.

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/NetworkLog/KTNetworkLogWindowController.h>

#include <KTFoundation/HTTP/KTNetworkingError.h>

#include <Platform/UI/Windows/Sheets.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include "KitScreenshotSupport.h"

using namespace Qt::StringLiterals;

namespace
{

std::shared_ptr<KTNetworkLoggingEvent> event(KTNetworkLoggingEventPhase phase, const QString &content, const QString &url, const QString &method,
    int status = -1, std::optional<KTNetworkingError> error = std::nullopt)
{
    auto made = std::make_shared<KTNetworkLoggingEvent>(phase, content, std::move(error));
    made->eventDate = platform::Date::fromQDateTime(QDateTime(QDate(2026, 12, 17), QTime(9, 41, 7), Qt::UTC));
    made->addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(KTNetworkLoggingDiagnosticName::requestURL, QString(), QUrl(url)));
    if (!method.isEmpty())
        made->addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(KTNetworkLoggingDiagnosticName::httpMethod, QString(), method));
    if (status >= 0)
        made->addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(KTNetworkLoggingDiagnosticName::statusCode, QString(), qlonglong(status)));
    return made;
}

void record(KTNetworkLogWindowController &log)
{
    using Phase = KTNetworkLoggingEventPhase;
    const QString puzzle = u"https://puzzles.example/daily/2026-12-17.puz?user=ann&format=puz"_s;
    log.recordNetworkLoggingEvent(event(Phase::request, QString(), puzzle, u"GET"_s));
    log.recordNetworkLoggingEvent(event(Phase::response, u"ACROSS&DOWN\n21 x 21, 142 clues"_s, puzzle, QString(), 200));
    const QString signIn = u"https://ann:s3cret@accounts.example/session"_s;
    log.recordNetworkLoggingEvent(event(Phase::request, u"user=ann&password=p%40ss+word&remember=1"_s, signIn, u"POST"_s));
    log.recordNetworkLoggingEvent(event(Phase::response, u"{\"user\": \"ann\", \"token\": \"eyJhbGciOi\\\"x\", \"expires\": 3600}"_s, signIn, QString(), 200));
    const QString feed = u"https://news.example/feed.rss"_s;
    log.recordNetworkLoggingEvent(event(Phase::request, QString(), feed, u"GET"_s));
    log.recordNetworkLoggingEvent(event(Phase::response, QString(), feed, QString(), 0,
        KTNetworkingError::networkingErrorWithCode(-1004, {{u"NSLocalizedDescription"_s, u"Could not connect to the server."_s}})));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kitshots::readArguments(app);
    for (const QString &appearance : {u"light"_s, u"dark"_s}) {
        if (appearance == u"light"_s)
            switchToLightAppearance();
        else
            switchToDarkAppearance();
        KTNetworkLogWindowController log;
        log.setRequestSensitiveStringsProvider([] { return QStringList {u"s3cret"_s}; });
        QWidget *window = log.window();
        window->move(20, 20);
        record(log);
        log.showWindow();
        kitshots::settle();
        kitshots::saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), u"network-log-"_s + appearance);

        window->findChild<QPushButton *>(u"saveButton"_s)->click();
        kitshots::settle();
        kitshots::saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), u"network-log-save-"_s + appearance);
        if (QWidget *sheet = platform::attachedSheet(window))
            platform::endSheet(sheet, 0);
        kitshots::settle();

        // A long session watched live: the view follows the end, and the scroll bar's handle sits at the bottom.
        for (int round = 0; round < 60; ++round) {
            record(log);
            QApplication::processEvents();
        }
        kitshots::settle();
        kitshots::saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), u"network-log-long-"_s + appearance);
    }
    return 0;
}
