/*
 * Decides which appearance the application, a widget or a drawing operation uses, and installs the
 * matching palettes. The application level is either forced or read from the desktop's palette and
 * cached, all in one ApplicationState. Widgets carry their own choice in a dynamic property found
 * by walking up the parents, and drawing uses a single slot that scopes fill and restore.
 * Application-level changes, whether made here or reported through applicationPaletteChanged(),
 * end in a comparison with the last known effective appearance. That value has to be recorded
 * before a change, or the new state would be taken as the starting point and go unannounced.
 */
#include "Appearance.h"
#include "Appearance_p.h"
#include "DrawingAppearanceScope.h"

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform
{

const QString Appearance::EffectiveAppearanceDidChangeNotification = u"PlatformApplicationEffectiveAppearanceDidChangeNotification"_s;

namespace
{

// The dynamic property holding a widget's own appearance (the name's value plus one; absent for none).
constexpr const char *AppearanceProperty = "_platform_appearance";

struct ApplicationState
{
    std::optional<Appearance> forced;
    // The desktop's appearance as last read from a palette the desktop chose (kept while forcing, when the
    // application palette is ours).
    std::optional<bool> desktopDark;
    // The style in use before the first forcing, restored when following the desktop again.
    QString desktopStyle;
    // The value that later changes are compared with; empty until the effective appearance is
    // first asked for.
    std::optional<Appearance> lastEffective;
    // Set around our own style and palette calls, so that a palette report arriving meanwhile is
    // not taken for a desktop change. This matters when following resumes, as forced is already
    // empty by then.
    bool changingPalette = false;
};

ApplicationState &state()
{
    static ApplicationState s;
    return s;
}

bool desktopIsDark()
{
    ApplicationState &s = state();
    // Read on first need and kept until a palette change or the end of forcing clears it.
    if (!s.desktopDark)
        s.desktopDark = Appearance::isDarkPalette(QGuiApplication::palette());
    return *s.desktopDark;
}

void setRole(QPalette &palette, QPalette::ColorRole role, const QColor &active, const QColor &disabled)
{
    // Active and inactive share a colour, so a window looks the same when it loses focus.
    palette.setColor(QPalette::Active, role, active);
    palette.setColor(QPalette::Inactive, role, active);
    palette.setColor(QPalette::Disabled, role, disabled);
}

struct PaletteColors
{
    // The colour sets in builtInPalette() are filled in by position, so this order must match
    // them. All members have the same type, and a swapped pair would still compile.
    QRgb window, windowText, base, alternateBase, text, button, buttonText, light, midlight, dark, mid, shadow, highlight, highlightedText, link, linkVisited,
        toolTipBase, toolTipText, disabledText, disabledHighlight, brightText;
};

QPalette makePalette(const PaletteColors &c)
{
    QPalette p;
    setRole(p, QPalette::Window, QColor::fromRgb(c.window), QColor::fromRgb(c.window));
    setRole(p, QPalette::WindowText, QColor::fromRgb(c.windowText), QColor::fromRgb(c.disabledText));
    // A disabled field takes the window colour and so merges with its surroundings.
    setRole(p, QPalette::Base, QColor::fromRgb(c.base), QColor::fromRgb(c.window));
    setRole(p, QPalette::AlternateBase, QColor::fromRgb(c.alternateBase), QColor::fromRgb(c.alternateBase));
    setRole(p, QPalette::Text, QColor::fromRgb(c.text), QColor::fromRgb(c.disabledText));
    setRole(p, QPalette::Button, QColor::fromRgb(c.button), QColor::fromRgb(c.button));
    setRole(p, QPalette::ButtonText, QColor::fromRgb(c.buttonText), QColor::fromRgb(c.disabledText));
    setRole(p, QPalette::BrightText, QColor::fromRgb(c.brightText), QColor::fromRgb(c.brightText));
    setRole(p, QPalette::Light, QColor::fromRgb(c.light), QColor::fromRgb(c.light));
    setRole(p, QPalette::Midlight, QColor::fromRgb(c.midlight), QColor::fromRgb(c.midlight));
    setRole(p, QPalette::Dark, QColor::fromRgb(c.dark), QColor::fromRgb(c.dark));
    setRole(p, QPalette::Mid, QColor::fromRgb(c.mid), QColor::fromRgb(c.mid));
    setRole(p, QPalette::Shadow, QColor::fromRgb(c.shadow), QColor::fromRgb(c.shadow));
    setRole(p, QPalette::Highlight, QColor::fromRgb(c.highlight), QColor::fromRgb(c.disabledHighlight));
    setRole(p, QPalette::HighlightedText, QColor::fromRgb(c.highlightedText), QColor::fromRgb(c.highlightedText));
    setRole(p, QPalette::Link, QColor::fromRgb(c.link), QColor::fromRgb(c.link));
    setRole(p, QPalette::LinkVisited, QColor::fromRgb(c.linkVisited), QColor::fromRgb(c.linkVisited));
    setRole(p, QPalette::ToolTipBase, QColor::fromRgb(c.toolTipBase), QColor::fromRgb(c.toolTipBase));
    setRole(p, QPalette::ToolTipText, QColor::fromRgb(c.toolTipText), QColor::fromRgb(c.toolTipText));
    // Placeholder text is the normal text colour at half opacity, so it fades towards whatever
    // field colour lies behind it.
    QColor placeholder = QColor::fromRgb(c.text);
    placeholder.setAlphaF(0.5f);
    setRole(p, QPalette::PlaceholderText, placeholder, placeholder);
    return p;
}

void postIfEffectiveAppearanceChanged()
{
    ApplicationState &s = state();
    const Appearance effective = Appearance::effectiveApplicationAppearance();
    if (s.lastEffective == effective)
        return;
    const bool first = !s.lastEffective;
    // Stored before posting, so an observer that sets off another check does not cause the same
    // change to be announced again.
    s.lastEffective = effective;
    if (!first)
        NotificationCenter::defaultCenter().post(Appearance::EffectiveAppearanceDidChangeNotification);
}

} // namespace

QString Appearance::nameString() const
{
    switch (m_name) {
    case Name::Light:
        return u"light"_s;
    case Name::Dark:
        return u"dark"_s;
    case Name::HighContrastLight:
        return u"highContrastLight"_s;
    case Name::HighContrastDark:
        return u"highContrastDark"_s;
    }
    return {};
}

std::optional<Appearance::Name> Appearance::bestMatch(const QList<Name> &names) const
{
    if (names.contains(m_name))
        return m_name;
    // The fallback goes from high contrast to plain only: HighContrastDark matches a list holding
    // just Dark, but Dark finds nothing in a list holding just HighContrastDark.
    if (m_name == Name::HighContrastLight && names.contains(Name::Light))
        return Name::Light;
    if (m_name == Name::HighContrastDark && names.contains(Name::Dark))
        return Name::Dark;
    return std::nullopt;
}

QPalette Appearance::builtInPalette(Name name)
{
    // Fusion-like colours; the dark one keeps text clearly lighter than the window so that dark detection
    // from the palette agrees with the name.
    static const PaletteColors light {0xffefefef, 0xff000000, 0xffffffff, 0xfff7f7f7, 0xff000000, 0xffefefef, 0xff000000, 0xffffffff, 0xffcacaca, 0xff9f9f9f,
        0xffb8b8b8, 0xff767676, 0xff308cc6, 0xffffffff, 0xff0000ff, 0xffff00ff, 0xffffffdc, 0xff000000, 0xffbebebe, 0xff919191, 0xffffffff};
    static const PaletteColors dark {0xff323232, 0xffffffff, 0xff1e1e1e, 0xff2a2a2a, 0xffffffff, 0xff3c3c3c, 0xffffffff, 0xff505050, 0xff3f3f3f, 0xff1e1e1e,
        0xff2a2a2a, 0xff000000, 0xff2a82da, 0xffffffff, 0xff4aa3f0, 0xffb07cf0, 0xff3c3c3c, 0xffffffff, 0xff7f7f7f, 0xff505050, 0xffffffff};
    static const PaletteColors highContrastLight {0xffffffff, 0xff000000, 0xffffffff, 0xffe8e8e8, 0xff000000, 0xffffffff, 0xff000000, 0xffffffff, 0xff000000,
        0xff000000, 0xff000000, 0xff000000, 0xff0000c0, 0xffffffff, 0xff0000c0, 0xff600090, 0xffffffff, 0xff000000, 0xff606060, 0xff606060, 0xffffffff};
    // High-contrast dark keeps the window a little lighter than black: Fusion draws frames darker than the
    // window, and fields must stand out from it.
    static const PaletteColors highContrastDark {0xff262626, 0xffffffff, 0xff000000, 0xff303030, 0xffffffff, 0xff000000, 0xffffffff, 0xffffffff, 0xff808080,
        0xff000000, 0xff606060, 0xff000000, 0xffffff00, 0xff000000, 0xffffff00, 0xff00ffff, 0xff000000, 0xffffffff, 0xffa0a0a0, 0xffa0a0a0, 0xff000000};
    // Built once: colours resolve against these palettes on every draw.
    static const QPalette palettes[] = {makePalette(light), makePalette(dark), makePalette(highContrastLight), makePalette(highContrastDark)};
    // The array follows the order of Name, so the enum value is the index; a value outside the
    // enum gets the light palette.
    const int index = int(name);
    return palettes[index >= 0 && index < 4 ? index : 0];
}

QPalette Appearance::palette() const
{
    // The installed palette is preferred because, while following the desktop, it carries the
    // desktop's own colours, which the built-in ones only stand in for. Without an application
    // object the built-in palette is the answer.
    if (qApp && *this == effectiveApplicationAppearance())
        return QGuiApplication::palette();
    return builtInPalette(m_name);
}

void Appearance::performAsCurrentDrawingAppearance(const std::function<void()> &block) const
{
    // The scope's destructor restores the previous appearance even if the block throws.
    DrawingAppearanceScope scope(*this);
    if (block)
        block();
}

Appearance Appearance::currentDrawing()
{
    if (const auto &drawing = detail::drawingAppearanceSlot())
        return *drawing;
    return effectiveApplicationAppearance();
}

std::optional<Appearance> Appearance::applicationAppearance()
{
    return state().forced;
}

void Appearance::setApplicationAppearance(std::optional<Appearance> appearance)
{
    checkMainThread("Appearance::setApplicationAppearance");
    detail::ensureApplicationEventFilter();
    ApplicationState &s = state();
    // Repeating the current setting, including nothing on top of nothing, leaves style and palette
    // untouched.
    if (s.forced == appearance)
        return;
    // Records the old effective appearance while it still applies. Otherwise a first switch made
    // before anyone had asked would have nothing to be compared with and would not be posted.
    detail::rememberEffectiveAppearance();
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (appearance) {
        // The desktop's state is captured only when going from following to forced, while its
        // palette and style are still installed. Going from one forced appearance to another skips
        // this, since by then both are ours.
        if (!s.forced) {
            s.desktopDark = desktopIsDark();
            if (app)
                s.desktopStyle = QApplication::style()->name();
        }
        s.forced = appearance;
        if (app) {
            s.changingPalette = true;
            if (QApplication::style()->name().compare(u"fusion"_s, Qt::CaseInsensitive) != 0) {
                // An unavailable style leaves the current one in place; the palette is still
                // installed below.
                if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s))
                    QApplication::setStyle(fusion);
            }
            QApplication::setPalette(builtInPalette(appearance->name()));
            s.changingPalette = false;
        }
    } else {
        s.forced.reset();
        if (app) {
            s.changingPalette = true;
            // An empty name, as when no QApplication existed when forcing began, leaves the
            // current style alone.
            if (!s.desktopStyle.isEmpty() && QApplication::style()->name().compare(s.desktopStyle, Qt::CaseInsensitive) != 0) {
                if (QStyle *desktop = QStyleFactory::create(s.desktopStyle))
                    QApplication::setStyle(desktop);
            }
            // A palette that sets no role gives the application the desktop's palette back.
            QApplication::setPalette(QPalette());
            s.changingPalette = false;
        }
        // Has to follow the palette swap: the check below then reads the desktop's palette as it
        // is now, which may differ from the one remembered when forcing began.
        s.desktopDark.reset();
    }
    // Compares effective values, so forcing Dark on a desktop that is already dark changes the
    // palette but posts nothing.
    postIfEffectiveAppearanceChanged();
}

Appearance Appearance::effectiveApplicationAppearance()
{
    ApplicationState &s = state();
    const Appearance effective = s.forced ? *s.forced : desktopAppearance();
    // The first answer is what the first real change is compared with.
    if (!s.lastEffective)
        s.lastEffective = effective;
    return effective;
}

Appearance Appearance::desktopAppearance()
{
    return Appearance(desktopIsDark() ? Name::Dark : Name::Light);
}

bool Appearance::isDarkPalette(const QPalette &palette)
{
    // Equal lightness counts as light, because the comparison is strict.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < palette.color(QPalette::Active, QPalette::WindowText).lightnessF();
}

std::optional<Appearance> Appearance::appearance(const QWidget *widget)
{
    if (!widget)
        return std::nullopt;
    const QVariant value = widget->property(AppearanceProperty);
    if (!value.isValid())
        return std::nullopt;
    // The stored number is one above the enum value, so Dark is kept as 2 and read back as 1. A
    // value that does not convert to a number gives 0, becomes −1 and is rejected below instead of
    // passing for Light.
    const int raw = value.toInt() - 1;
    if (raw < int(Name::Light) || raw > int(Name::HighContrastDark))
        return std::nullopt;
    return Appearance(Name(raw));
}

void Appearance::setAppearance(QWidget *widget, std::optional<Appearance> appearance)
{
    checkMainThread("Appearance::setAppearance");
    if (!widget)
        return;
    if (appearance) {
        widget->setProperty(AppearanceProperty, int(appearance->name()) + 1);
        widget->setPalette(appearance->palette());
    } else {
        // Setting an invalid QVariant removes a dynamic property, so appearance() finds none and
        // the lookup moves on to the parent.
        widget->setProperty(AppearanceProperty, QVariant());
        // A palette with no role set lets the widget inherit its colours again.
        widget->setPalette(QPalette());
    }
    // Asks for a repaint in any case, since what a view draws can depend on the appearance as well
    // as on the palette.
    widget->update();
}

Appearance Appearance::effectiveAppearance(const QWidget *widget)
{
    // The nearest setting wins. The walk also crosses window borders, so a dialog takes its
    // parent's appearance; a null widget goes straight to the application's.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto own = appearance(w))
            return *own;
    }
    return effectiveApplicationAppearance();
}

DrawingAppearanceScope::DrawingAppearanceScope(const QWidget *view)
    : DrawingAppearanceScope(Appearance::effectiveAppearance(view))
{
}

// Puts the new appearance in the slot and keeps the old content, which may be nothing. Scopes
// therefore nest: one for Light inside one for Dark gives Dark back when it ends. They must end in
// reverse order of creation, as each restores what it found.
DrawingAppearanceScope::DrawingAppearanceScope(Appearance appearance)
    : m_previous(std::exchange(detail::drawingAppearanceSlot(), appearance))
{
}

DrawingAppearanceScope::~DrawingAppearanceScope()
{
    detail::drawingAppearanceSlot() = m_previous;
}

namespace detail
{

// Handed out by reference so that scopes can replace the content. It is empty outside them, which
// sends currentDrawing() to the application's appearance.
std::optional<Appearance> &drawingAppearanceSlot()
{
    static std::optional<Appearance> slot;
    return slot;
}

void applicationPaletteChanged()
{
    ApplicationState &s = state();
    // While the application is forced, the palette is ours and says nothing about the desktop.
    if (!s.forced && !s.changingPalette)
        s.desktopDark.reset();
    postIfEffectiveAppearanceChanged();
}

// Called for its side effect: asking for the effective appearance fills lastEffective if it is
// still empty, and leaves an existing value alone.
void rememberEffectiveAppearance()
{
    (void)Appearance::effectiveApplicationAppearance();
}

} // namespace detail

} // namespace platform
