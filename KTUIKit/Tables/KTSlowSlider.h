#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/UI/Slider/Slider.h>

#include <optional>

/**
 * A slider whose action, while the knob is dragged, goes out at most once every 0.2 seconds (of
 * platform::Clock); the final value on mouse-up and every keyboard change always go out. Main thread only.
 */
class KTUIKIT_EXPORT KTSlowSlider : public platform::Slider
{
    Q_OBJECT
public:
    static constexpr double SendInterval = 0.2;

    explicit KTSlowSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    /** Sends unless a drag sent less than 0.2 seconds ago; a held-back send answers false. */
    bool sendAction(const QString &action, QObject *target) override;
    std::optional<platform::Date> nextSendTime() const { return m_nextSendTime; }

private:
    std::optional<platform::Date> m_nextSendTime;
};
