// The Copy GIF button photographed on a real display (run under Xvfb): at rest and glowing under the pointer,
// beside the glowing icon of a drag, in the light and the dark desktop palettes. "--output <folder>" names the
// folder the PNGs go to.

#include <VantrelUI/Completion/CopyGIFButton.h>
#include <VantrelUI/Completion/CopyGIFIcon.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;

    const std::pair<std::optional<platform::Appearance>, const char *> appearances[] = {
        {std::nullopt, "light"},
        {platform::Appearance(platform::Appearance::Name::Dark), "dark"},
    };
    for (const auto &[appearance, name] : appearances) {
        platform::Appearance::setApplicationAppearance(appearance);
        QWidget window;
        window.setWindowTitle(u"Copy GIF"_s);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(24);
        auto *resting = new CopyGIFButton;
        auto *hovered = new CopyGIFButton;
        auto *dragImage = new QLabel;
        row->addWidget(resting);
        row->addWidget(hovered);
        row->addWidget(dragImage);
        window.move(40, 40);
        window.show();
        ok &= QTest::qWaitForWindowExposed(&window);
        dragImage->setPixmap(QPixmap::fromImage(CopyGIFIcon::dragImage(window.devicePixelRatioF(), window.palette().color(QPalette::ButtonText))));
        // The real pointer, moved by the X server, so the button hears of it as it would from a person.
        QTest::qWait(200); // the window manager places the window first
        QCursor::setPos(window.mapToGlobal(QPoint(2, 2)));
        QTest::qWait(100);
        QCursor::setPos(hovered->mapToGlobal(hovered->rect().center()));
        QTest::qWait(400); // the glow's animation, on the real clock
        if (hovered->glow() != 1.0) {
            std::printf("FAILED the button under the pointer does not glow (%s)\n", name);
            ok = false;
        }
        ok &= vantrel::test::saveWindowShot(&window, folder, u"copy-gif-button-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
    }
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok ? 0 : 1;
}
