// Hot-key display strings: the names of all 256 key codes with all four modifiers, which the shortcut recorder
// field measures once to size itself (goal: under 10 ms), over real XKB layouts; and that first measure of a new
// recorder field, which runs when a window holding one first lays out (goal: under 20 ms).

#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Keyboard/KTKeyboardState.h>
#include <KTUIKit/Text/KTHotKeyTextField.h>

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <memory>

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

void BM_RecorderFieldFirstIntrinsicSize(benchmark::State &state)
{
    platform::InputSource source;
    source.layout = u"us"_s;
    KTKeyTranslator::shared().setCurrentKeyboardState(std::make_shared<KTKeyboardState>(source));
    for (auto _ : state) {
        // Each field keeps its measure, so only a new field's first one is timed.
        state.PauseTiming();
        auto field = std::make_unique<KTHotKeyTextField>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(field->intrinsicContentSize());
        state.PauseTiming();
        field.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecorderFieldFirstIntrinsicSize)->Unit(benchmark::kMillisecond);

} // namespace
