// The kit's prompts and the overlay input: creating and showing the first prompt of a run (cold, once) and any
// later one; presenting the overlay input over a grid square and typing 20 characters into it, each keystroke
// followed by the repaint it causes.

#include <KTUIKit/Overlay/KTOverlayInputViewController.h>
#include <KTUIKit/Prompts/KTAuthenticationPrompt.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

using namespace Qt::StringLiterals;

namespace
{

/** Creates an authentication prompt, shows it (laid out and painted) and dismisses it. */
void createShowAndDismissPrompt()
{
    auto prompt = KTAuthenticationPrompt::make(
        u"Sign In"_s, u"Puzzle Society needs the user name and password of your subscription."_s, std::nullopt, u"solver@example.org"_s, std::nullopt);
    prompt->presentModelessly(nullptr);
    prompt->promptPanel()->repaint();
    QCoreApplication::processEvents();
    prompt->dismiss(0);
}

void BM_FirstPromptCreateAndShow(benchmark::State &state)
{
    for (auto _ : state)
        createShowAndDismissPrompt();
}
// Once only: the first prompt of the run pays for registering the layouts and polishing the style.
BENCHMARK(BM_FirstPromptCreateAndShow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PromptCreateAndShow(benchmark::State &state)
{
    for (auto _ : state) {
        createShowAndDismissPrompt();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_PromptCreateAndShow)->Unit(benchmark::kMillisecond);

void BM_OverlayPresentAndType20(benchmark::State &state)
{
    QDialog window;
    window.resize(600, 500);
    auto *grid = new QWidget(&window);
    grid->setGeometry(0, 0, 600, 500);
    grid->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        state.SkipWithError("the window did not become active");
        return;
    }
    grid->setFocus(Qt::OtherFocusReason);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(26);
    const QRectF square(QRectF(QRect(160, 120, 40, 40)).translated(QPointF(grid->mapToGlobal(QPoint(0, 0)))));
    const QString entry = u"ABCDEFGHIJKLMNOPQRST"_s;
    KTOverlayInputViewController controller;
    std::chrono::nanoseconds typing {0};
    std::chrono::nanoseconds slowest {0};
    for (auto _ : state) {
        controller.presentInputView(square, font, QString(), &window, [](KTOverlayInputViewController *, const QString &) {});
        QLineEdit *editor = controller.textField() ? controller.textField()->currentEditor() : nullptr;
        if (!editor) {
            state.SkipWithError("no editor");
            return;
        }
        for (const QChar c : entry) {
            const auto start = std::chrono::steady_clock::now();
            QTest::keyClick(editor, char(c.unicode()));
            // The widening and the repaint the keystroke causes.
            controller.overlayWindow()->repaint();
            const auto took = std::chrono::steady_clock::now() - start;
            typing += took;
            slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::nanoseconds>(took));
        }
        controller.dismissInputView();
    }
    const double keystrokes = double(state.iterations()) * double(entry.size());
    state.counters["keystroke_us"] = double(typing.count()) / 1000.0 / keystrokes;
    state.counters["slowest_keystroke_us"] = double(slowest.count()) / 1000.0;
}
BENCHMARK(BM_OverlayPresentAndType20)->Unit(benchmark::kMillisecond);

} // namespace
