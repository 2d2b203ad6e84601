/*
 * Writes a colour into a keyed archive and reads it back. The "kind" string selects the form: a
 * fixed colour adds four sRGB components, a system colour adds its name, and a dynamic colour adds
 * nothing. decodeColor() mirrors encodeWithCoder(), so the keys, kind strings and system names
 * have to agree on both sides. The decoder must be registered before an archive is read;
 * archivable() sees to that itself, while colorFromValue() only unwraps a value that is already
 * decoded.
 */
#include "KTColorCoding.h"

#include <KTUIKit/Views/KTAppearanceSensitiveColor.h>

#include <QHash>

#include <mutex>

using namespace Qt::StringLiterals;
using platform::Color;

namespace
{

const QString KindKey = u"kind"_s;
const QString RedKey = u"red"_s;
const QString GreenKey = u"green"_s;
const QString BlueKey = u"blue"_s;
const QString AlphaKey = u"alpha"_s;
const QString SystemNameKey = u"systemName"_s;

// These names are stored in archives, so changing one makes colours saved under the old name
// undecodable. A system colour without an entry is written with an empty name that decoding can't
// match, so a new colour needs a row here. The two alternating row colours differ only in their
// final 0 or 1.
const QHash<Color::SystemColor, QString> &systemNames()
{
    static const QHash<Color::SystemColor, QString> names {
        {Color::SystemColor::Label, u"labelColor"_s},
        {Color::SystemColor::SecondaryLabel, u"secondaryLabelColor"_s},
        {Color::SystemColor::TertiaryLabel, u"tertiaryLabelColor"_s},
        {Color::SystemColor::DisabledControlText, u"disabledControlTextColor"_s},
        {Color::SystemColor::SelectedContentBackground, u"selectedContentBackgroundColor"_s},
        {Color::SystemColor::TextBackground, u"textBackgroundColor"_s},
        {Color::SystemColor::ControlText, u"controlTextColor"_s},
        {Color::SystemColor::AlternatingContentBackground, u"alternatingContentBackgroundColor0"_s},
        {Color::SystemColor::AlternatingContentBackgroundAlternate, u"alternatingContentBackgroundColor1"_s},
        {Color::SystemColor::UnemphasizedSelectedContentBackground, u"unemphasizedSelectedContentBackgroundColor"_s},
    };
    return names;
}

// Returns null for an unknown kind or an unknown system name, rather than substituting some other
// colour.
KTCodingObject decodeColor(KTCoder &coder)
{
    const std::optional<QString> kind = coder.decodeString(KindKey);
    if (kind == u"sRGB"_s) {
        auto component = [&coder](const QString &key) { return coder.decodeObjectOfClass(KTCoder::NumberClass, key).toDouble(); };
        return std::make_shared<KTColorCoding>(Color::fromSRGB(component(RedKey), component(GreenKey), component(BlueKey), component(AlphaKey)));
    }
    if (kind == u"system"_s) {
        const QString name = coder.decodeString(SystemNameKey).value_or(QString());
        const auto &names = systemNames();
        // The table is keyed by colour, so decoding searches it by value. The names are distinct,
        // which makes the hash's arbitrary order harmless.
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (it.value() == name)
                return std::make_shared<KTColorCoding>(Color::system(it.key()));
        }
        return nullptr;
    }
    // No further key is read, since encoding wrote only the kind; the default-constructed pair
    // stands in for the original colours.
    if (kind == u"appearanceSensitive"_s)
        return std::make_shared<KTColorCoding>(KTAppearanceSensitiveColor());
    return nullptr;
}

} // namespace

KTColorCoding::KTColorCoding(Color color)
    : m_color(std::move(color))
{
}

void KTColorCoding::encodeWithCoder(KTCoder &coder) const
{
    switch (m_color.kind()) {
    case Color::Kind::Fixed: {
        const Color::RGBA c = m_color.rgba();
        coder.encodeObject(u"sRGB"_s, KindKey);
        coder.encodeObject(c.red, RedKey);
        coder.encodeObject(c.green, GreenKey);
        coder.encodeObject(c.blue, BlueKey);
        coder.encodeObject(c.alpha, AlphaKey);
        break;
    }
    case Color::Kind::System:
        coder.encodeObject(u"system"_s, KindKey);
        coder.encodeObject(systemNames().value(*m_color.systemColor()), SystemNameKey);
        break;
    case Color::Kind::Dynamic:
        // The pair adds nothing to the archive: decoding gives black in both modes.
        coder.encodeObject(u"appearanceSensitive"_s, KindKey);
        break;
    }
}

void KTColorCoding::registerCoding()
{
    static std::once_flag once;
    std::call_once(once, [] { KTCoder::registerClass(ClassName, &decodeColor); });
}

QVariant KTColorCoding::archivable(const Color &color)
{
    // Anyone who archives a colour thereby makes the decoder available too, without a separate
    // setup call.
    registerCoding();
    return QVariant::fromValue(KTCodingObject(std::make_shared<KTColorCoding>(color)));
}

std::optional<Color> KTColorCoding::colorFromValue(const QVariant &value)
{
    if (!value.canConvert<KTCodingObject>())
        return std::nullopt;
    // The value may hold an archived object of another class, or a null pointer; the cast gives
    // null for both and the caller gets no colour.
    const auto coding = std::dynamic_pointer_cast<KTColorCoding>(value.value<KTCodingObject>());
    if (!coding)
        return std::nullopt;
    return coding->color();
}
