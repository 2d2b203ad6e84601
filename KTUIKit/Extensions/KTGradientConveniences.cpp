#include "KTGradientConveniences.h"

bool ktHasColorStops(const QGradient &gradient)
{
    // Without stops of its own a gradient answers, and paints, black to white from one shared table.
    static const QGradientStops none = QLinearGradient().stops();
    return gradient.stops().constData() != none.constData();
}

std::optional<platform::Color> ktColorStopColorAtIndex(const QGradient &gradient, qsizetype index)
{
    if (!ktHasColorStops(gradient))
        return std::nullopt;
    const QGradientStops stops = gradient.stops();
    if (index < 0 || index >= stops.size())
        return std::nullopt;
    return platform::Color::fromQColor(stops.at(index).second);
}

bool ktIsOpaque(const QGradient &gradient)
{
    if (!ktHasColorStops(gradient))
        return true;
    const QGradientStops stops = gradient.stops();
    return std::all_of(stops.begin(), stops.end(), [](const QGradientStop &stop) { return stop.second.alphaF() >= 1.0f; });
}
