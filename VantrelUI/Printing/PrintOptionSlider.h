#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QSlider>

/**
 * A slider over a range of real numbers: it keeps the exact value it was given (so a stored option reads back
 * unchanged) and moves its knob in hundredths of the range's unit. valueEdited() fires when the user moves
 * it, never when the value is set from code. Main thread only.
 */
class VANTRELUI_EXPORT PrintOptionSlider : public QSlider
{
    Q_OBJECT
public:
    /** The knob's steps per unit of the value. */
    static constexpr int StepsPerUnit = 100;

    PrintOptionSlider(double minimum, double maximum, QWidget *parent = nullptr);

    double doubleValue() const { return m_value; }
    /** Sets the value (kept exactly) and places the knob at the nearest step; no signal. */
    void setDoubleValue(double value);

Q_SIGNALS:
    /** The user moved the knob to \a value. */
    void valueEdited(double value);

private:
    double m_value = 0;
    bool m_settingFromCode = false;
};
