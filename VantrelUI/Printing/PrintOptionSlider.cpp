#include <VantrelUI/Printing/PrintOptionSlider.h>

#include <cmath>

PrintOptionSlider::PrintOptionSlider(double minimum, double maximum, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(static_cast<int>(std::lround(minimum * StepsPerUnit)), static_cast<int>(std::lround(maximum * StepsPerUnit)));
    setSingleStep(5);
    setPageStep(10);
    // A preview is laid out again on each change: one change per gesture, when the knob is let go.
    setTracking(false);
    connect(this, &QSlider::valueChanged, this, [this](int steps) {
        if (m_settingFromCode)
            return;
        m_value = static_cast<double>(steps) / StepsPerUnit;
        Q_EMIT valueEdited(m_value);
    });
}

void PrintOptionSlider::setDoubleValue(double value)
{
    m_value = value;
    m_settingFromCode = true;
    setValue(static_cast<int>(std::lround(value * StepsPerUnit)));
    m_settingFromCode = false;
}
