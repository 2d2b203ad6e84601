// Photographs, on a real display (scripts/screenshots runs it under Xvfb), a current-clue label with an HTML
// clue in a small test window in the light and dark palettes, the same plain clues drawn through the web page
// and as styled text side by side (with and without an excluded band), a web window showing an HTML string, and
// the About window and the acknowledgements window in both palettes. A web view draws in a process of its own,
// so the Xvfb screen is captured rather than the widgets.

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Web/KTAboutBoxController.h>
#include <KTUIKit/Web/KTWebContentLabel.h>
#include <KTUIKit/Web/KTWebWindowController.h>
#include <KTUIKit/Web/KTWebWindowFactories.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/Web/WebEngineProcess.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

QString outputFolder(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--output")
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QDir::currentPath();
}

QString scaleSuffix()
{
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() ? u"@1x"_s : u"@"_s + QString::fromLatin1(scale) + u'x';
}

bool saveScreen(QWidget *window, const QString &path)
{
    QTest::qWait(2500); // let the page's process draw its frames
    QScreen *screen = window->screen();
    const QRect frame = window->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

bool labelShot(const QString &folder, platform::Appearance::Name appearance, const QString &name)
{
    // The whole application in the appearance, as a user sets it: the label's text colour is resolved in the
    // application's appearance.
    platform::Appearance::setApplicationAppearance(platform::Appearance::named(appearance));
    QWidget window;
    platform::Appearance::setAppearance(&window, platform::Appearance::named(appearance));
    window.setWindowTitle(u"Current clue"_s);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    auto *heading = new QLabel(u"14 Across"_s, &window);
    layout->addWidget(heading);
    auto *label = new KTWebContentLabel(QRect(0, 0, 520, 40), &window);
    label->setMinimumSize(520, 40);
    layout->addWidget(label);
    window.move(40, 40);
    window.show();
    QSignalSpy updated(label, &KTWebContentLabel::contentUpdated);
    label->setHtmlString(
        u"<span class='clueText' style='font-family: sans-serif'>Bird’s “nest” in <i>Swan Lake</i>, say — "
        "<img alt='a star' src='data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2224%22 height=%2224%22%3E%3Cpath d=%22M12 2l3 7h7l-6 4 2 7-6-4-6 4 2-7-6-4h7z%22 fill=%22%23000%22/%3E%3C/svg%3E'> (5)</span>"_s);
    if (!QTest::qWaitFor([&] { return !updated.isEmpty(); }, 120'000))
        std::printf("the label did not update; photographing it as it is\n");
    const bool ok = saveScreen(&window, folder + u'/' + name + scaleSuffix() + u".png"_s);
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok;
}

/** One clue as the puzzle window hands it to its current-clue label. */
QString puzzleWindowClue(const QString &number, const QString &text)
{
    return u"<div class='clue' style='display: flex; align-items: baseline;  font-family: -apple-system;'><span class='clueNumber'>"_s + number
        + u"</span><span class='clueNumberSpacer'>&nbsp;</span><span class='clueText'>"_s + text + u"</span></div>"_s;
}

/**
 * Pairs of current-clue labels (44 points high, as in the puzzle window) showing the same plain clue, the upper
 * one drawn through the web page and the lower one as styled text: a short clue, a long one that wraps, and one
 * with an excluded band in the middle (marked by a grey box above the pair).
 */
bool labelPathsShot(const QString &folder, platform::Appearance::Name appearance, const QString &name)
{
    platform::Appearance::setApplicationAppearance(platform::Appearance::named(appearance));
    QWidget window;
    platform::Appearance::setAppearance(&window, platform::Appearance::named(appearance));
    window.setWindowTitle(u"Current clue: web page and styled text"_s);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    struct Pair
    {
        QString html;
        std::optional<KTWebContentLabel::Band> band;
    };
    const QList<Pair> pairs {
        {puzzleWindowClue(u"1a."_s, u"Egg: Prefix"_s), std::nullopt},
        {puzzleWindowClue(u"15a."_s, u"Whom Uncle Sam wants, on an old poster of the First World War, in <i>bold</i> letters"_s), std::nullopt},
        {puzzleWindowClue(u"22d."_s, u"Bird's \"nest\" in <i>Swan Lake</i>, say"_s), KTWebContentLabel::Band {220.0, 380.0}},
    };
    QList<KTWebContentLabel *> labels;
    for (const Pair &pair : pairs) {
        if (pair.band) {
            auto *marker = new QWidget(&window);
            marker->setFixedSize(640, 6);
            marker->setStyleSheet(
                u"background: qlineargradient(x1:0, x2:1, stop:0 transparent, stop:0.3437 transparent, stop:0.3438 grey, stop:0.5937 grey, stop:0.5938 transparent)"_s);
            layout->addWidget(marker);
        }
        for (const bool web : {true, false}) {
            auto *caption = new QLabel(web ? u"web page"_s : u"styled text"_s, &window);
            QFont small = caption->font();
            small.setPointSizeF(small.pointSizeF() * 0.8);
            caption->setFont(small);
            layout->addWidget(caption);
            auto *label = new KTWebContentLabel(QRect(0, 0, 640, 44), &window);
            label->setFixedSize(640, 44);
            if (web)
                label->setRendering(KTWebContentLabel::Rendering::webPage);
            label->setExcludedBand(pair.band);
            label->setHtmlString(pair.html);
            layout->addWidget(label);
            labels.append(label);
        }
    }
    window.move(40, 40);
    window.show();
    if (!QTest::qWaitFor([&] { return std::all_of(labels.begin(), labels.end(), [](const KTWebContentLabel *l) { return l->hasShownContent(); }); }, 120'000))
        std::printf("not every label showed its clue; photographing them as they are\n");
    const bool ok = saveScreen(&window, folder + u'/' + name + scaleSuffix() + u".png"_s);
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok;
}

bool windowShot(const QString &folder)
{
    KTWebWindowController controller(
        KTWebContent::htmlContent(u"<!DOCTYPE html><html><head><title>What’s new in Vantrel</title></head><body style='font-family: sans-serif'>"
                                  "<h2>What’s new</h2><p>Puzzles from your sources now arrive each morning.</p>"
                                  "<ul><li>Faster opening of large libraries</li><li>Clues with pictures follow the dark appearance</li></ul>"
                                  "<p><a href='https://example.org/notes'>Release notes</a></p></body></html>"_s),
        std::nullopt, std::nullopt);
    controller.window()->move(60, 60);
    controller.showWindow();
    // Sized once on screen: the loading indicator goes then.
    if (!QTest::qWaitFor([&] { return controller.loadingProgressContainerView()->isHidden(); }, 120'000))
        std::printf("the web window did not finish loading; photographing it as it is\n");
    return saveScreen(controller.window(), folder + u"/web-window"_s + scaleSuffix() + u".png"_s);
}

/** A small crossword grid as the application's icon. */
QIcon gridIcon()
{
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::black, 4));
    painter.drawRoundedRect(QRectF(6, 6, 116, 116), 10, 10);
    const int cell = 116 / 5;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            const QRect square(6 + column * cell, 6 + row * cell, cell, cell);
            if ((row + column) % 4 == 1)
                painter.fillRect(square.adjusted(2, 2, -2, -2), Qt::black);
        }
    }
    painter.setPen(QPen(Qt::black, 2));
    for (int i = 1; i < 5; ++i) {
        painter.drawLine(6 + i * cell, 6, 6 + i * cell, 122);
        painter.drawLine(6, 6 + i * cell, 122, 6 + i * cell);
    }
    return QIcon(pixmap);
}

bool aboutShot(const QString &folder, platform::Appearance::Name appearance, const QString &name)
{
    KTAboutBoxController controller(nullptr,
        {{u"maker"_s, u"[Fenwary](https://www.fenwary.com/)"_s}, {u"thanks"_s, u"Everyone who sent in puzzles & corrections"_s},
            {u"long"_s, u"Crossword grids drawn by hand since 2009."_s}});
    platform::Appearance::setAppearance(controller.window(), platform::Appearance::named(appearance));
    QSignalSpy sized(controller.aboutBoxViewController(), &KTAboutBoxViewController::creditsSized);
    controller.showAboutBox();
    if (!QTest::qWaitFor([&] { return !sized.isEmpty(); }, 120'000))
        std::printf("the credits were not sized; photographing the window as it is\n");
    return saveScreen(controller.window(), folder + u'/' + name + scaleSuffix() + u".png"_s);
}

bool acknowledgementsShot(const QString &folder, platform::Appearance::Name appearance, const QString &name)
{
    // As the user would ask for it: through the application's own URL, in the application's appearance.
    platform::Appearance::setApplicationAppearance(platform::Appearance::named(appearance));
    KTApplicationDelegate delegate;
    delegate.handleEventRequestToOpenURL(QUrl(KTUserInterfaceApplicationDelegate::ktApplicationSpecificURLScheme() + u"://acknowledgements"_s));
    auto *controller = dynamic_cast<KTWebWindowController *>(delegate.acknowledgementsController());
    bool ok = false;
    if (controller) {
        // Sized once on screen: the loading indicator goes then.
        if (!QTest::qWaitFor([&] { return controller->loadingProgressContainerView()->isHidden(); }, 120'000))
            std::printf("the acknowledgements did not finish loading; photographing them as they are\n");
        ok = saveScreen(controller->window(), folder + u'/' + name + scaleSuffix() + u".png"_s);
    }
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    platform::WebEngineProcess::prepareBeforeApplication();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(gridIcon());
    KTInstallWebWindowFactories();
    const QString folder = outputFolder(argc, argv);
    QDir().mkpath(folder);
    bool ok = labelShot(folder, platform::Appearance::Name::Light, u"clue-label-light"_s);
    ok = labelShot(folder, platform::Appearance::Name::Dark, u"clue-label-dark"_s) && ok;
    ok = labelPathsShot(folder, platform::Appearance::Name::Light, u"clue-label-paths-light"_s) && ok;
    ok = labelPathsShot(folder, platform::Appearance::Name::Dark, u"clue-label-paths-dark"_s) && ok;
    ok = windowShot(folder) && ok;
    ok = aboutShot(folder, platform::Appearance::Name::Light, u"about-light"_s) && ok;
    ok = aboutShot(folder, platform::Appearance::Name::Dark, u"about-dark"_s) && ok;
    ok = acknowledgementsShot(folder, platform::Appearance::Name::Light, u"acknowledgements-light"_s) && ok;
    ok = acknowledgementsShot(folder, platform::Appearance::Name::Dark, u"acknowledgements-dark"_s) && ok;
    return ok ? 0 : 1;
}
