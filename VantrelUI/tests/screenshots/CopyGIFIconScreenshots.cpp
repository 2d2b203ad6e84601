// The Copy GIF icon photographed on a real display (run under Xvfb): a button showing it at rest and glowing, and
// the glowing icon of a drag, in the light and the dark desktop palettes. "--output <folder>" names the folder the
// PNGs go to.

#include <VantrelUI/Completion/CopyGIFIcon.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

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
        QList<QPushButton *> buttons;
        for (int i = 0; i < 2; ++i) {
            buttons.append(new QPushButton(VantrelUILocalizedString(u"Copy GIF"_s)));
            row->addWidget(buttons.last());
        }
        auto *dragImage = new QLabel;
        row->addWidget(dragImage);
        window.move(40, 40);
        window.show();
        ok &= QTest::qWaitForWindowExposed(&window);
        for (int i = 0; i < 2; ++i) {
            const CopyGIFIcon icon = CopyGIFIcon::forWidget(*buttons.at(i), i);
            buttons.at(i)->setIconSize(icon.size().toSize());
            buttons.at(i)->setIcon(icon.icon());
        }
        dragImage->setPixmap(QPixmap::fromImage(CopyGIFIcon::dragImage(window.devicePixelRatioF(), window.palette().color(QPalette::ButtonText))));
        QTest::qWait(200);
        ok &= vantrel::test::saveWindowShot(&window, folder, u"copy-gif-icon-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
    }
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok ? 0 : 1;
}
