#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Controls/ColorWell.h>

#include <optional>

/**
 * A colour well that keeps its client's colour as given, appearance-dependent or not, and hands it back
 * unchanged, while it shows that colour resolved for effectiveColorAppearance() (its own effective appearance
 * when none is set). Colours the shared panel assigns while the well activates are ignored, so the client's
 * colour survives activation. Main thread only.
 */
class KTUIKIT_EXPORT KTColorPickerColorWell : public platform::ColorWell
{
    Q_OBJECT
public:
    explicit KTColorPickerColorWell(QWidget *parent = nullptr);
    ~KTColorPickerColorWell() override;

    /** The colour last given by the client (or delivered by the panel), unresolved. */
    platform::Color color() const override { return m_actualColor; }
    void setColor(const platform::Color &color) override;

    void activate(bool exclusive) override;
    /** Closes the shared colour panel, then deactivates. */
    void deactivate() override;

    std::optional<platform::Appearance> effectiveColorAppearance() const { return m_effectiveColorAppearance; }
    /** Stores the appearance and shows the kept colour resolved for it. */
    void setEffectiveColorAppearance(std::optional<platform::Appearance> appearance);

private:
    platform::Appearance resolvingAppearance() const;

    bool m_isIntentionalColorSet = true;
    platform::Color m_actualColor = platform::Color::clear();
    std::optional<platform::Appearance> m_effectiveColorAppearance;
};
