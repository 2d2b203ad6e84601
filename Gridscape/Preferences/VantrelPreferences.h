#pragma once

#include <Gridscape/gridscape_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class VantrelColorDefaults;

namespace platform
{
class UserDefaults;
}

/**
 * The user's solving preferences: how the cursor advances while typing, what the space bar does, how check
 * results are shown and in which colours, where the clue lists sit, and what happens around solving.
 *
 * It stores nothing itself: every getter reads the user defaults at each call and every setter writes them,
 * so a change made anywhere is seen at once. The registered defaults (defaultValues()) are built here and
 * registered by the application and the preview extension.
 *
 * Colours are kept per appearance: the dark appearance's value lives under the key plus "ForDarkMode", and
 * the getters and setters pick the key of the application's appearance at the moment of the call.
 *
 * \code
 * platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
 * if (VantrelPreferences::sharedInstance().advanceFocusAfterEntry()) …
 * \endcode
 */
class GRIDSCAPE_EXPORT VantrelPreferences
{
public:
    /**
     * Preferences over \a defaults, announcing on \a center; neither is owned and both must outlive the object.
     * The object posts gridscape::LetterColorsChangedNotification whenever the application's effective
     * appearance changes ("KTApplicationEffectiveAppearanceDidChangeNotification" on \a center).
     */
    explicit VantrelPreferences(platform::UserDefaults &defaults, platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter());
    ~VantrelPreferences();
    VantrelPreferences(const VantrelPreferences &) = delete;
    VantrelPreferences &operator=(const VantrelPreferences &) = delete;

    /** The one instance over the standard user defaults and the default centre; made on first request, never destroyed. */
    static VantrelPreferences &sharedInstance();

    /** @name Behaviour
     * @{ */
    bool boolForKey(const QString &key) const;
    void setBool(bool value, const QString &key);

    bool autoShowTimer() const;
    bool autoShowPuzzleNotes() const;
    bool loadLastSaved() const;
    bool jumpToBlankAfterNewWord() const;
    bool jumpToBlankAfterDirectionSwitch() const;
    bool advanceFocusAfterEntry() const;
    /** True exactly when "SkipToNext" holds 0; a missing value counts as 0 (the registered value is 1). */
    bool advanceToNextUnsolvedWhenAdvancing() const;
    bool advanceToNextWordAfterCompletingWord() const;
    bool autoIndicateIncorrectLetter() const;
    bool pauseOnDirectionSwitchViaArrowKeys() const;
    bool spacebarSwitchesOrientation() const;
    void setSpacebarSwitchesOrientation(bool switches);
    bool showsPuzzleCompletionMessage() const;
    void setShowsPuzzleCompletionMessage(bool shows);
    bool closesWindowAfterSolving() const;
    void setClosesWindowAfterSolving(bool closes);
    /** 0: check results are drawn as symbols; 1: they colour the square's letter. */
    qint64 cellState() const;
    /** 0: clue lists before the grid; 1: after it. The stored value read as a 32-bit integer; 0 when missing. */
    qint64 clueListLocation() const;
    /** @} */

    /** @name Check-mark colours of the current appearance (nothing when no colour decodes)
     * @{ */
    std::optional<QColor> correctedColor() const;
    void setCorrectedColor(const QColor &color);
    std::optional<QColor> incorrectColor() const;
    void setIncorrectColor(const QColor &color);
    std::optional<QColor> revealedColor() const;
    void setRevealedColor(const QColor &color);
    std::optional<QColor> correctedSymbolColor() const;
    void setCorrectedSymbolColor(const QColor &color);
    std::optional<QColor> incorrectSymbolColor() const;
    void setIncorrectSymbolColor(const QColor &color);
    std::optional<QColor> revealedSymbolColor() const;
    void setRevealedSymbolColor(const QColor &color);

    /** The colour stored under the key of the current appearance (see appearanceSensitiveColorKeyForKey()). */
    std::optional<QColor> appearanceSensitiveColorForKey(const QString &key) const;
    /**
     * Stores \a color for the current appearance only; a colour equal to the registered default removes the
     * stored value instead, so the default shows through again. Posts gridscape::LetterColorsChangedNotification.
     */
    void setAppearanceSensitiveColor(const QColor &color, const QString &key);
    /**
     * Removes the six colour keys, their dark keys and the forms of both with "KTColor_" put in front once more
     * (24 keys), so both appearances return to their defaults; then posts one gridscape::LetterColorsChangedNotification.
     */
    void resetAllColorPreferences();
    /** @} */

    /** @name Keys and registered defaults
     * @{ */
    /** \a key followed by "ForDarkMode". */
    static QString darkModeKeyForKey(const QString &key);
    /** The dark key of \a key while the application's appearance is dark, else \a key. */
    static QString appearanceSensitiveColorKeyForKey(const QString &key);
    /** The registered default colour of \a key for the current appearance; nothing when absent or undecodable. */
    static std::optional<QColor> defaultAppearanceSensitiveColorForKey(const QString &key);
    static std::optional<QColor> defaultCorrectedColor();
    static std::optional<QColor> defaultIncorrectColor();
    static std::optional<QColor> defaultRevealedColor();
    static std::optional<QColor> defaultCorrectedSymbolColor();
    static std::optional<QColor> defaultIncorrectSymbolColor();
    static std::optional<QColor> defaultRevealedSymbolColor();
    /** Stores the colour's archive data in \a defaults under \a key (nothing when it cannot be archived). */
    static void addDefaultColor(const QColor &color, QVariantMap &defaults, const QString &key);
    /** The fixed sRGB colours of the three check marks. */
    static QColor baseGreenColor();
    static QColor baseRedColor();
    static QColor baseBlueColor();
    /**
     * The registered defaults: 16 plain entries, the six colour keys and their six dark keys (28 entries),
     * built on first use and kept; every call returns the same dictionary.
     */
    static const QVariantMap &defaultValues();
    /** @} */

    /** @name Services this class is given
     * @{ */
    /**
     * Installs how colours are archived and kept in user defaults (the kit's colour archive). Install it before
     * defaultValues() is first registered: installing rebuilds the registered defaults with the new archive.
     * Null restores NullColorDefaults.
     */
    static void setColorDefaults(std::shared_ptr<const VantrelColorDefaults> colorDefaults);
    static std::shared_ptr<const VantrelColorDefaults> colorDefaults();
    /**
     * Installs the question "is the application's effective appearance dark?", asked at every colour access.
     * Until the application installs its own, the appearance counts as light. Null restores that.
     */
    static void setApplicationAppearanceIsDark(std::function<bool()> isDark);
    static bool applicationAppearanceIsDark();
    /** @} */

private:
    void applicationDidChangeEffectiveAppearance();

    platform::UserDefaults &m_defaults;
    platform::NotificationCenter &m_center;
    platform::ObserverToken m_appearanceObservation;
};
