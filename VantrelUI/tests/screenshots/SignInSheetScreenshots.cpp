// The New York Times' web sign-in photographed on a real display (run under Xvfb): the application-modal window
// showing a sign-in page of the loopback server, in the light and the dark appearance. A web view draws in a
// process of its own, so the screen is captured rather than the widgets.

#include <VantrelUI/Sources/NewYorkTimesAuthenticationViewController.h>

#include <KTUIKit/Web/KTWebContentViewController.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{

// A sign-in page of the publisher's kind, with styles for both appearances of its own.
const QByteArray SignInPage = R"html(<!DOCTYPE html><html><head><title>Log in to your account</title>
<meta name="color-scheme" content="light dark">
<style>
body { font-family: 'DejaVu Sans', sans-serif; margin: 0; padding: 32px 48px; width: 360px; }
h1 { font-size: 22px; margin: 0 0 8px; }
p { color: #666; font-size: 14px; }
label { display: block; font-size: 13px; margin: 16px 0 4px; }
input { box-sizing: border-box; width: 100%; padding: 8px; font-size: 14px; border: 1px solid #999; border-radius: 4px; }
button { margin-top: 20px; width: 100%; padding: 10px; font-size: 15px; background: #326891; color: white; border: 0; border-radius: 4px; }
a { display: block; margin-top: 16px; font-size: 13px; color: #326891; }
</style></head>
<body>
<h1>Log in to your account</h1>
<p>Subscribers download the daily crossword after signing in.</p>
<label for="email">Email address</label><input id="email" type="email" value="solver@example.com">
<label for="password">Password</label><input id="password" type="password" value="secret">
<button>Log In</button>
<a href="/auth/forgot">Forgot your password?</a>
</body></html>)html";

} // namespace

int main(int argc, char **argv)
{
    vantrel::test::prepareWebEngine();
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());
    vantrel::test::LoopbackHTTPServer server;
    server.setResponse("GET", "/auth/login", vantrel::test::ScriptedResponse::text(200, SignInPage, "text/html; charset=utf-8"));
    NewYorkTimesAuthenticationViewController::setPublisherDomainSuffix(u".publisher.localhost"_s);
    bool ok = true;
    for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
             {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
        platform::Appearance::setApplicationAppearance(appearance);
        auto *sheet = new NewYorkTimesAuthenticationViewController(
            QUrl(u"http://signin.publisher.localhost:%1/auth/login"_s.arg(server.port())), u"/* detects the end of a sign-in */"_s);
        QWidget *window = sheet->webWindowController()->window();
        bool saved = false;
        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (platform::modalWindow() != window || !sheet->webContentViewController()->contentHasLoaded() || saved)
                return;
            saved = true;
            // Time for the page's process to draw its frames, then the window closes as its close button would.
            QTimer::singleShot(2500, window, [&] {
                ok &= vantrel::test::saveWindowShot(window, folder, u"sign-in-window-%1-%2x.png"_s.arg(QLatin1String(name), scale));
                window->close();
            });
        });
        poll.start();
        bool finished = false;
        sheet->present(std::nullopt, [&](bool) { finished = true; });
        ok &= QTest::qWaitFor([&] { return finished; }, 60000);
        delete sheet;
    }
    return ok ? 0 : 1;
}
