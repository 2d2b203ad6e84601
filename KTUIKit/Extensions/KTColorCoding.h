#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Preferences/KTCoder.h>

#include <Platform/UI/Colors/Color.h>

#include <optional>

/**
 * A colour in the kit's keyed archives, under the class name "NSColor". A fixed colour keeps its sRGB
 * components and a system colour its name; an appearance-sensitive pair keeps neither member, so it decodes
 * as black in both modes.
 */
class KTUIKIT_EXPORT KTColorCoding : public KTSecureCoding
{
public:
    static inline const QString ClassName = QStringLiteral("NSColor");

    explicit KTColorCoding(platform::Color color);

    const platform::Color &color() const { return m_color; }

    QString codingClassName() const override { return ClassName; }
    void encodeWithCoder(KTCoder &coder) const override;

    /** Registers the decoder of "NSColor" with KTCoder (once; later calls do nothing). */
    static void registerCoding();
    /** The colour as an archivable value. */
    static QVariant archivable(const platform::Color &color);
    /** The colour held by a decoded value, if it holds one. */
    static std::optional<platform::Color> colorFromValue(const QVariant &value);

private:
    platform::Color m_color;
};
