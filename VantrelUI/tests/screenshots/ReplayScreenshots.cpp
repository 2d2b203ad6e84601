// The replay window photographed on a real display (scripts/screenshots runs it under Xvfb): mid-replay with
// its fading trail and at its end, in the light and the dark desktop palettes; and four frames of the animated
// GIF saved as PNG (the opening picture, a step with its trail and selected square, the shimmer, the last).

#include <VantrelUI/Replay/ReplayAnimationBuilder.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/Replay/SolvingReplayWindowController.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <tests/support/ScreenshotSupport.h>

#include "ReplayScreenshotSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

bool saveFrame(const QImage &image, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());
    auto clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(100000));
    platform::ScopedClock scope(clock);
    const auto puzzle = vantrel::test::solvedReplayPuzzle();
    if (!puzzle) {
        std::printf("FAILED: the fixture puzzle is missing\n");
        return 1;
    }
    bool ok = true;
    const auto advance = [&](double seconds) {
        for (double done = 0; done < seconds; done += 1.0 / 30.0) {
            clock->advance(1.0 / 30.0);
            QCoreApplication::processEvents();
        }
        QTest::qWait(150);
    };
    for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
             {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
        platform::Appearance::setApplicationAppearance(appearance);
        SolvingReplayWindowController window(puzzle);
        window.window()->move(40, 40);
        window.showWindow();
        ok &= QTest::qWaitForWindowExposed(window.window());
        SolvingReplayContentViewController *replay = window.replayContentViewController();
        replay->togglePlayback();
        advance(replay->replayEngine()->targetDuration() == ReplayDuration::seconds15 ? 7.0 : 2.0);
        ok &= vantrel::test::saveWindowShot(window.window(), folder, u"replay-mid-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        advance(30);
        ok &= vantrel::test::saveWindowShot(window.window(), folder, u"replay-end-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        window.window()->close();
    }
    platform::Appearance::setApplicationAppearance(std::nullopt);

    // Four frames of the GIF the replay exports, as the receiver sees them.
    SolvingReplayContentViewController replay(puzzle, SolvingReplayContentViewController::ControlsPlacement::bottomBar);
    const auto frames = replay.makeAnimationBuilder(replay.currentAnimationSettings())->buildAll();
    if (frames.size() < 40) {
        std::printf("FAILED: only %zu frames\n", frames.size());
        return 1;
    }
    ok &= saveFrame(frames.front().image, folder, u"gif-opening@%1x.png"_s.arg(scale));
    ok &= saveFrame(frames.at(frames.size() / 3).image, folder, u"gif-step@%1x.png"_s.arg(scale));
    ok &= saveFrame(frames.at(frames.size() - 10).image, folder, u"gif-shimmer@%1x.png"_s.arg(scale));
    ok &= saveFrame(frames.back().image, folder, u"gif-last@%1x.png"_s.arg(scale));
    return ok ? 0 : 1;
}
