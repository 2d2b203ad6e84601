/*
 * Checks the solving preferences against a private in-memory defaults domain and notification
 * centre: the registered values, the getters and setters, and the letter colours with their light
 * and dark variants. Each test works on one preferences object, changes the stored values or the
 * simulated appearance beneath it, and reads the result back at once. Colours pass through a small
 * text archive that is installed for the whole class in SetUp and removed in TearDown. An observer
 * collects the sender of each colour announcement, so tests can check both how many were made and
 * by whom.
 */
#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/VantrelColorDefaults.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QUuid>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace gridscape;

namespace
{

// A stand-in for the kit's colour archive: a colour is kept as the text "color:#AARRGGBB".
class TextColorDefaults final : public VantrelColorDefaults
{
public:
    // The text form keeps 8 bits per channel, fewer than QColor holds. Colours that have been
    // through it are therefore compared by rgba() or with a tolerance, unless their channels are
    // just 0 or 255, as with Qt::yellow.
    std::optional<QByteArray> archivedColorData(const QColor &color) const override { return QByteArray("color:") + color.name(QColor::HexArgb).toLatin1(); }
    std::optional<QColor> unarchivedColor(const QByteArray &data) const override
    {
        // Data without the prefix gives no colour. For "color:#ff000000" the six characters of the
        // prefix are cut off, and "#ff000000" is parsed as opaque black.
        if (!data.startsWith("color:"))
            return std::nullopt;
        return QColor::fromString(QString::fromLatin1(data.mid(6)));
    }
    std::optional<QColor> colorForKey(platform::UserDefaults &defaults, const QString &key) const override
    {
        const auto data = defaults.dataForKey(key);
        return data ? unarchivedColor(*data) : std::nullopt;
    }
    void setColor(platform::UserDefaults &defaults, const QColor &color, const QString &key) const override
    {
        // Dereferencing is fine here because archivedColorData above returns a value for every
        // colour.
        defaults.setValue(key, *archivedColorData(color));
    }
};

// The six light-mode keys. Appending "ForDarkMode" to one gives the key of its dark variant, which
// the reset test uses to build its list.
const QStringList ColorKeys {CorrectedColorPreferenceKey, IncorrectColorPreferenceKey, RevealedColorPreferenceKey, CorrectedSymbolColorPreferenceKey,
    IncorrectSymbolColorPreferenceKey, RevealedSymbolColorPreferenceKey};

// The order of the members matters: preferences is built from defaults and center, so both must be
// declared before it. The token comes last and is thus destroyed first, before the list its
// callback appends to.
class VantrelPreferencesTest : public ::testing::Test
{
protected:
    // Both hooks are static and so shared by every preferences object. The appearance hook reads
    // dark at each call, which lets a test switch appearance by assigning the member.
    void SetUp() override
    {
        VantrelPreferences::setColorDefaults(std::make_shared<TextColorDefaults>());
        VantrelPreferences::setApplicationAppearanceIsDark([this] { return dark; });
    }
    void TearDown() override
    {
        // The hook captures this fixture, which is destroyed after the test, so it must not stay
        // installed for the next one.
        VantrelPreferences::setApplicationAppearanceIsDark(nullptr);
        VantrelPreferences::setColorDefaults(nullptr);
    }

    qsizetype colorChangeCount() const { return m_colorChanges.size(); }

    bool dark = false;
    // Kept in memory only (the identifier is no file name). Instances of one domain share their values for the
    // life of the process, so every test takes a domain of its own.
    platform::UserDefaults defaults {u"preferences under test "_s + QUuid::createUuid().toString()};
    platform::NotificationCenter center;
    VantrelPreferences preferences {defaults, center};
    // The sender of each announcement in order of arrival. The pointers are only compared with the
    // address of preferences.
    QList<const void *> m_colorChanges;
    // The null sender filter lets announcements from any object through, so the list would also
    // show one sent under a wrong identity.
    platform::ObserverToken m_token
        = center.addObserver(LetterColorsChangedNotification, nullptr, [this](const platform::Notification &n) { m_colorChanges.append(n.sender); });
};

// The 28 entries are 15 numbers, 1 text and 12 colours, the last being six keys in a light and a
// dark variant.
TEST_F(VantrelPreferencesTest, RegisteredDefaultsHoldTwentyEightEntries)
{
    const QVariantMap &values = VantrelPreferences::defaultValues();
    EXPECT_EQ(values.size(), 28);
    EXPECT_EQ(&VantrelPreferences::defaultValues(), &values) << "the same dictionary on every call";

    const QVariantMap numbers {{u"CellState"_s, 0}, {u"ClueListLocation"_s, 1}, {u"LoadLastSaved"_s, 1}, {u"SkipAfterEntering"_s, 1}, {u"SkipToNext"_s, 1},
        {u"AdvanceWordAfterCompletingWord"_s, 0}, {u"AfterSwitchDirection"_s, 0}, {u"AfterGoToNewWord"_s, 1}, {u"AutoIncorrect"_s, 0},
        {u"PauseOnDirection"_s, 1}, {u"SpacebarSwitchesDirection"_s, 0}, {u"AutoStartTimer"_s, 1}, {u"AutoShowPuzzleNotes"_s, 1},
        {u"ShowPuzzleCompletionMessage"_s, 1}, {u"CloseWindowAfterSolving"_s, 0}};
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        // A missing key reads as an invalid QVariant, whose toInt() is 0. Without this check, an
        // absent entry that is expected to be 0 would pass unnoticed.
        ASSERT_TRUE(values.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(values.value(it.key()).toInt(), it.value().toInt()) << it.key().toStdString();
    }
    EXPECT_EQ(values.value(u"PuzzleAutoOpenBehavior"_s).toString(), u"PuzzleChooser"_s);

    const TextColorDefaults archive;
    const QList<QPair<QString, QColor>> bases {{CorrectedColorPreferenceKey, VantrelPreferences::baseGreenColor()},
        {CorrectedSymbolColorPreferenceKey, VantrelPreferences::baseGreenColor()}, {IncorrectColorPreferenceKey, VantrelPreferences::baseRedColor()},
        {IncorrectSymbolColorPreferenceKey, VantrelPreferences::baseRedColor()}, {RevealedColorPreferenceKey, VantrelPreferences::baseBlueColor()},
        {RevealedSymbolColorPreferenceKey, VantrelPreferences::baseBlueColor()}};
    for (const auto &[key, base] : bases) {
        const auto light = archive.unarchivedColor(values.value(key).toByteArray());
        const auto darkColor = archive.unarchivedColor(values.value(key + u"ForDarkMode"_s).toByteArray());
        // Stops the test before the dereferences below if either variant is absent or can't be
        // decoded.
        ASSERT_TRUE(light && darkColor) << key.toStdString();
        EXPECT_EQ(light->rgba(), base.rgba()) << key.toStdString();
        // The dark value keeps hue and brightness and has three quarters of the saturation.
        EXPECT_NEAR(darkColor->hsvSaturationF(), 0.75 * base.hsvSaturationF(), 0.01) << key.toStdString();
        // The tolerance of 0.01 covers the rounding to 8 bits per channel, which shifts hue and
        // saturation slightly.
        EXPECT_NEAR(darkColor->hsvHueF(), base.hsvHueF(), 0.01) << key.toStdString();
        EXPECT_NEAR(darkColor->valueF(), base.valueF(), 0.01) << key.toStdString();
    }
}

// Without an archive the 12 colour entries drop out, leaving 28 − 12 = 16. The colour getters then
// return an empty optional, so callers must be ready for no colour at all.
TEST_F(VantrelPreferencesTest, WithoutAColorArchiveOnlyThePlainEntriesAreRegistered)
{
    VantrelPreferences::setColorDefaults(nullptr);
    EXPECT_EQ(VantrelPreferences::defaultValues().size(), 16);
    EXPECT_FALSE(VantrelPreferences::defaultCorrectedColor());
    EXPECT_FALSE(preferences.correctedColor());
}

// The flag is the reverse of the stored number: 0 means the next unsolved word or cell is wanted.
// An absent value reads as 0 and so gives true, until the registered 1 turns it to false. A stored
// value then overrides the registered one.
TEST_F(VantrelPreferencesTest, SkipToNextMeansNextUnsolvedOnlyWhenZero)
{
    EXPECT_TRUE(preferences.advanceToNextUnsolvedWhenAdvancing()) << "nothing stored and nothing registered";
    defaults.registerDefaults(VantrelPreferences::defaultValues());
    EXPECT_FALSE(preferences.advanceToNextUnsolvedWhenAdvancing()) << "the registered 1";
    defaults.setValue(AdvanceFocusSkipBehavior, 0);
    EXPECT_TRUE(preferences.advanceToNextUnsolvedWhenAdvancing());
    defaults.setValue(AdvanceFocusSkipBehavior, 1);
    EXPECT_FALSE(preferences.advanceToNextUnsolvedWhenAdvancing());
}

// Registration is a separate step that this test leaves out. Settings registered as 1, such as the
// clue list location, therefore read as 0 or false here.
TEST_F(VantrelPreferencesTest, NothingRegisteredReadsAsZero)
{
    EXPECT_EQ(preferences.clueListLocation(), 0);
    EXPECT_EQ(preferences.cellState(), 0);
    EXPECT_FALSE(preferences.advanceFocusAfterEntry());
    EXPECT_FALSE(preferences.pauseOnDirectionSwitchViaArrowKeys());
}

// 0xFFFFFFFF is 4294967295 as a 64-bit number. Its low 32 bits are all ones, which read as a
// signed number give -1.
TEST_F(VantrelPreferencesTest, ClueListLocationIsReadAsASigned32BitNumber)
{
    defaults.setValue(kClueListLocationDefaultKey, qint64(0xFFFFFFFF));
    EXPECT_EQ(preferences.clueListLocation(), -1);
    defaults.setValue(kClueListLocationDefaultKey, 0);
    EXPECT_EQ(preferences.clueListLocation(), 0);
}

// Pairs a defaults key with the getter that must read it and the value registered for it. The
// member pointer lets one test body serve all the getters.
struct BooleanCase
{
    const char *name;
    QString key;
    bool (VantrelPreferences::*getter)() const;
    bool registered;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BooleanCase. Otherwise failures would print the raw bytes of the case.
void PrintTo(const BooleanCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class BooleanPreferenceTest : public VantrelPreferencesTest, public ::testing::WithParamInterface<BooleanCase>
{
};

// Each getter reads its own key: the registered value first, then whatever the solver stored.
TEST_P(BooleanPreferenceTest, ReadsItsKeyAtEveryCall)
{
    const BooleanCase &c = GetParam();
    defaults.registerDefaults(VantrelPreferences::defaultValues());
    EXPECT_EQ((preferences.*c.getter)(), c.registered);
    // Storing the opposite of the registered value makes the second expectation differ from the
    // first in every case. A getter that read a wrong key or kept its first answer would fail
    // here.
    defaults.setValue(c.key, !c.registered);
    EXPECT_EQ((preferences.*c.getter)(), !c.registered);
}

// The last argument names each test after its getter. GoogleTest requires these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Getters, BooleanPreferenceTest,
    ::testing::Values(BooleanCase {"autoShowTimer", u"AutoStartTimer"_s, &VantrelPreferences::autoShowTimer, true},
        BooleanCase {"autoShowPuzzleNotes", u"AutoShowPuzzleNotes"_s, &VantrelPreferences::autoShowPuzzleNotes, true},
        BooleanCase {"loadLastSaved", u"LoadLastSaved"_s, &VantrelPreferences::loadLastSaved, true},
        BooleanCase {"jumpToBlankAfterNewWord", u"AfterGoToNewWord"_s, &VantrelPreferences::jumpToBlankAfterNewWord, true},
        BooleanCase {"jumpToBlankAfterDirectionSwitch", u"AfterSwitchDirection"_s, &VantrelPreferences::jumpToBlankAfterDirectionSwitch, false},
        BooleanCase {"advanceFocusAfterEntry", u"SkipAfterEntering"_s, &VantrelPreferences::advanceFocusAfterEntry, true},
        BooleanCase {
            "advanceToNextWordAfterCompletingWord", u"AdvanceWordAfterCompletingWord"_s, &VantrelPreferences::advanceToNextWordAfterCompletingWord, false},
        BooleanCase {"autoIndicateIncorrectLetter", u"AutoIncorrect"_s, &VantrelPreferences::autoIndicateIncorrectLetter, false},
        BooleanCase {"pauseOnDirectionSwitchViaArrowKeys", u"PauseOnDirection"_s, &VantrelPreferences::pauseOnDirectionSwitchViaArrowKeys, true},
        BooleanCase {"spacebarSwitchesOrientation", u"SpacebarSwitchesDirection"_s, &VantrelPreferences::spacebarSwitchesOrientation, false},
        BooleanCase {"showsPuzzleCompletionMessage", u"ShowPuzzleCompletionMessage"_s, &VantrelPreferences::showsPuzzleCompletionMessage, true},
        BooleanCase {"closesWindowAfterSolving", u"CloseWindowAfterSolving"_s, &VantrelPreferences::closesWindowAfterSolving, false}),
    [](const ::testing::TestParamInfo<BooleanCase> &info) { return std::string(info.param.name); });

// Reads the raw objects instead of using the getters, so a setter and getter sharing the same
// wrong key can't hide it. Nothing is registered, so the stored false is also told apart from a
// missing value, which would be an invalid QVariant.
TEST_F(VantrelPreferencesTest, SettersWriteTheirKeys)
{
    preferences.setSpacebarSwitchesOrientation(true);
    preferences.setShowsPuzzleCompletionMessage(false);
    preferences.setClosesWindowAfterSolving(true);
    EXPECT_EQ(defaults.objectForKey(u"SpacebarSwitchesDirection"_s), QVariant(true));
    EXPECT_EQ(defaults.objectForKey(u"ShowPuzzleCompletionMessage"_s), QVariant(false));
    EXPECT_EQ(defaults.objectForKey(u"CloseWindowAfterSolving"_s), QVariant(true));
}

// Both variants are stored up front and only the appearance flag changes, with no notification
// posted. The getter must therefore choose the key anew at each call: yellow, then magenta, then
// yellow again.
TEST_F(VantrelPreferencesTest, ColoursFollowTheApplicationAppearanceAtEveryCall)
{
    const TextColorDefaults archive;
    archive.setColor(defaults, Qt::yellow, u"KTColor_CheckedColor"_s);
    archive.setColor(defaults, Qt::magenta, u"KTColor_CheckedColorForDarkMode"_s);
    EXPECT_EQ(preferences.correctedColor(), QColor(Qt::yellow));
    dark = true;
    EXPECT_EQ(VantrelPreferences::appearanceSensitiveColorKeyForKey(CorrectedColorPreferenceKey), u"KTColor_CheckedColorForDarkMode"_s);
    EXPECT_EQ(preferences.correctedColor(), QColor(Qt::magenta));
    dark = false;
    EXPECT_EQ(preferences.correctedColor(), QColor(Qt::yellow));
}

// Both variants have registered values, yet the light key is expected to be absent.
// existsInPersistentDomain therefore tells what was really stored, which a plain read could not.
TEST_F(VantrelPreferencesTest, SettingAColourChangesOnlyTheCurrentAppearance)
{
    defaults.registerDefaults(VantrelPreferences::defaultValues());
    dark = true;
    preferences.setIncorrectColor(Qt::cyan);
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"KTColor_IncorrectColorForDarkMode"_s));
    EXPECT_FALSE(defaults.existsInPersistentDomain(u"KTColor_IncorrectColor"_s));
    EXPECT_EQ(preferences.incorrectColor(), QColor(Qt::cyan));
    dark = false;
    // Back in light mode, the registered red must show through, because cyan was stored under the
    // dark key only.
    EXPECT_EQ(preferences.incorrectColor()->rgba(), VantrelPreferences::baseRedColor().rgba());
    EXPECT_EQ(colorChangeCount(), 1);
}

// Choosing the default colour clears the override instead of storing a copy, so the getter falls
// back to the registered value. The removal is still a change to observers, which makes two
// announcements: one for cyan and one for the return to red.
TEST_F(VantrelPreferencesTest, SettingTheDefaultColourRemovesTheStoredValueAndStillAnnounces)
{
    defaults.registerDefaults(VantrelPreferences::defaultValues());
    preferences.setIncorrectColor(Qt::cyan);
    ASSERT_TRUE(defaults.existsInPersistentDomain(IncorrectColorPreferenceKey));
    preferences.setIncorrectColor(*VantrelPreferences::defaultIncorrectColor());
    EXPECT_FALSE(defaults.existsInPersistentDomain(IncorrectColorPreferenceKey));
    EXPECT_EQ(preferences.incorrectColor()->rgba(), VantrelPreferences::baseRedColor().rgba());
    EXPECT_EQ(colorChangeCount(), 2);
    EXPECT_EQ(m_colorChanges.constLast(), &preferences);
}

TEST_F(VantrelPreferencesTest, ResetRemovesAllTwentyFourColourKeysWithOneAnnouncement)
{
    QStringList stored;
    for (const QString &key : ColorKeys) {
        const QString darkKey = key + u"ForDarkMode"_s;
        // Each of the six keys gives four names: light and dark, each with and without an extra
        // "KTColor_" in front. That makes 6 × 4 = 24, and all of them must be cleared.
        stored << key << darkKey << u"KTColor_"_s + key << u"KTColor_"_s + darkKey;
    }
    ASSERT_EQ(stored.size(), 24);
    for (const QString &key : std::as_const(stored))
        defaults.setValue(key, QByteArray("color:#ff000000"));
    // A setting that is not a colour, stored to show that the reset leaves it alone.
    defaults.setValue(u"CellState"_s, 1);

    preferences.resetAllColorPreferences();

    for (const QString &key : std::as_const(stored))
        EXPECT_FALSE(defaults.existsInPersistentDomain(key)) << key.toStdString();
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"CellState"_s)) << "only colours are reset";
    // One announcement covers the whole reset. Removing the keys through the single colour setters
    // would send several.
    EXPECT_EQ(colorChangeCount(), 1);
}

// The value of dark stays the same throughout, so the announcement must follow from the
// notification itself and not from a comparison of appearances. The incoming notification has no
// sender, while the announcement names the preferences object as its own.
TEST_F(VantrelPreferencesTest, AnAppearanceChangeAnnouncesNewLetterColoursOncePerChange)
{
    center.post(u"KTApplicationEffectiveAppearanceDidChangeNotification"_s, nullptr);
    EXPECT_EQ(colorChangeCount(), 1);
    center.post(u"KTApplicationEffectiveAppearanceDidChangeNotification"_s, nullptr);
    EXPECT_EQ(colorChangeCount(), 2);
    EXPECT_EQ(m_colorChanges.constFirst(), &preferences);
}

} // namespace
