// The puzzle source record and its property-list dictionary.

#include <VantrelFoundation/Sources/PuzzleSource.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace
{

TEST(PuzzleSource, KeysAreTheStoredTexts)
{
    // The two lists are compared by position, so a new key has to go in at the same place in both.
    // The right side spells the texts out on purpose: saved dictionaries hold these strings, and a
    // constant whose text changed would no longer find its stored value. kPuzzleSourceTypeGroup is
    // a value stored under SourceType, not a key.
    const QStringList keys
        = {kPuzzleSourceNameKey, kPuzzleSourceDisplayNameKey, kPuzzleSourceActiveKey, kPuzzleSourceAvailableDaysKey, kPuzzleSourceAvailableDaysOfMonthKey,
            kPuzzleSourceFaviconKey, kPuzzleSourceFaviconNameKey, kPuzzleSourceUniqueIdentifer, kPuzzleFileFormatKey, kPuzzleAuthenticationPageURLKey,
            kPuzzleAuthenticationPageScriptKey, kPuzzleAuthenticationPOSTTemplate, kPuzzleSuspensionExplanationKey, kPuzzleSourceURLKey,
            kLegacyPuzzleSourceURLKey, kPuzzlePublicationTimeZoneKey, kPuzzleSourceTypeKey, kPuzzleSourceTypeGroup, kPuzzleSourceChildIdentifiersKey};
    EXPECT_EQ(keys,
        (QStringList {u"Name"_s, u"DisplayName"_s, u"Active"_s, u"Available"_s, u"AvailableDaysOfMonth"_s, u"Image"_s, u"FaviconName"_s, u"UniqueIdentifier"_s,
            u"PuzzleFileFormat"_s, u"AuthenticationPageURL"_s, u"AuthenticationPageScript"_s, u"AuthenticationPOSTTemplate"_s, u"PuzzleSuspensionExplanation"_s,
            u"PuzzleURLTemplate"_s, u"Reference"_s, u"PublicationTimeZone"_s, u"SourceType"_s, u"group"_s, u"ChildSourceIdentifiers"_s}));
}

TEST(PuzzleSource, NewSourceIsActiveWithAFreshIdentifier)
{
    const auto source = PuzzleSource::puzzleSourceWithName(u"Morning Grid"_s, u"https://example.com/%Y"_s, PuzzleSource::EveryDay);
    EXPECT_TRUE(source->isActive());
    // The identifier must be upper-case hexadecimal in 8-4-4-4-12 groups with nothing around it.
    // QUuid::toString() by default gives lower case within braces, which this pattern rejects.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s).match(source->uniqueIdentifier()).hasMatch());
    // The same name twice must give two identifiers, so an identifier cannot be derived from the
    // name.
    EXPECT_NE(source->uniqueIdentifier(), PuzzleSource::puzzleSourceWithName(u"Morning Grid"_s, {}, 0)->uniqueIdentifier());
    EXPECT_FALSE(source->imageData());
    EXPECT_FALSE(source->imageName());
    EXPECT_TRUE(source->isWebPuzzleSource());
    EXPECT_EQ(source->publicationTimeZone().identifier(), u"America/New_York"_s);
    // The default zone is left out of the dictionary, so a source that was never given a zone and
    // one read without the key look the same when stored.
    EXPECT_FALSE(source->propertyListDictionaryForPersisting().contains(kPuzzlePublicationTimeZoneKey));
}

// Each key of the dictionary read, then written back.
struct KeyRow
{
    // Becomes the last part of the generated test name, so it must be unique among the rows and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char *name;
    // Holds just the key under test. The test body inserts the name and the unique identifier
    // itself and would overwrite either if a row supplied it.
    QVariantMap dictionary;
    // Returns true when the source built from the dictionary shows the expected value through its
    // accessors. It runs before anything is written back.
    std::function<bool(const PuzzleSource &)> read;
    QVariantMap persisted; // the keys expected in the written dictionary (besides the ones always written)
    QStringList absentKeys; // keys the written dictionary must not hold
};

// Needs no state of its own; it exists to bind the KeyRow parameter to the test below.
class PuzzleSourceDictionary : public ::testing::TestWithParam<KeyRow>
{
};

// Builds a source from the row's dictionary, checks the accessors, writes the source out and
// checks the result key by key. The last step builds a second source from the written form and
// requires the same dictionary again, so any value that changes on a second pass fails here even
// if its row expects it.
TEST_P(PuzzleSourceDictionary, ReadsAndWritesTheKey)
{
    const KeyRow &row = GetParam();
    // A copy, because the row is a const parameter and the two inserts below must not touch it.
    QVariantMap dictionary = row.dictionary;
    dictionary.insert(kPuzzleSourceNameKey, u"Morning Grid"_s);
    dictionary.insert(kPuzzleSourceUniqueIdentifer, u"ID-1"_s);
    const auto source = PuzzleSource::puzzleSourceWithPropertyListDictionary(dictionary);
    EXPECT_TRUE(row.read(*source));
    const QVariantMap written = source->propertyListDictionaryForPersisting();
    // Looks only at the keys the row lists. An extra key in the written dictionary goes unnoticed
    // unless the row names it in absentKeys.
    for (auto it = row.persisted.cbegin(); it != row.persisted.cend(); ++it)
        EXPECT_EQ(written.value(it.key()), it.value()) << it.key().toStdString();
    // Asks contains() and not value(), since a key stored with an empty text must fail here too,
    // not just one stored with a real value.
    for (const QString &key : row.absentKeys)
        EXPECT_FALSE(written.contains(key)) << key.toStdString();
    // Always written.
    EXPECT_EQ(written.value(kPuzzleSourceNameKey), u"Morning Grid"_s);
    EXPECT_EQ(written.value(kPuzzleSourceUniqueIdentifer), u"ID-1"_s);
    // The type is checked apart from the value because QVariant compares numbers across types: a
    // qint64 of 0x41 equals an int of 0x41, so the loop above would accept either. The Available
    // row feeds in a qint64 and still has to get an int back.
    EXPECT_EQ(written.value(kPuzzleSourceActiveKey).metaType(), QMetaType::fromType<bool>());
    EXPECT_EQ(written.value(kPuzzleSourceAvailableDaysKey).metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(written.value(kPuzzleFileFormatKey).metaType(), QMetaType::fromType<int>());
    // And what is written reads back the same.
    EXPECT_EQ(PuzzleSource(written).propertyListDictionaryForPersisting(), written);
}

// Without a template neither the current key nor the legacy one may be written, not even with an
// empty text.
const QStringList templateKeys = {kPuzzleSourceURLKey, kLegacyPuzzleSourceURLKey};

// Rows worth knowing before a change: the legacy Reference key is read only when PuzzleURLTemplate
// is missing or empty, and comes back under the new key. Active stored as the text "NO" must read
// as false, though QVariant::toBool() would call that text true. FaviconName is read but not
// written. An unknown zone falls back to the default and loses its key. Child identifiers alone
// make a group, and SourceType is then added on writing; an empty child list makes none.
INSTANTIATE_TEST_SUITE_P(Keys, PuzzleSourceDictionary,
    ::testing::Values(
        KeyRow {"Template", {{u"PuzzleURLTemplate"_s, u"https://x/%d"_s}}, [](const PuzzleSource &s) { return s.downloadURLTemplate() == u"https://x/%d"_s; },
            {{u"PuzzleURLTemplate"_s, u"https://x/%d"_s}}, {u"Reference"_s}},
        KeyRow {"LegacyTemplateOnly", {{u"Reference"_s, u"https://old/%d"_s}},
            [](const PuzzleSource &s) { return s.downloadURLTemplate() == u"https://old/%d"_s; }, {{u"PuzzleURLTemplate"_s, u"https://old/%d"_s}},
            {u"Reference"_s}},
        KeyRow {"EmptyTemplateFallsBackToLegacy", {{u"PuzzleURLTemplate"_s, QString()}, {u"Reference"_s, u"https://old/%d"_s}},
            [](const PuzzleSource &s) { return s.downloadURLTemplate() == u"https://old/%d"_s; }, {{u"PuzzleURLTemplate"_s, u"https://old/%d"_s}}, {}},
        KeyRow {"NoTemplate", {}, [](const PuzzleSource &s) { return s.downloadURLTemplate().isEmpty() && !s.isWebPuzzleSource(); }, {}, templateKeys},
        KeyRow {"DisplayName", {{u"DisplayName"_s, u"Grid ☼"_s}}, [](const PuzzleSource &s) { return s.displayName() == u"Grid ☼"_s; },
            {{u"DisplayName"_s, u"Grid ☼"_s}}, {}},
        KeyRow {"EmptyDisplayName", {{u"DisplayName"_s, QString()}}, [](const PuzzleSource &s) { return s.displayName() == u"Morning Grid"_s; }, {},
            {u"DisplayName"_s}},
        KeyRow {"NoActiveKeyIsActive", {}, [](const PuzzleSource &s) { return s.isActive(); }, {{u"Active"_s, true}}, {}},
        KeyRow {"InactiveSource", {{u"Active"_s, false}}, [](const PuzzleSource &s) { return !s.isActive(); }, {{u"Active"_s, false}}, {}},
        KeyRow {"ActiveAsText", {{u"Active"_s, u"NO"_s}}, [](const PuzzleSource &s) { return !s.isActive(); }, {{u"Active"_s, false}}, {}},
        KeyRow {
            "Available", {{u"Available"_s, qint64(0x41)}}, [](const PuzzleSource &s) { return s.expectedPuzzleDays() == 0x41; }, {{u"Available"_s, 0x41}}, {}},
        KeyRow {"DaysOfMonth", {{u"AvailableDaysOfMonth"_s, QVariantList {1, 15}}},
            [](const PuzzleSource &s) {
                // The row stores plain ints, while the accessor returns qint64 values and the
                // written list holds qint64 as well.
                return s.expectedDaysOfMonth() == QList<qint64> {1, 15};
            },
            {{u"AvailableDaysOfMonth"_s, QVariantList {qint64(1), qint64(15)}}}, {}},
        KeyRow {"EmptyDaysOfMonth", {{u"AvailableDaysOfMonth"_s, QVariantList {}}}, [](const PuzzleSource &s) { return !s.expectedDaysOfMonth(); }, {},
            {u"AvailableDaysOfMonth"_s}},
        KeyRow {"DaysOfMonthNotAList", {{u"AvailableDaysOfMonth"_s, 15}}, [](const PuzzleSource &s) { return !s.expectedDaysOfMonth(); }, {},
            {u"AvailableDaysOfMonth"_s}},
        KeyRow {"FaviconName", {{u"FaviconName"_s, u"nyt"_s}}, [](const PuzzleSource &s) { return s.imageName() == u"nyt"_s && !s.imageData(); }, {},
            {u"FaviconName"_s, u"Image"_s}},
        KeyRow {"ImageIsNotRead", {{u"Image"_s, QByteArray("png")}}, [](const PuzzleSource &s) { return !s.imageData(); }, {}, {u"Image"_s}},
        KeyRow {"FileFormat", {{u"PuzzleFileFormat"_s, 1}}, [](const PuzzleSource &s) { return s.puzzleFileFormat() == 1; }, {{u"PuzzleFileFormat"_s, 1}}, {}},
        KeyRow {"PageURL", {{u"AuthenticationPageURL"_s, u"https://example.com/login?next=%2F"_s}},
            [](const PuzzleSource &s) { return s.authenticationPageURL() == QUrl(u"https://example.com/login?next=%2F"_s); },
            {{u"AuthenticationPageURL"_s, u"https://example.com/login?next=%2F"_s}}, {}},
        KeyRow {"EmptyPageURL", {{u"AuthenticationPageURL"_s, QString()}}, [](const PuzzleSource &s) { return !s.authenticationPageURL(); }, {},
            {u"AuthenticationPageURL"_s}},
        KeyRow {"PageScript", {{u"AuthenticationPageScript"_s, u"document.title"_s}},
            [](const PuzzleSource &s) { return s.authenticationPageScript() == u"document.title"_s; }, {{u"AuthenticationPageScript"_s, u"document.title"_s}},
            {}},
        KeyRow {"POSTTemplate", {{u"AuthenticationPOSTTemplate"_s, u"user=%u"_s}},
            [](const PuzzleSource &s) { return s.authenticationPOSTTemplate() == u"user=%u"_s; }, {{u"AuthenticationPOSTTemplate"_s, u"user=%u"_s}}, {}},
        KeyRow {"Suspension", {{u"PuzzleSuspensionExplanation"_s, u"<b>Paused</b>"_s}}, [](const PuzzleSource &s) { return s.isPuzzleSuspended(); },
            {{u"PuzzleSuspensionExplanation"_s, u"<b>Paused</b>"_s}}, {}},
        KeyRow {"SuspensionAsNumber", {{u"PuzzleSuspensionExplanation"_s, 42}},
            [](const PuzzleSource &s) { return s.puzzleSuspensionExplanation() == u"42"_s; }, {{u"PuzzleSuspensionExplanation"_s, u"42"_s}}, {}},
        KeyRow {"EmptySuspension", {{u"PuzzleSuspensionExplanation"_s, QString()}}, [](const PuzzleSource &s) { return !s.isPuzzleSuspended(); }, {},
            {u"PuzzleSuspensionExplanation"_s}},
        KeyRow {"TimeZone", {{u"PublicationTimeZone"_s, u"Europe/Berlin"_s}},
            [](const PuzzleSource &s) { return s.publicationTimeZone().identifier() == u"Europe/Berlin"_s; }, {{u"PublicationTimeZone"_s, u"Europe/Berlin"_s}},
            {}},
        KeyRow {"UnknownTimeZone", {{u"PublicationTimeZone"_s, u"Mars/Olympus"_s}},
            [](const PuzzleSource &s) { return s.publicationTimeZone().identifier() == u"America/New_York"_s; }, {}, {u"PublicationTimeZone"_s}},
        KeyRow {"Group", {{u"ChildSourceIdentifiers"_s, QStringList {u"A"_s, u"B"_s}}},
            [](const PuzzleSource &s) { return s.isGroupSource() && s.childSourceIdentifiers() == QStringList {u"A"_s, u"B"_s}; },
            {{u"SourceType"_s, u"group"_s}, {u"ChildSourceIdentifiers"_s, QStringList {u"A"_s, u"B"_s}}}, {}},
        KeyRow {"EmptyGroup", {{u"ChildSourceIdentifiers"_s, QVariantList {}}}, [](const PuzzleSource &s) { return !s.isGroupSource(); }, {},
            {u"SourceType"_s, u"ChildSourceIdentifiers"_s}}),
    [](const ::testing::TestParamInfo<KeyRow> &info) { return std::string(info.param.name); });

// Unlike puzzleSourceWithName, reading a dictionary does not invent an identifier. The empty
// result lets a caller tell that the stored record had none.
TEST(PuzzleSource, DictionaryWithoutIdentifierGivesNone)
{
    const PuzzleSource source(QVariantMap {{u"Name"_s, u"x"_s}});
    EXPECT_TRUE(source.uniqueIdentifier().isEmpty());
}

TEST(PuzzleSource, DisplayName)
{
    PuzzleSource source(u"Morning Grid"_s, {}, 0);
    EXPECT_EQ(source.displayName(), u"Morning Grid"_s);
    // An empty display name set by hand counts as configured and hides the name; only std::nullopt
    // brings the name back. Reading a dictionary differs: there an empty DisplayName is treated as
    // missing, as the EmptyDisplayName row shows.
    source.setConfiguredDisplayName(QString());
    EXPECT_EQ(source.displayName(), QString());
    source.setConfiguredDisplayName(std::nullopt);
    EXPECT_EQ(source.displayName(), u"Morning Grid"_s);
}

// A group is usable without any template. Other dictionaries here need a non-empty template, under
// either key, and a file format that can be opened.
TEST(PuzzleSource, UsableDictionaries)
{
    EXPECT_TRUE(PuzzleSource::currentVantrelVersionCanUsePuzzleSourceDictionary({{u"SourceType"_s, u"group"_s}}));
    EXPECT_FALSE(PuzzleSource::currentVantrelVersionCanUsePuzzleSourceDictionary({{u"PuzzleURLTemplate"_s, QString()}}));
    EXPECT_TRUE(PuzzleSource::currentVantrelVersionCanUsePuzzleSourceDictionary({{u"Reference"_s, u"https://x"_s}, {u"PuzzleFileFormat"_s, 2}}));
    // The template is fine here, so format 3 alone makes the dictionary unusable, while format 2
    // passes in the line above.
    EXPECT_FALSE(PuzzleSource::currentVantrelVersionCanUsePuzzleSourceDictionary({{u"PuzzleURLTemplate"_s, u"https://x"_s}, {u"PuzzleFileFormat"_s, 3}}));
    // Negative formats are refused as well as those that are too high; 0 is the lowest one
    // accepted.
    EXPECT_FALSE(PuzzleSource::currentVantrelVersionCanOpenPuzzleFormat(-1));
    EXPECT_TRUE(PuzzleSource::currentVantrelVersionCanOpenPuzzleFormat(0));
}

// A copy carries every property, its own zone and image name included: the aggregator copies the stored user
// sources at each launch, and a copy in New York time would name and look up its files by the wrong day.
TEST(PuzzleSource, CopyCarriesEverythingButTheParentGroup)
{
    // Held in a local for the whole test, because the source keeps only a weak reference and the
    // parent check near the end needs the group alive.
    auto group = PuzzleSource::puzzleSourceWithName(u"Group"_s, {}, 0);
    // 0x3E is binary 0111110, bits 1 to 5 set. Like the setter calls that follow, it uses a value
    // other than the default, so a property the copy forgets shows up as a difference.
    auto source = PuzzleSource::puzzleSourceWithName(u"Tokyo Grid"_s, u"https://example.jp/%Y%m%d.puz"_s, 0x3E);
    source->setActive(false);
    source->setPuzzleFileFormat(2);
    source->setConfiguredDisplayName(u"東京"_s);
    source->setImageData(QByteArray("image"));
    source->setImageName(u"tokyo"_s);
    source->setPublicationTimeZone(platform::TimeZone::fromIdentifier(u"Asia/Tokyo"_s));
    source->setExpectedDaysOfMonth(QList<qint64> {1, 2});
    source->setChildSourceIdentifiers(QStringList {u"C"_s});
    source->setAuthenticationPageURL(QUrl(u"https://example.jp/login"_s));
    source->setAuthenticationPageScript(u"script"_s);
    source->setAuthenticationPOSTTemplate(u"post"_s);
    source->setPuzzleSuspensionExplanation(u"later"_s);
    source->setParentGroupSource(group);

    const std::shared_ptr<PuzzleSource> copy = source->copy();
    EXPECT_NE(copy.get(), source.get());
    // Covers the properties that are persisted. The image name is not written and image data is
    // not read back, so a copy made by way of the dictionary would lose both; they are compared
    // separately below.
    EXPECT_EQ(copy->propertyListDictionaryForPersisting(), source->propertyListDictionaryForPersisting());
    // A copy stands for the same source and keeps its identifier, where a newly created source
    // would get a fresh one.
    EXPECT_EQ(copy->uniqueIdentifier(), source->uniqueIdentifier());
    EXPECT_EQ(copy->publicationTimeZone().identifier(), u"Asia/Tokyo"_s);
    EXPECT_EQ(copy->imageName(), u"tokyo"_s);
    EXPECT_EQ(copy->imageData(), QByteArray("image"));
    EXPECT_EQ(copy->expectedDaysOfMonth(), source->expectedDaysOfMonth());
    EXPECT_EQ(source->parentGroupSource(), group);
    // The original still has its parent, as the line above checks, so the null here comes from
    // copying and not from an expired group.
    EXPECT_EQ(copy->parentGroupSource(), nullptr);
    // Copies the copy through the other method, so the zone has to survive both ways of copying in
    // a row.
    EXPECT_EQ(copy->mutableCopy()->publicationTimeZone().identifier(), u"Asia/Tokyo"_s);
}

TEST(PuzzleSource, ParentGroupIsWeak)
{
    auto source = PuzzleSource::puzzleSourceWithName(u"Member"_s, {}, 0);
    {
        // The only strong reference to the group. It ends with this block, and the source declared
        // outside must then report null and not keep the group alive.
        auto group = PuzzleSource::puzzleSourceWithName(u"Group"_s, {}, 0);
        source->setParentGroupSource(group);
        EXPECT_EQ(source->parentGroupSource(), group);
    }
    EXPECT_EQ(source->parentGroupSource(), nullptr);
}

// One identifier with the three answers expected for it. The answers are independent: a source can
// require authentication and belong to neither family.
struct IdentityCase
{
    const char *name;
    QString identifier;
    bool nyt;
    bool avClub;
    bool requiresAuthentication;
};

class PuzzleSourceIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

TEST_P(PuzzleSourceIdentity, Tests)
{
    // The source has no template and no authentication page, script or POST template, so all three
    // answers can come only from the identifier set on the next line.
    PuzzleSource source(u"x"_s, {}, 0);
    source.setUniqueIdentifier(GetParam().identifier);
    EXPECT_EQ(PuzzleSource::isNYTSource(source), GetParam().nyt);
    EXPECT_EQ(PuzzleSource::isAVClubSource(source), GetParam().avClub);
    EXPECT_EQ(source.requiresAuthentication(), GetParam().requiresAuthentication);
}

// The two group rows expect false throughout: a group is not a member of its own family and needs
// no login. The last row repeats the first identifier in lower case and expects no match, so
// identifiers are compared by exact case.
INSTANTIATE_TEST_SUITE_P(WellKnown, PuzzleSourceIdentity,
    ::testing::Values(IdentityCase {"NewYorkTimes", u"FEA47794-D2C5-4AFB-A56B-A8C2AFAD3657"_s, true, false, true},
        IdentityCase {"NewYorkTimesMini", u"D8D8B6B2-89E4-4413-9B5E-0720DC8FDDCE"_s, true, false, true},
        IdentityCase {"NewYorkTimesMidi", u"E449F7D8-A46E-473E-AE0E-FAB6B9662533"_s, true, false, true},
        IdentityCase {"NewYorkTimesSpecial", u"969D0C50-B050-4C89-B3F9-ACD85079AB8F"_s, true, false, true},
        IdentityCase {"NewYorkTimesGroup", u"D6BC2A79-59FA-499E-918D-BF32DCB3330D"_s, false, false, false},
        IdentityCase {"AVClubClassic", u"A547CFE5-3B53-4F42-AE73-07F9D36E7380"_s, false, true, true},
        IdentityCase {"AVClubPlus", u"1231E537-2DA3-45BB-98C6-72EF76778272"_s, false, true, true},
        IdentityCase {"AVClubLil", u"DD805862-B09F-4C74-B93B-F34BE2AA1A8A"_s, false, true, true},
        IdentityCase {"AVClubCryptic", u"36E7E36D-7B4C-4A94-B7E3-DDDBA27ADD99"_s, false, true, true},
        IdentityCase {"AVClubGroup", u"0ECBE068-277E-414A-9018-3570D9103806"_s, false, false, false},
        IdentityCase {"Inkubator", u"A8A214E8-19FE-459B-8E72-CBC99F1F1735"_s, false, false, true},
        IdentityCase {"CrosswordNation", u"EE2A7440-070E-453C-9207-12872285C6D1"_s, false, false, true},
        IdentityCase {"OrluneCrosswords", u"54FA30F7-C8B3-4AE5-B096-29019756374D"_s, false, false, true},
        IdentityCase {"OrluneMinis", u"1437EE97-B383-41C7-833E-7B4B6EF8F4B4"_s, false, false, false},
        IdentityCase {"Sampler", u"BjBA4BA16-9738-43AB-83E6-DD3485786E54"_s, false, false, false},
        IdentityCase {"NewYorkTimesLowerCase", u"fea47794-d2c5-4afb-a56b-a8c2afad3657"_s, false, false, false}),
    [](const ::testing::TestParamInfo<IdentityCase> &info) { return std::string(info.param.name); });

TEST(PuzzleSource, WellKnownIdentifiersAreExact)
{
    EXPECT_EQ(PuzzleSource::unsortedPuzzleSourceUniqueID, u"1F9D0D1F-663F-4AFD-AF04-8E685E3AD506"_s);
    // One character longer than the 36 of a standard UUID text, because its first group has nine
    // characters. It must be kept as plain text: parsing it as a UUID would fail.
    EXPECT_EQ(PuzzleSource::kVantrelSamplerUniqueID.size(), 37);
    EXPECT_EQ(PuzzleSource::newYorkTimesSourceIDs.size(), 4);
    // The group has an identifier of its own, kept out of the list of its four members.
    EXPECT_FALSE(PuzzleSource::newYorkTimesSourceIDs.contains(PuzzleSource::kNewYorkTimesGroupSourceID));
    // List equality includes order, so rearranging the identifiers fails here even with the same
    // members.
    EXPECT_EQ(PuzzleSource::avClubSourceIDs,
        (QStringList {
            PuzzleSource::kAVClubClassicUniqueID, PuzzleSource::kAVClubPlusUniqueID, PuzzleSource::kAVClubLilUniqueID, PuzzleSource::kAVClubCrypticUniqueID}));
}

} // namespace
