// The puzzle's overlay pictures over the grid: decoded when their bytes change, animated on a frame timer in
// virtual time, the solved picture once the puzzle is solved, and their place over the grid.

#include "PuzzleViewTestSupport.h"

#include <KTUIKit/Images/KTImage.h>

#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/Core/Dates/Clock.h>

#include <QApplication>
#include <QBuffer>

using namespace gridtest;

namespace
{

// One flat colour, so a single pixel of the rendered view is enough to tell which picture is
// showing.
QImage solidImage(QColor color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray pngData(QColor color)
{
    // The buffer writes straight into this array, so it is declared first and outlives the buffer.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    solidImage(color).save(&buffer, "PNG");
    return data;
}

// Makes one frame for each delay, in seconds. The colours start again after the fourth frame, so
// neighbouring frames differ. If the encoding fails, the result is empty.
QByteArray gifData(const QList<double> &delays)
{
    std::vector<KTImage::AnimatedGIFFrame> frames;
    const QList<QColor> colors {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (qsizetype i = 0; i < delays.size(); ++i)
        frames.push_back(KTImage::AnimatedGIFFrame {solidImage(colors.at(i % colors.size())), delays.at(i)});
    return KTImage::animatedGIFData(frames, 0).value_or(QByteArray());
}

class OverlayPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGridPreferences();
        puzzle = puzzleFromRows({u"AB"_s, u"CD"_s});
        // Two squares of 30 points and one point more. The puzzle is not set here; each test hands
        // it to the view itself.
        view.resize(61, 61);
    }

    // A picture left out gets no entry in the map, and with both left out the puzzle gets no data
    // at all rather than an empty map. The view is then told to read the data again.
    void setPictures(std::optional<QByteArray> start, std::optional<QByteArray> solved)
    {
        std::map<CrosswordPuzzle::OverlayImageType, QByteArray> data;
        if (start)
            data[CrosswordPuzzle::OverlayImageType::onStart] = *start;
        if (solved)
            data[CrosswordPuzzle::OverlayImageType::onSolve] = *solved;
        puzzle->setOverlayImageData(data.empty() ? std::nullopt : std::optional(data));
        view.updateOverlayImages();
    }

    // Enters the letters through the view as a user would, so that the fourth one lets the view
    // notice that the puzzle is solved.
    void solve()
    {
        for (const auto &[square, letter] :
            std::vector<std::pair<GridPosition, QString>> {{{0, 0}, u"A"_s}, {{1, 0}, u"B"_s}, {{0, 1}, u"C"_s}, {{1, 1}, u"D"_s}})
            view.userDrivenSetAnswerString(letter, square, false);
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    // Members are built in this order and destroyed in reverse. The manual clock is thus in place
    // before the view is made and stays until the view is gone.
    platform::ScopedClock scopedClock {clock};
    std::shared_ptr<CrosswordPuzzle> puzzle;
    RecordingPuzzleView view;
};

TEST_F(OverlayPictures, AStillPictureStartsNoTimerAndStaysAfterSolving)
{
    view.setPuzzle(puzzle);
    setPictures(pngData(Qt::red), std::nullopt);
    ASSERT_TRUE(view.startingOverlayImage());
    EXPECT_FALSE(view.isAnimatingOverlayImage());
    solve();
    ASSERT_TRUE(puzzle->isCompleteAndCorrect());
    EXPECT_EQ(view.currentOverlayImage(), view.startingOverlayImage());
    // The picture covers the grid inside its border line.
    const QImage image = renderView(view);
    // Without a picture, (30, 30) would lie where the two inner grid lines cross, so red there
    // shows that the picture covers the lines too. The border at x = 0 stays dark.
    EXPECT_EQ(pixelAt(image, 30, 30), QColor(Qt::red));
    EXPECT_LT(qGray(pixelAt(image, 0, 30).rgb()), 60);
}

TEST_F(OverlayPictures, FramesStepAtTheirOwnDelaysInVirtualTime)
{
    view.setPuzzle(puzzle);
    setPictures(gifData({0.1, 0.2, 0.3}), std::nullopt);
    ASSERT_TRUE(view.isAnimatingOverlayImage());
    // Each frame stays for its own delay: 0 until 0.1 s, 1 until 0.3 s, 2 until 0.6 s, then 0 again.
    const std::vector<std::pair<double, int>> timeline {{0.05, 0}, {0.1, 1}, {0.29, 1}, {0.3, 2}, {0.59, 2}, {0.6, 0}, {0.7, 1}};
    double now = 0;
    for (const auto &[at, frame] : timeline) {
        // The timeline holds absolute times while the clock moves by steps, so the difference is
        // passed on: from 0.1 to 0.29 it advances 0.19. A frame is due exactly at its time, not
        // just after it.
        clock->advance(at - now);
        now = at;
        QApplication::processEvents();
        EXPECT_EQ(view.currentOverlayImageFrame(), frame) << "at " << at;
    }
}

TEST_F(OverlayPictures, TheSolvedPictureTakesOverAndRemovingTheBytesStopsTheAnimation)
{
    view.setPuzzle(puzzle);
    setPictures(pngData(Qt::red), gifData({0.1, 0.1}));
    EXPECT_FALSE(view.isAnimatingOverlayImage());
    solve();
    EXPECT_EQ(view.currentOverlayImage(), view.solvedOverlayImage());
    EXPECT_TRUE(view.isAnimatingOverlayImage());
    // Between the first frame's end at 0.1 s and the second's at 0.2 s, so frame 1 is showing.
    clock->advance(0.15);
    QApplication::processEvents();
    EXPECT_EQ(view.currentOverlayImageFrame(), 1);
    setPictures(std::nullopt, std::nullopt);
    EXPECT_FALSE(view.isAnimatingOverlayImage());
    // The frame number has to go back to 0, or a later picture could start in the middle.
    EXPECT_EQ(view.currentOverlayImageFrame(), 0);
    EXPECT_FALSE(view.currentOverlayImage());
}

TEST_F(OverlayPictures, PaintingNeitherDecodesNorAsksForMorePainting)
{
    view.setPuzzle(puzzle);
    setPictures(pngData(Qt::red), pngData(Qt::green));
    const int decodes = view.overlayImageDecodeCount();
    EXPECT_EQ(decodes, 2);
    // Drops the repaint requests made while setting up, so the counts below come from the painting
    // alone.
    view.forgetRequests();
    for (int i = 0; i < 3; ++i)
        renderView(view);
    EXPECT_EQ(view.overlayImageDecodeCount(), decodes);
    EXPECT_EQ(view.wholeViewRequests, 0);
    EXPECT_TRUE(view.requestedRects.isEmpty());
    // Updating with the same bytes decodes nothing either; a letter without a change of picture redraws its square only.
    view.userDrivenSetAnswerString(u"A"_s, GridPosition {0, 0}, false);
    EXPECT_EQ(view.overlayImageDecodeCount(), decodes);
    EXPECT_EQ(view.wholeViewRequests, 0);
}

TEST(OverlayPictureGeometry, ThePictureReachesPastTheGridAndIsClippedInsideItsBorder)
{
    resetGridPreferences();
    QStringList rows;
    for (int i = 0; i < 15; ++i)
        rows.append(QString(15, u'A'));
    RecordingPuzzleView view;
    // Fifteen squares of 30 points and one point more make 451.
    view.resize(451, 451);
    view.setPuzzle(puzzleFromRows(rows));
    ASSERT_EQ(view.puzzleGridLineWidth(), 1);
    // About 2.77 points. Inside the 1 point border the clip is 451 - 2 = 449 wide, and the picture
    // goes past it by this much on each side: it starts near -1.77 and is about 454.53 wide.
    const double reach = 451.0 / 163.0;
    EXPECT_EQ(view.overlayImageClipRect(), QRectF(1, 1, 449, 449));
    const QRectF image = view.overlayImageRect();
    EXPECT_NEAR(image.left(), 1 - reach, 1e-9);
    EXPECT_NEAR(image.top(), 1 - reach, 1e-9);
    EXPECT_NEAR(image.width(), 449 + 2 * reach, 1e-9);
    EXPECT_NEAR(image.height(), 449 + 2 * reach, 1e-9);
}

} // namespace
