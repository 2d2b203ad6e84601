#pragma once

#include <PlatformUI/platformui_export.h>

#include <QWidget>

#include <memory>

namespace platform
{

class Timer;

/**
 * An indeterminate progress indicator: twelve spokes whose brightness turns round while it animates, in the
 * palette's text colour. It is a fixed square of 32 points (regular) or 16 points (small). The animation steps
 * on a platform::Timer, so it follows the injectable clock and ends with the indicator. Main thread only.
 */
class PLATFORMUI_EXPORT SpinningIndicator : public QWidget
{
    Q_OBJECT

public:
    enum class ControlSize {
        regular,
        small,
    };

    static constexpr double StepInterval = 0.08;

    explicit SpinningIndicator(QWidget *parent = nullptr, ControlSize size = ControlSize::regular);
    ~SpinningIndicator() override;

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);

    void setAnimating(bool animating);
    bool isAnimating() const;
    /** How far the brightness has turned, 0 … 11: one spoke further every StepInterval while animating. */
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ControlSize m_controlSize;
    std::shared_ptr<Timer> m_timer;
    int m_step = 0;
};

} // namespace platform
