// The completion window photographed on a real display (scripts/screenshots runs it under Xvfb), in the light and
// the dark desktop palettes: with the badge at rest, mid-replay, with "Preparing…" and "Copied!" beside Copy GIF,
// with the pointer over Copy GIF; and the sidebar alone, narrowed until the options take two rows and the buttons
// stack, and in the adaptive compact forms.

#include "ReplayScreenshotSupport.h"

#include <VantrelUI/Completion/CompletionSidebarControls.h>
#include <VantrelUI/Completion/CompletionSidebarModel.h>
#include <VantrelUI/Completion/CompletionSidebarView.h>
#include <VantrelUI/Completion/CompletionWindowController.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

// For each appearance the completion window is photographed first and destroyed, then the sidebar
// alone in three forms. A failed shot only clears ok, so the remaining pictures are still taken
// and the exit code reports the failure at the end.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());
    // The replay follows this clock, so it moves only when advance() is called and the pictures do
    // not depend on how fast the machine is.
    auto clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(100000));
    platform::ScopedClock scope(clock);
    const auto puzzle = vantrel::test::solvedReplayPuzzle();
    if (!puzzle) {
        std::printf("FAILED: the fixture puzzle is missing\n");
        return 1;
    }
    // 754 seconds is 12 minutes and 34 seconds.
    puzzle->setElapsedSolvingTime(754);
    bool ok = true;
    // Moves the clock in steps of a thirtieth of a second and handles events after each, so timers
    // and animations pass through their intermediate states instead of jumping to the end. Seven
    // seconds take about 210 steps.
    const auto advance = [&](double seconds) {
        for (double done = 0; done < seconds; done += 1.0 / 30.0) {
            clock->advance(1.0 / 30.0);
            QCoreApplication::processEvents();
        }
        // A wait in real time, which the manual clock does not notice. It lets the last repaint
        // reach the display before the picture is taken.
        QTest::qWait(150);
    };
    const auto shot = [&](QWidget *window, const QString &name, const char *appearance) {
        ok &= vantrel::test::saveWindowShot(window, folder, u"completion-%1-%2@%3x.png"_s.arg(name, QString::fromLatin1(appearance), scale));
    };
    for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
             {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
        platform::Appearance::setApplicationAppearance(appearance);
        {
            // Lives in its own block, so the controller is gone before the sidebar below is built
            // on the same puzzle.
            CompletionWindowController completion(puzzle, true);
            QWidget *window = completion.window();
            completion.showWindow();
            ok &= QTest::qWaitForWindowExposed(window);
            QTest::qWait(200);
            shot(window, u"at-rest"_s, name);
            advance(1.0 + 6.0);
            shot(window, u"mid-replay"_s, name);
            CompletionSidebarModel *model = completion.sidebarModel();
            model->setCopyFeedback(CompletionSidebarModel::CopyFeedback::preparing);
            QTest::qWait(200);
            // Photographs the screen, not just the window, and reaches 60 points below the frame,
            // so feedback drawn outside the window is in the picture too.
            ok &= vantrel::test::saveScreenArea(window->screen(), window->frameGeometry().adjusted(0, 0, 0, 60), folder,
                u"completion-preparing-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
            model->setCopyFeedback(CompletionSidebarModel::CopyFeedback::copied);
            QTest::qWait(200);
            ok &= vantrel::test::saveScreenArea(window->screen(), window->frameGeometry().adjusted(0, 0, 0, 60), folder,
                u"completion-copied-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
            // Clears the feedback, or "Copied!" would still be set in the hover picture.
            model->setCopyFeedback(std::nullopt);
            // The search goes through the whole widget tree and may find buttons in layouts that
            // are not showing, hence the visibility test.
            for (CopyGIFButton *button : window->findChildren<CopyGIFButton *>())
                if (button->isVisible()) {
                    QCursor::setPos(button->mapToGlobal(button->rect().center()));
                    // Set directly as well as moving the pointer, so the picture does not depend
                    // on an enter event arriving.
                    button->setHovering(true);
                }
            advance(0.3);
            shot(window, u"hover"_s, name);
            completion.close();
        }

        // The sidebar alone, narrowed and shortened.
        auto replay = std::make_unique<SolvingReplayContentViewController>(puzzle, SolvingReplayContentViewController::ControlsPlacement::external);
        // Takes a plain pointer to the replay, which is declared first and so outlives the model.
        CompletionSidebarModel model(*puzzle, replay.get(), true);
        const std::pair<CompletionSidebarView::Arrangement, QSize> forms[] = {
            {CompletionSidebarView::Arrangement::regular, QSize(210, 520)},
            {CompletionSidebarView::Arrangement::adaptive, QSize(300, 260)},
            {CompletionSidebarView::Arrangement::adaptive, QSize(300, 150)},
        };
        // Matched to forms by index; the two arrays and the loop's bound must change together.
        const QString formNames[] = {u"narrow"_s, u"compact"_s, u"compact-scrolling"_s};
        for (int i = 0; i < 3; ++i) {
            // A new window for each form, so no size or layout carries over. It owns the view
            // through its layout and is destroyed before the model the view points to.
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *view = new CompletionSidebarView(&model, forms[i].first, true);
            layout->addWidget(view);
            // As narrow as the sidebar lets a window be (the headline's widest word stays whole), as short as asked.
            window.setMinimumSize(QSize(window.minimumSizeHint().width(), 1));
            // If the narrowest possible window were 230 wide, the request for 210 × 520 would
            // become 230 × 520. The height is kept as asked, since the minimum height is 1.
            const QSize size = forms[i].second.expandedTo(window.minimumSize());
            window.resize(size);
            window.move(40, 40);
            window.show();
            ok &= QTest::qWaitForWindowExposed(&window);
            // Asked for again once the window is on screen, in case showing it changed the size.
            window.resize(size);
            QTest::qWait(200);
            shot(&window, formNames[i], name);
        }
    }
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok ? 0 : 1;
}
