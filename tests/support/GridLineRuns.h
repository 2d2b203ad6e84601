#pragma once

// Grid lines as an image shows them, for tests of drawings at a few pixels a square.

#include <QImage>
#include <QRect>

#include <vector>

namespace vantrel::test
{

/**
 * The widths of the runs of pixel columns (vertical lines) or rows of `box` in `image` that are dark (grey at most
 * 64; a transparent pixel counts as paper) over at least `percent` of their length less `margin` pixels at each
 * end: each run a grid line or a border. Letters and black squares darken parts of a column; only a line darkens
 * (nearly) all of it. A line drawn between two pixels is a pale pair and no run.
 */
inline std::vector<int> darkLineRuns(const QImage &image, const QRect &box, Qt::Orientation lines, int margin = 0, int percent = 100)
{
    constexpr int FullyDark = 64;
    const bool vertical = lines == Qt::Vertical;
    const int along = vertical ? box.width() : box.height();
    const int across = vertical ? box.height() : box.width();
    const auto grey = [&](int a, int b) {
        const QRgb pixel = image.pixel(vertical ? QPoint(box.left() + a, box.top() + b) : QPoint(box.left() + b, box.top() + a));
        return qAlpha(pixel) == 0 ? 255 : qGray(pixel);
    };
    std::vector<int> runs;
    int run = 0;
    for (int a = 0; a < along; ++a) {
        int dark = 0;
        for (int b = margin; b < across - margin; ++b)
            dark += grey(a, b) <= FullyDark;
        if (dark >= (across - 2 * margin) * percent / 100) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

} // namespace vantrel::test
