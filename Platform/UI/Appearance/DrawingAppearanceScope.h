#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <optional>

class QWidget;

namespace platform
{

/**
 * Sets the current drawing appearance for its lifetime and restores the previous one after: to a widget's
 * effective appearance at the top of its paintEvent, or to a given appearance.
 */
class PLATFORMUI_EXPORT DrawingAppearanceScope
{
public:
    explicit DrawingAppearanceScope(const QWidget *view);
    explicit DrawingAppearanceScope(Appearance appearance);
    ~DrawingAppearanceScope();
    DrawingAppearanceScope(const DrawingAppearanceScope &) = delete;
    DrawingAppearanceScope &operator=(const DrawingAppearanceScope &) = delete;

private:
    std::optional<Appearance> m_previous;
};

} // namespace platform
