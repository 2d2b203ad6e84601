// Hot-key display strings: the names of all 256 key codes with all four modifiers, which the shortcut recorder
// field measures once to size itself (goal: under 10 ms), over real XKB layouts.

#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Keyboard/KTKeyboardState.h>

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

using namespace Qt::StringLiterals;

namespace
{

void BM_AllPossibleDisplayStrings(benchmark::State &state)
{
    platform::InputSource source;
    source.layout = state.range(0) == 0 ? u"us"_s : u"fr"_s;
    KTKeyTranslator::shared().setCurrentKeyboardState(std::make_shared<KTKeyboardState>(source));
    for (auto _ : state)
        benchmark::DoNotOptimize(KTHotKeyCombo::allPossibleDisplayStrings());
}
BENCHMARK(BM_AllPossibleDisplayStrings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReverseSearchOfACharacterNoKeyTypes(benchmark::State &state)
{
    platform::InputSource source;
    source.layout = u"us"_s;
    KTKeyboardState keyboard(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(keyboard.virtualKeyCode(u'\u00E9'));
}
BENCHMARK(BM_ReverseSearchOfACharacterNoKeyTypes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
