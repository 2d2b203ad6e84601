/*
 * Answers questions about solving preferences from user defaults, and builds the dictionary of
 * default values to register for them. Process-wide state sits in one mutex-guarded object: the
 * colour archive, the dark-appearance question and the built dictionary. A colour call first turns
 * its base key into the light or dark key, then hands that key to the installed archive. Colour
 * setters, the reset and an appearance change end by posting LetterColorsChangedNotification, so
 * that observers read the colours again; the plain setters write without posting.
 */
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/VantrelColorDefaults.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <algorithm>
#include <array>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace gridscape;

namespace
{

// Posted by the application object on every change of its effective appearance.
const QString EffectiveAppearanceDidChangeNotification = u"KTApplicationEffectiveAppearanceDidChangeNotification"_s;

// Used here just by resetAllColorPreferences(), to build the doubly prefixed keys it removes.
const QString ColorKeyPrefix = u"KTColor_"_s;

// The dark-appearance defaults are the base colours with their saturation scaled by this factor.
constexpr double DarkAppearanceSaturationFactor = -0.25;

// State shared by the static functions of VantrelPreferences and so by its instances. The
// functions that touch a field take the mutex first.
struct Services
{
    // Not recursive: code that holds it must not call colorDefaults(), defaultValues() or
    // applicationAppearanceIsDark(), which lock it themselves.
    std::mutex mutex;
    // Not null at any time, since setColorDefaults() turns null into a NullColorDefaults; callers
    // dereference it unchecked.
    std::shared_ptr<const VantrelColorDefaults> colorDefaults = std::make_shared<NullColorDefaults>();
    // Empty until one is installed, which applicationAppearanceIsDark() answers as light.
    std::function<bool()> isDark;
    QVariantMap defaultValues;
    // Tells setColorDefaults() whether there is a dictionary to rebuild or whether the first
    // defaultValues() call will build it anyway.
    bool defaultValuesBuilt = false;
};

Services &services()
{
    // Made on first use, so it is ready even when another static initialiser asks for it.
    static Services s;
    return s;
}

// The colour with its HSB saturation s replaced by s + factor × s, kept within 0…1; hue, brightness and
// alpha stay.
QColor colorByScalingSaturation(const QColor &color, double factor)
{
    // With the factor −0.25 a saturation becomes three quarters of itself: the base green (52,
    // 178, 74) has (178 − 52) / 178, about 0.71, and ends at about 0.53 with its brightness of 178
    // unchanged.
    const QColor hsv = color.toRgb().toHsv();
    const double saturation = std::clamp(hsv.hsvSaturationF() + factor * hsv.hsvSaturationF(), 0.0, 1.0);
    return QColor::fromHsvF(hsv.hsvHueF(), float(saturation), hsv.valueF(), hsv.alphaF()).toRgb();
}

// Both sides go to RGB first, so the same colour held in another colour model still compares
// equal. The match is exact at 16 bits a channel, alpha included.
bool sameColor(const QColor &a, const QColor &b)
{
    return a.toRgb().rgba64() == b.toRgb().rgba64();
}

// Runs while the services mutex is held, which is why the archive comes in as a parameter: asking
// colorDefaults() or addDefaultColor() here would lock the mutex a second time. For the same
// reason archivedColorData() of an installed archive must not call back into those functions.
QVariantMap buildDefaultValues(const VantrelColorDefaults &colorDefaults)
{
    QVariantMap values;
    values.insert(CellState, 0);

    // Only the archive form is stored, so a colour that cannot be archived leaves its key out rather than
    // registering something no reader understands.
    const auto add = [&](const QColor &color, const QString &key) {
        if (const auto data = colorDefaults.archivedColorData(color))
            values.insert(key, *data);
    };
    // One base colour feeds both the letter key and the symbol key of its mark, so the two start
    // out equal.
    const std::array<std::pair<QColor, std::array<QString, 2>>, 3> marks {{
        {VantrelPreferences::baseGreenColor(), {CorrectedColorPreferenceKey, CorrectedSymbolColorPreferenceKey}},
        {VantrelPreferences::baseRedColor(), {IncorrectColorPreferenceKey, IncorrectSymbolColorPreferenceKey}},
        {VantrelPreferences::baseBlueColor(), {RevealedColorPreferenceKey, RevealedSymbolColorPreferenceKey}},
    }};
    for (const auto &[base, keys] : marks) {
        // The dark value is derived here and registered under its own key, so reading a dark
        // default needs no colour arithmetic.
        const QColor dark = colorByScalingSaturation(base, DarkAppearanceSaturationFactor);
        for (const QString &key : keys) {
            add(base, key);
            add(dark, VantrelPreferences::darkModeKeyForKey(key));
        }
    }

    values.insert(kClueListLocationDefaultKey, 1);
    values.insert(LoadLastSaved, 1);
    values.insert(AdvanceFocusAfterEntry, 1);
    // Read as a number by advanceToNextUnsolvedWhenAdvancing(), which is true for 0, so this 1
    // means the skipping starts switched off.
    values.insert(AdvanceFocusSkipBehavior, 1);
    values.insert(AdvanceWordAfterCompletingWord, 0);
    values.insert(AfterSwitchDirection, 0);
    values.insert(AfterGoToNewWord, 1);
    values.insert(AutoIncorrect, 0);
    values.insert(PauseOnDirection, 1);
    values.insert(SpacebarSwitchesDirection, 0);
    values.insert(AutoShowTimer, 1);
    values.insert(AutoShowPuzzleNotes, 1);
    values.insert(ShowPuzzleCompletionMessage, 1);
    values.insert(CloseWindowAfterSolving, 0);
    values.insert(kNewPuzzleAutoOpenBehavior, kNewPuzzleAutoOpenPuzzleChooserOption);
    return values;
}

} // namespace

VantrelPreferences::VantrelPreferences(platform::UserDefaults &defaults, platform::NotificationCenter &center)
    : m_defaults(defaults)
    , m_center(center)
{
    // The callback captures this, so the registration must not outlive the object; its token is
    // kept as a member for that reason.
    m_appearanceObservation = m_center.addObserver(
        EffectiveAppearanceDidChangeNotification, nullptr, [this](const platform::Notification &) { applicationDidChangeEffectiveAppearance(); });
}

VantrelPreferences::~VantrelPreferences() = default;

VantrelPreferences &VantrelPreferences::sharedInstance()
{
    // Never destroyed: observers and late readers may still ask during shutdown.
    static VantrelPreferences *instance = new VantrelPreferences(platform::UserDefaults::standard());
    return *instance;
}

// No stored colour changes here, but the getters now pick the other key of each pair, so whatever
// was drawn with the old colours has to read them again.
void VantrelPreferences::applicationDidChangeEffectiveAppearance()
{
    m_center.post(LetterColorsChangedNotification, this);
}

bool VantrelPreferences::boolForKey(const QString &key) const
{
    return m_defaults.boolForKey(key);
}

void VantrelPreferences::setBool(bool value, const QString &key)
{
    m_defaults.setValue(key, value);
}

bool VantrelPreferences::autoShowTimer() const
{
    return boolForKey(AutoShowTimer);
}

bool VantrelPreferences::autoShowPuzzleNotes() const
{
    return boolForKey(AutoShowPuzzleNotes);
}

bool VantrelPreferences::loadLastSaved() const
{
    return boolForKey(LoadLastSaved);
}

bool VantrelPreferences::jumpToBlankAfterNewWord() const
{
    return boolForKey(AfterGoToNewWord);
}

bool VantrelPreferences::jumpToBlankAfterDirectionSwitch() const
{
    return boolForKey(AfterSwitchDirection);
}

bool VantrelPreferences::advanceFocusAfterEntry() const
{
    return boolForKey(AdvanceFocusAfterEntry);
}

// Compares the number instead of using boolForKey(), because the sense is reversed: 0 gives true
// and any other number gives false.
bool VantrelPreferences::advanceToNextUnsolvedWhenAdvancing() const
{
    return m_defaults.integerForKey(AdvanceFocusSkipBehavior) == 0;
}

bool VantrelPreferences::advanceToNextWordAfterCompletingWord() const
{
    return boolForKey(AdvanceWordAfterCompletingWord);
}

bool VantrelPreferences::autoIndicateIncorrectLetter() const
{
    return boolForKey(AutoIncorrect);
}

bool VantrelPreferences::pauseOnDirectionSwitchViaArrowKeys() const
{
    return boolForKey(PauseOnDirection);
}

bool VantrelPreferences::spacebarSwitchesOrientation() const
{
    return boolForKey(SpacebarSwitchesDirection);
}

void VantrelPreferences::setSpacebarSwitchesOrientation(bool switches)
{
    setBool(switches, SpacebarSwitchesDirection);
}

bool VantrelPreferences::showsPuzzleCompletionMessage() const
{
    return boolForKey(ShowPuzzleCompletionMessage);
}

void VantrelPreferences::setShowsPuzzleCompletionMessage(bool shows)
{
    setBool(shows, ShowPuzzleCompletionMessage);
}

bool VantrelPreferences::closesWindowAfterSolving() const
{
    return boolForKey(CloseWindowAfterSolving);
}

void VantrelPreferences::setClosesWindowAfterSolving(bool closes)
{
    setBool(closes, CloseWindowAfterSolving);
}

qint64 VantrelPreferences::cellState() const
{
    return m_defaults.integerForKey(CellState);
}

// The value is narrowed to 32 bits and then widened with its sign, so low bits of 0xFFFFFFFF come
// back as −1 instead of 4294967295.
qint64 VantrelPreferences::clueListLocation() const
{
    // Stored as a 32-bit number: keep the sign of values written that way.
    return qint64(qint32(m_defaults.integerForKey(kClueListLocationDefaultKey)));
}

std::optional<QColor> VantrelPreferences::correctedColor() const
{
    return appearanceSensitiveColorForKey(CorrectedColorPreferenceKey);
}

void VantrelPreferences::setCorrectedColor(const QColor &color)
{
    setAppearanceSensitiveColor(color, CorrectedColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::incorrectColor() const
{
    return appearanceSensitiveColorForKey(IncorrectColorPreferenceKey);
}

void VantrelPreferences::setIncorrectColor(const QColor &color)
{
    setAppearanceSensitiveColor(color, IncorrectColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::revealedColor() const
{
    return appearanceSensitiveColorForKey(RevealedColorPreferenceKey);
}

void VantrelPreferences::setRevealedColor(const QColor &color)
{
    setAppearanceSensitiveColor(color, RevealedColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::correctedSymbolColor() const
{
    return appearanceSensitiveColorForKey(CorrectedSymbolColorPreferenceKey);
}

void VantrelPreferences::setCorrectedSymbolColor(const QColor &color)
{
    setAppearanceSensitiveColor(color, CorrectedSymbolColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::incorrectSymbolColor() const
{
    return appearanceSensitiveColorForKey(IncorrectSymbolColorPreferenceKey);
}

void VantrelPreferences::setIncorrectSymbolColor(const QColor &color)
{
    setAppearanceSensitiveColor(color, IncorrectSymbolColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::revealedSymbolColor() const
{
    return appearanceSensitiveColorForKey(RevealedSymbolColorPreferenceKey);
}

void VantrelPreferences::setRevealedSymbolColor(const QColor &color)
{
    setAppearanceSensitiveColor(color, RevealedSymbolColorPreferenceKey);
}

// Expects the base key, without the dark suffix. Nothing comes back when the archive finds no
// colour under the chosen key; this function does not fall back to the other appearance's key.
std::optional<QColor> VantrelPreferences::appearanceSensitiveColorForKey(const QString &key) const
{
    return colorDefaults()->colorForKey(m_defaults, appearanceSensitiveColorKeyForKey(key));
}

void VantrelPreferences::setAppearanceSensitiveColor(const QColor &color, const QString &key)
{
    // The key actually written or removed: the base key while the appearance is light, the
    // suffixed one while it is dark.
    const QString targetKey = appearanceSensitiveColorKeyForKey(key);
    // Takes the base key, not targetKey: the callee adds the dark suffix itself, and a key
    // suffixed twice has no registered default.
    const std::optional<QColor> defaultColor = defaultAppearanceSensitiveColorForKey(key);
    // In light appearance, choosing the base green (52, 178, 74) for corrected letters removes the
    // user's value. In dark appearance the default is the paler green, so the same choice is
    // stored. Without a decodable default the colour goes to the archive's setColor().
    if (defaultColor && sameColor(color, *defaultColor))
        m_defaults.removeObject(targetKey);
    else
        colorDefaults()->setColor(m_defaults, color, targetKey);
    // Posted after the write, and also when the colour equals the one already in use.
    m_center.post(LetterColorsChangedNotification, this);
}

// Names the light and dark keys outright instead of asking for the current appearance, so the
// result does not depend on which one is active.
void VantrelPreferences::resetAllColorPreferences()
{
    for (const QString &key : {CorrectedColorPreferenceKey, CorrectedSymbolColorPreferenceKey, IncorrectColorPreferenceKey, IncorrectSymbolColorPreferenceKey,
             RevealedColorPreferenceKey, RevealedSymbolColorPreferenceKey}) {
        const QString darkKey = darkModeKeyForKey(key);
        // The doubly prefixed forms are what an older writer left when it was handed a key that already
        // carried the prefix.
        for (const QString &stored : {key, darkKey, QString(ColorKeyPrefix + key), QString(ColorKeyPrefix + darkKey)})
            m_defaults.removeObject(stored);
    }
    // Posted once after the last removal, so an observer that reads several colours does not meet
    // a half-reset set.
    m_center.post(LetterColorsChangedNotification, this);
}

QString VantrelPreferences::darkModeKeyForKey(const QString &key)
{
    return key + u"ForDarkMode"_s;
}

// Asks for the appearance at each call, so a result kept across an appearance change names the
// wrong key.
QString VantrelPreferences::appearanceSensitiveColorKeyForKey(const QString &key)
{
    return applicationAppearanceIsDark() ? darkModeKeyForKey(key) : key;
}

std::optional<QColor> VantrelPreferences::defaultAppearanceSensitiveColorForKey(const QString &key)
{
    // A key missing from the dictionary gives an invalid QVariant, which the type test below
    // rejects together with the plain number entries.
    const QVariant value = defaultValues().value(appearanceSensitiveColorKeyForKey(key));
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return colorDefaults()->unarchivedColor(value.toByteArray());
}

std::optional<QColor> VantrelPreferences::defaultCorrectedColor()
{
    return defaultAppearanceSensitiveColorForKey(CorrectedColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::defaultIncorrectColor()
{
    return defaultAppearanceSensitiveColorForKey(IncorrectColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::defaultRevealedColor()
{
    return defaultAppearanceSensitiveColorForKey(RevealedColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::defaultCorrectedSymbolColor()
{
    return defaultAppearanceSensitiveColorForKey(CorrectedSymbolColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::defaultIncorrectSymbolColor()
{
    return defaultAppearanceSensitiveColorForKey(IncorrectSymbolColorPreferenceKey);
}

std::optional<QColor> VantrelPreferences::defaultRevealedSymbolColor()
{
    return defaultAppearanceSensitiveColorForKey(RevealedSymbolColorPreferenceKey);
}

// Counterpart of the add step in buildDefaultValues() for a caller's own dictionary. It takes the
// services mutex through colorDefaults(), and leaves the dictionary untouched when the archive
// gives no data.
void VantrelPreferences::addDefaultColor(const QColor &color, QVariantMap &defaults, const QString &key)
{
    if (const auto data = colorDefaults()->archivedColorData(color))
        defaults.insert(key, *data);
}

// The three check-mark colours, chosen once as fixed sRGB values: a green, a red and a blue that read well
// as a tint behind dark letters and as a symbol on a light square.
QColor VantrelPreferences::baseGreenColor()
{
    return QColor::fromRgb(52, 178, 74);
}

QColor VantrelPreferences::baseRedColor()
{
    return QColor::fromRgb(228, 58, 48);
}

QColor VantrelPreferences::baseBlueColor()
{
    return QColor::fromRgb(28, 116, 232);
}

// The first call builds with whichever archive is installed at that moment. With NullColorDefaults
// the dictionary holds the plain entries and no colours, until an archive is installed and the
// rebuild adds them.
const QVariantMap &VantrelPreferences::defaultValues()
{
    Services &s = services();
    const std::lock_guard lock(s.mutex);
    if (!s.defaultValuesBuilt) {
        s.defaultValues = buildDefaultValues(*s.colorDefaults);
        s.defaultValuesBuilt = true;
    }
    return s.defaultValues;
}

void VantrelPreferences::setColorDefaults(std::shared_ptr<const VantrelColorDefaults> colorDefaults)
{
    Services &s = services();
    const std::lock_guard lock(s.mutex);
    s.colorDefaults = colorDefaults ? std::move(colorDefaults) : std::make_shared<NullColorDefaults>();
    // If nothing has been built yet there is nothing to refresh, and the first defaultValues()
    // call will use the new archive.
    if (s.defaultValuesBuilt)
        s.defaultValues = buildDefaultValues(*s.colorDefaults);
}

// Returns a shared pointer by value, so the archive stays alive through the caller's use of it
// even if another one is installed meanwhile.
std::shared_ptr<const VantrelColorDefaults> VantrelPreferences::colorDefaults()
{
    Services &s = services();
    const std::lock_guard lock(s.mutex);
    return s.colorDefaults;
}

void VantrelPreferences::setApplicationAppearanceIsDark(std::function<bool()> isDark)
{
    Services &s = services();
    const std::lock_guard lock(s.mutex);
    s.isDark = std::move(isDark);
}

bool VantrelPreferences::applicationAppearanceIsDark()
{
    // The function is copied under the lock and called after the lock is released. A callback that
    // itself asks this class for a colour or a default would otherwise wait for a mutex its own
    // thread holds.
    std::function<bool()> isDark;
    {
        Services &s = services();
        const std::lock_guard lock(s.mutex);
        isDark = s.isDark;
    }
    return isDark ? isDark() : false;
}
