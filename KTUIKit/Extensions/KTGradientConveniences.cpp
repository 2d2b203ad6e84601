#include "KTGradientConveniences.h"

std::optional<platform::Color> ktColorStopColorAtIndex(const QGradient &gradient, qsizetype index)
{
    const QGradientStops stops = gradient.stops();
    if (index < 0 || index >= stops.size())
        return std::nullopt;
    return platform::Color::fromQColor(stops.at(index).second);
}

bool ktIsOpaque(const QGradient &gradient)
{
    const QGradientStops stops = gradient.stops();
    return std::all_of(stops.begin(), stops.end(), [](const QGradientStop &stop) { return stop.second.alphaF() >= 1.0f; });
}
