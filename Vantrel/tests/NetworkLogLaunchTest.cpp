// The network log through a real launch: exchanges that carry the user's secrets are made against the loopback
// server before anyone opens the log; the Window menu's "Network Log" then shows every one of them, and neither
// the console nor a saved copy holds any secret in any of the forms it travelled in.

#include "LaunchTestSupport.h"

#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <KTFoundation/Authentication/KTAuthentication.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <KTUIKit/NetworkLog/KTNetworkLogConsoleView.h>
#include <KTUIKit/NetworkLog/KTNetworkLogWindowController.h>
#include <KTWebClientCore/Calls/KTWebFormParameter.h>
#include <KTWebClientCore/Calls/KTWebFormPostingCall.h>
#include <KTWebClientCore/Calls/KTWebFormURLEncodedRequest.h>
#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Services/Workspace.h>
#include <Platform/UI/Windows/Sheets.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

namespace
{

// The user's sign-in to a puzzle source, a password given in a URL, and the session token a server handed out.
const QString SourcePassword = u"p@ss word/ü&1"_s;
const QString URLPassword = u"url-pa55!"_s;
// The quote, slash, plus, equals sign and non-ASCII letter are each changed by some of the
// encodings below, so a log that masks only the plain text would show.
const QString SessionToken = u"tok\"en/+é=9"_s;

/** Every form a secret can travel in here, made independently of the log's own list. */
QStringList travellingForms(const QString &secret)
{
    // The plain text, the HTML form, in which "&" becomes "&amp;", and the JSON form, in which a
    // quote gets a backslash. dump() puts quotes around the whole string; chopped(1).mid(1) takes
    // them off again.
    QStringList forms {secret, secret.toHtmlEscaped(), QString::fromStdString(nlohmann::json(secret.toStdString()).dump()).chopped(1).mid(1)};
    // Each set names characters left unencoded, because encoders differ: with the empty set "@"
    // becomes "%40", with the others it stays.
    for (const QByteArray &kept : {QByteArray(), QByteArray("@"), QByteArray("!$&'()*+,;=:@/"), QByteArray("!$'()*,;:@/?")}) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret, kept));
        // Hex digits may be written in either case, "%2F" or "%2f", and a space as "%20" or "+".
        // Lowering the whole string is harmless only because the secrets contain no capital
        // letters.
        forms << encoded << encoded.toLower() << QString(encoded).replace(u"%20"_s, u"+"_s);
    }
    // The application's own encoders are added too, in case their output differs from all of the
    // above.
    forms << stringEncodedForURLParameterValue(secret) << stringEncodedForWWWFormURLEncoding(secret) << wwwFormURLEncodedString(secret.toUtf8());
    forms.removeDuplicates();
    return forms;
}

// Sends the request and waits for its completion, whether the exchange succeeded or not; the
// result only says that it ended in time.
bool sendAndWait(const std::shared_ptr<KTHTTPRequest> &request)
{
    // The flag is shared with the completion, which may still run after a wait that gave up, when
    // this function's locals are gone.
    auto done = std::make_shared<bool>(false);
    request->send([done] { *done = true; });
    return waitUntil([&] { return *done; });
}

// Launches, makes six exchanges with the log window still unloaded, then opens the log and checks
// the console, the saved copy and the Close key in that order. The later parts need the window the
// earlier ones opened.
TEST(LaunchNetworkLog, EveryExchangeSinceTheLaunchShowsAndNoSecretInAnyForm)
{
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    platform::MainQueue::drain();

    // The sign-in has to hold both the password and the token before the first exchange is made,
    // and it lives until the test ends.
    const auto signIn = KTAuthentication::simpleAuthentication(u"ann"_s, SourcePassword);
    signIn->setAuthenticationPersistenceToken(SessionToken);
    LoopbackHTTPServer server;
    ASSERT_TRUE(server.isListening());
    // Encoded because the password contains "/" and "&", which would otherwise split the path and
    // end the query value.
    const QByteArray encodedPassword = stringEncodedForURLParameterValue(SourcePassword).toLatin1();
    server.setResponse("GET", "/private", ScriptedResponse::text(200, "private"));
    server.setResponse("GET", "/dl/" + encodedPassword + "/puzzle.puz", ScriptedResponse::text(200, "puzzle"));
    server.setResponse("POST", "/form", ScriptedResponse::text(200, "signed in"));
    server.setResponse("POST", "/multipart", ScriptedResponse::text(200, "uploaded"));
    // The quote inside the last token is escaped in the JSON text. Masking that stopped at it
    // would leave "unique9" readable, which is checked for separately below.
    nlohmann::json reply {{"user", "ann"}, {"session", SessionToken.toStdString()}, {"token", "zq\"unique9"}};
    server.setResponse("GET", "/session", ScriptedResponse::text(200, QByteArray::fromStdString(reply.dump()), "application/json"));
    // A port nobody listens on any more: the exchange fails at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port is read while the probe still listens, as serverPort() gives 0 once it is closed.
    const QUrl refused(u"http://127.0.0.1:%1/fail/"_s.arg(probe.serverPort()) + QString::fromLatin1(encodedPassword));
    probe.close();

    QUrl withCredentials = server.url(u"/private"_s);
    withCredentials.setUserName(u"ann"_s);
    withCredentials.setPassword(URLPassword);
    // Carries the password twice: as a path segment, where no name marks it, and under "code".
    const QUrl download(
        server.url().toString() + u"dl/"_s + QString::fromLatin1(encodedPassword) + u"/puzzle.puz?code="_s + QString::fromLatin1(encodedPassword));
    const auto form = KTHTTPRequest::make<KTWebFormURLEncodedRequest>(server.url(u"/form"_s));
    form->addRequestParameter(KTWebFormParameter::parameterWithName(u"user"_s, u"ann"_s));
    form->addRequestParameter(KTWebFormParameter::parameterWithName(u"password"_s, SourcePassword));
    form->addRequestParameter(KTWebFormParameter::parameterWithName(u"remember"_s, u"1"_s));
    const auto multipart = KTHTTPRequest::make<KTWebFormPostingCall>(server.url(u"/multipart"_s));
    multipart->addStringFormSection(u"login"_s, u"ann"_s);
    multipart->addStringFormSection(u"pin"_s, SourcePassword);
    // The failed exchange has to stay last, since the check after the loop takes it from the end
    // of the list.
    const QList<std::pair<const char *, std::shared_ptr<KTHTTPRequest>>> exchanges {
        {"URL with user and password", KTHTTPRequest::requestWithURL(withCredentials)},
        {"password in a path and under an unlisted query name", KTHTTPRequest::requestWithURL(download)},
        {"URL-encoded post", form},
        {"multipart post", multipart},
        {"JSON reply with the session token", KTHTTPRequest::requestWithURL(server.url(u"/session"_s))},
        {"failed exchange", KTHTTPRequest::requestWithURL(refused)},
    };
    for (const auto &[name, request] : exchanges)
        ASSERT_TRUE(sendAndWait(request)) << name;
    ASSERT_FALSE(exchanges.constLast().second->succeeded());
    // Guards against an empty proof: had the form never been sent with its password field, the log
    // could not have shown it either.
    ASSERT_EQ(server.requestsFor("/form").value(0).body.count("password="), 1) << "the secret really travelled";

    // Opened only now, from the Window menu.
    KTNetworkLogWindowController *log = KTNetworkLogWindowController::shared();
    // The window does not exist yet, so everything the console shows later was recorded without
    // it.
    EXPECT_FALSE(log->isWindowLoaded());
    QAction *item = vantrelMenuItem(u"Window"_s, u"showNetworkLog:"_s);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), u"Network Log"_s);
    item->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(log->isWindowLoaded());
    EXPECT_TRUE(log->window()->isVisible());
    // Once the window is open no event is left waiting; the earlier ones have to be in the console
    // text.
    EXPECT_TRUE(log->pendingNetworkLogEvents().isEmpty());

    const QString text = log->consoleString();
    // At least six of each, not exactly six, so that an exchange made by the launch itself does
    // not fail the test.
    EXPECT_GE(text.count(u"Network message sent:"_s), int(exchanges.size()));
    EXPECT_GE(text.count(u"Network reply received:"_s), int(exchanges.size()));
    // Shows that the exchanges are logged with the secret replaced, not left out. In the path and
    // under "code" the mask is [password]; values of the "password" and "token" fields show as
    // [redacted]. "Succeeded: NO" comes from the refused connection.
    for (const QString &seen : {u"/private"_s, u"/dl/[password]/puzzle.puz?code=[password]"_s, u"password=[redacted]"_s, u"/multipart"_s, u"/session"_s,
             u"token=[redacted]"_s, u"/fail/[password]"_s, u"Succeeded: NO"_s})
        EXPECT_TRUE(text.contains(seen)) << seen.toStdString() << "\n" << text.toStdString();

    // Tries every form of all three secrets against the text; where and the form name the leak
    // when one is found.
    const auto expectNoSecret = [](const QString &shown, const char *where) {
        for (const QString &secret : {SourcePassword, URLPassword, SessionToken})
            for (const QString &form : travellingForms(secret))
                EXPECT_FALSE(shown.contains(form)) << where << ": " << form.toStdString();
        EXPECT_FALSE(shown.contains(u"unique9"_s)) << where << ": the rest of a token after an escaped quote";
    };
    expectNoSecret(text, "console");

    // Saved: the same text, with no secret either.
    QStringList revealed;
    // Stands in for the desktop's file manager and only notes what it is asked to reveal. It
    // captures a local by reference, so it is taken out again below.
    platform::Workspace::setFileManagerCall([&](const QString &, const QStringList &uris) {
        revealed += uris;
        return true;
    });
    QTemporaryDir folder;
    log->window()->findChild<QPushButton *>(u"saveButton"_s)->click();
    // The save panel is a sheet attached to the log window, so it is fetched from there and driven
    // without blocking the test.
    auto *panel = qobject_cast<QFileDialog *>(platform::attachedSheet(log->window()));
    ASSERT_NE(panel, nullptr);
    const QString path = folder.filePath(u"Vantrel Network Log.txt"_s);
    panel->selectFile(path);
    // The cast is needed because accept() is protected in QFileDialog but public in QDialog.
    static_cast<QDialog *>(panel)->accept(); // the panel's OK, as a click gives it
    QCoreApplication::processEvents();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString savedText = QString::fromUtf8(saved.readAll());
    // Compared with the console as it is now, not with the text read before saving.
    EXPECT_EQ(savedText, log->consoleString());
    expectNoSecret(savedText, "saved file");
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(QUrl(revealed.constFirst()).toLocalFile(), path) << "the saved file is shown in the file manager";
    platform::Workspace::setFileManagerCall({});

    // The window carries the application's menus, so their keys work while it is in front: Close's closes it.
    ASSERT_NE(log->window()->findChild<KTMainMenuBar *>(), nullptr);
    log->window()->activateWindow();
    // Key events reach a menu shortcut only in the active window, so the log window is made active
    // before the Close key is sent.
    QApplication::setActiveWindow(log->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(log->window()));
    QAction *close = vantrelMenuItem(u"File"_s, u"performClose:"_s);
    ASSERT_NE(close, nullptr);
    // The platform's key for Close (Ctrl+W, or Ctrl+F4 where the platform's bindings say so).
    QTest::keySequence(log->window(), close->shortcut());
    QCoreApplication::processEvents();
    // Close has to act on the log window through the shared menu, although no puzzle document is
    // open.
    EXPECT_FALSE(log->window()->isVisible());
}

} // namespace
