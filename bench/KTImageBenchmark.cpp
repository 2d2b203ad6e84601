// Animated GIF encoding as the solving replay uses it: 200 frames of a drawn 21 × 21 grid (about 300 × 300
// pixels), each frame one more letter filled in. The project's goal is a whole replay GIF within 1 second.
#include <KTUIKit/Images/KTImage.h>

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>

namespace
{

constexpr int gridSize = 21;
constexpr int cell = 14;
// 21 squares of 14 pixels and a margin of one pixel on each side: 296.
constexpr int side = gridSize * cell + 2;

/** Frame \a step of a replay: the grid with its first \a step squares lettered and the current one highlighted. */
QImage replayFrame(int step)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (int square = 0; square < gridSize * gridSize; ++square) {
        const int row = square / gridSize;
        const int column = square % gridSize;
        const QRectF rect(1 + column * cell, 1 + row * cell, cell, cell);
        // Black squares are passed over before the highlight and the letter, yet still use up
        // their place in the alphabet: square 0 is black, so the first letter shown is B in square
        // 1.
        if ((row * 7 + column * 3) % 11 == 0) {
            painter.fillRect(rect, Qt::black);
            continue;
        }
        // The current square has its own colour and the rest of its row another. At step 25 that
        // is row 1, column 4. The remainders keep both in the grid for steps of 441 and more.
        if (square == step % (gridSize * gridSize))
            painter.fillRect(rect, QColor(255, 223, 120));
        else if (row == (step / gridSize) % gridSize)
            painter.fillRect(rect, QColor(186, 217, 252));
        // The current square is still empty, and frame 0 has no letters at all.
        if (square < step)
            painter.drawText(rect, Qt::AlignCenter, QString(QChar(u'A' + square % 26)));
    }
    // The lines come last so that the fills don't cover them. There are 22 each way, and the last
    // one lies at 295, the image's last pixel.
    painter.setPen(QPen(Qt::black, 1));
    for (int line = 0; line <= gridSize; ++line) {
        painter.drawLine(QPointF(1 + line * cell, 1), QPointF(1 + line * cell, side - 1));
        painter.drawLine(QPointF(1, 1 + line * cell), QPointF(side - 1, 1 + line * cell));
    }
    return image;
}

// Drawn once, on the first call, and shared by both benchmarks. They call it before their timed
// loops, so the drawing is not measured.
const std::vector<KTImage::AnimatedGIFFrame> &replayFrames()
{
    static const std::vector<KTImage::AnimatedGIFFrame> frames = [] {
        std::vector<KTImage::AnimatedGIFFrame> list;
        for (int step = 0; step < 200; ++step)
            list.push_back({replayFrame(step), step == 199 ? 2.0 : 0.1});
        return list;
    }();
    return frames;
}

void BM_AnimatedGIFOf200ReplayFrames(benchmark::State &state)
{
    const auto &frames = replayFrames();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto gif = KTImage::animatedGIFData(frames, 0);
        // This call doesn't leave the loop body, so the next line has to test the result again.
        if (!gif)
            state.SkipWithError("encoding failed");
        bytes = gif ? gif->size() : 0;
        benchmark::DoNotOptimize(gif);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["frameSide"] = side;
}
BENCHMARK(BM_AnimatedGIFOf200ReplayFrames)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DecodeAndStepAnimatedGIF(benchmark::State &state)
{
    const QByteArray gif = KTImage::animatedGIFData(replayFrames(), 0).value_or(QByteArray());
    for (auto _ : state) {
        // The image is made anew in each iteration, so reading the data is measured along with the
        // stepping.
        const auto image = KTImage::fromData(gif);
        int index = 0;
        for (int step = 0; step < 200; ++step) {
            benchmark::DoNotOptimize(image->platformNativeImageAt(index));
            // Starts again at the first frame when there is no next index.
            index = image->nextImageIndex(index, 0).value_or(0);
        }
    }
}
BENCHMARK(BM_DecodeAndStepAnimatedGIF)->Unit(benchmark::kMillisecond);

} // namespace

// The platform is set to offscreen only if the caller chose none. The application object comes
// before the benchmarks because drawing text into the frames needs it.
int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
