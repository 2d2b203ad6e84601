/*
 * Checks the import of preferences between domains, the sorting of domains by file date, and the
 * archiving of values under a list of allowed classes. The import tests write property list files
 * straight to disk and set their modification dates, because those dates decide which domain
 * counts as newer. The archiving tests turn a value into data and read it back, directly or
 * through a defaults key, and expect nullopt whenever the data holds a class the caller did not
 * allow. The last test adds a class of its own to show how objects rebuild themselves from a
 * coder.
 */
#include <KTFoundation/Bookmarks/KTBookmark.h>
#include <KTFoundation/Files/KTFileDates.h>
#include <KTFoundation/Preferences/KTCoder.h>
#include <KTFoundation/Preferences/KTKeyedArchiving.h>
#include <KTFoundation/Preferences/KTPreferenceImport.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

// Writes the file without going through UserDefaults, as another program would have left it. A
// failed ASSERT_TRUE returns from this function only, which is why it must return void and why the
// calling test carries on.
void writeDomain(const QString &path, const QVariantMap &domain)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*platform::PropertyList::toData(domain, platform::PropertyList::Format::XML));
}

// The file has to exist already. Ages are measured from the moment of the call, so a larger number
// means an older file.
void age(const QString &bundleID, double secondsAgo)
{
    ASSERT_TRUE(ktSetLastModificationDateAtPath(platform::UserDefaults::pathForDomain(bundleID), platform::Date::now().addingSeconds(-secondsAgo)));
}

// Each test uses identifiers of its own, so files of one test never meet another.
QString unique(const char *stem)
{
    // Counts across all stems, so calling twice with the same stem still gives two identifiers.
    static int counter = 0;
    return u"com.example.%1.%2"_s.arg(QLatin1StringView(stem)).arg(++counter);
}

} // namespace

TEST(KTPreferenceImportTest, ImportReplacesTheWholeDomain)
{
    const QString old = unique("old");
    writeDomain(platform::UserDefaults::pathForDomain(old), {{u"A"_s, qint64(1)}});
    platform::UserDefaults defaults(unique("new"));
    defaults.setValue(u"B"_s, u"mine"_s);
    // There is no container of that name, so the file at the ordinary path is the one imported. B
    // must vanish afterwards, since the import replaces rather than merges.
    EXPECT_TRUE(ktImportPreferencesFromBundleID(old, u"no-such-container"_s, defaults));
    EXPECT_EQ(defaults.integerForKey(u"A"_s), 1);
    EXPECT_FALSE(defaults.objectForKey(u"B"_s).isValid());
    EXPECT_TRUE(ktPersistentValueExistsForKey(defaults, u"A"_s));
    EXPECT_FALSE(ktImportPreferencesFromBundleID(unique("missing"), u"x"_s, defaults));
    // An identifier with a path step in it is turned down like a missing one, with false and no
    // change to the target.
    EXPECT_FALSE(ktImportPreferencesFromBundleID(u"../escape"_s, u"x"_s, defaults));
    EXPECT_EQ(defaults.integerForKey(u"A"_s), 1) << "a failed import changes nothing";
}

TEST(KTPreferenceImportTest, ContainerFileComesFirstAndEmptyDomainsFallThrough)
{
    QTemporaryDir home;
    const QString id = unique("boxed");
    // The temporary directory stands for the home in which containers are looked up; the ordinary
    // file is written to its usual path, outside it.
    const QString containerFile = home.path() + u"/.var/app/box.container/config/"_s + id + u".plist"_s;
    writeDomain(containerFile, {{u"From"_s, u"container"_s}});
    writeDomain(platform::UserDefaults::pathForDomain(id), {{u"From"_s, u"config"_s}});
    EXPECT_EQ(ktPersistentDomainForBundleID(id, u"box.container"_s, home.path())->value(u"From"_s), u"container"_s);
    writeDomain(containerFile, {});
    // The container file still exists but holds no entries, and an empty domain counts as absent,
    // so the search moves on.
    EXPECT_EQ(ktPersistentDomainForBundleID(id, u"box.container"_s, home.path())->value(u"From"_s), u"config"_s);
    writeDomain(platform::UserDefaults::pathForDomain(id), {});
    // With both files empty there is nothing left to fall back to, and the result is nullopt
    // instead of an empty map.
    EXPECT_FALSE(ktPersistentDomainForBundleID(id, u"box.container"_s, home.path()));
}

TEST(KTPreferenceImportTest, ImportWhenNewerDiffersOnMissingFiles)
{
    const QString first = unique("first");
    const QString second = unique("second");
    writeDomain(platform::UserDefaults::pathForDomain(first), {{u"K"_s, qint64(7)}});
    age(first, 86400);
    platform::UserDefaults defaults(unique("target"));
    EXPECT_FALSE(importPreferences(defaults, first, second)) << "the instance form needs both files";
    EXPECT_TRUE(ktImportPreferencesFromBundleIDIfNewerThanBundleID(first, second)) << "the class form imports";

    writeDomain(platform::UserDefaults::pathForDomain(second), {{u"K"_s, qint64(8)}});
    age(first, 100);
    age(second, 100);
    // Equal ages do not count as newer. The second file is stamped last, so it can be newer than
    // the first by a moment but not older.
    EXPECT_FALSE(importPreferences(defaults, first, second));
    EXPECT_FALSE(ktImportPreferencesFromBundleIDIfNewerThanBundleID(first, second));
    age(second, 200);
    // Now the first file is 100 seconds old and the second 200, so the first one wins and its
    // value 7 is imported.
    EXPECT_TRUE(importPreferences(defaults, first, second));
    EXPECT_EQ(defaults.integerForKey(u"K"_s), 7);
    EXPECT_FALSE(importNewestPreSandboxPreferences(defaults, {first}, second));
}

TEST(KTPreferenceImportTest, SortsByAgeAndReadsPersistentIntegers)
{
    const QString a = unique("a"), b = unique("b"), c = unique("c"), d = unique("d");
    writeDomain(platform::UserDefaults::pathForDomain(c), {{u"x"_s, qint64(1)}});
    // Only c has a file, so it leads; a and b have no date and keep the order in which they were
    // given.
    EXPECT_EQ(bundleIDsSortedByLatestModifiedDate({a, b, c}), QStringList({c, a, b}));
    writeDomain(platform::UserDefaults::pathForDomain(d), {{u"x"_s, qint64(1)}});
    age(c, 500);
    // d has just been written and c is 500 seconds old, so d comes first and the missing a last.
    EXPECT_EQ(bundleIDsSortedByLatestModifiedDate({a, c, d}), QStringList({d, c, a}));

    platform::UserDefaults defaults(unique("ints"));
    defaults.registerDefaults({{u"Registered"_s, qint64(5)}});
    // A registered default is not a stored value, so the caller's fallback of 42 wins over the
    // registered 5.
    EXPECT_EQ(integerForKey(defaults, u"Registered"_s, 42), 42);
    defaults.setValue(u"Stored"_s, qint64(3));
    EXPECT_EQ(integerForKey(defaults, u"Stored"_s, 42), 3);
}

TEST(KTKeyedArchivingTest, ArchivesRoundTripWithAllowedClassesOnly)
{
    const QVariantMap map {{u"name"_s, u"Ünïcødé"_s}, {u"count"_s, qint64(3)}, {u"list"_s, QVariantList {u"a"_s, 1.5, true}}};
    const auto data = ktArchivedDataWithRootObject(map);
    ASSERT_TRUE(data);
    // Strings need not be listed: the map holds some and still decodes. The whole number, the 1.5
    // and the true all pass as numbers.
    EXPECT_EQ(ktUnarchivedDictionaryOfClasses({KTCoder::NumberClass, KTCoder::ArrayClass}, *data), map);
    EXPECT_FALSE(ktUnarchivedDictionaryOfClasses({}, *data)) << "numbers and arrays were not allowed";
    EXPECT_FALSE(ktUnarchivedArrayOfClass(KTCoder::StringClass, *data)) << "the root is no array";
    EXPECT_FALSE(ktUnarchivedObjectOfClass(KTCoder::StringClass, "garbage"));

    const auto list = ktArchivedDataWithRootObject(QVariantList {u"x"_s, u"y"_s});
    // The class named here applies to the elements, while the array itself is implied by the call.
    EXPECT_EQ(ktUnarchivedArrayOfClass(KTCoder::StringClass, *list), QVariantList({u"x"_s, u"y"_s}));
    EXPECT_FALSE(ktArchivedDataWithRootObject(QVariant(QSize(1, 2)))) << "not an archivable value";
    // Data in the legacy form is not converted; the caller gets nullopt and has to live without
    // the value.
    EXPECT_FALSE(ktKeyArchivedDataFromLegacyArchiveData("streamtyped legacy"));
}

TEST(KTKeyedArchivingTest, LegacyKeysConvertNothingAndKeyedValuesAreRead)
{
    platform::UserDefaults defaults(unique("legacy"));
    defaults.setValue(u"Old"_s, QByteArray("\x04\x0bstreamtyped"));
    // The new key is empty, so the legacy key is tried, and its bytes cannot be converted.
    EXPECT_FALSE(ktDataForKey(defaults, u"New"_s, u"Old"_s));
    EXPECT_FALSE(defaults.objectForKey(u"New"_s).isValid()) << "a failed conversion stores nothing";
    EXPECT_TRUE(defaults.objectForKey(u"Old"_s).isValid()) << "the legacy value stays";

    QTemporaryDir dir;
    QFile file(dir.path() + u"/f"_s);
    // Creates an empty file so that the bookmark is made for a path that exists.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto bookmark = KTBookmark::bookmarkWithFileSystemPath(file.fileName());
    defaults.setValue(u"New"_s, *ktArchivedDataWithRootObject(QVariant::fromValue<KTCodingObject>(bookmark)));
    // The new key now holds a keyed archive, so it supplies the object although the unreadable
    // legacy value is still stored under the other key.
    const auto object = ktUnarchivedObjectForKey(defaults, u"New"_s, KTBookmark::CodingClassName, u"Old"_s);
    ASSERT_TRUE(object);
    EXPECT_EQ(std::dynamic_pointer_cast<KTBookmark>(object->value<KTCodingObject>())->fileSystemPath(), file.fileName());
    // The same stored data gives nothing once only strings are allowed, so the failure comes from
    // the class check and not from the archive.
    EXPECT_FALSE(unarchivedObjectForKey(defaults, u"New"_s, KTCoder::StringClass));
    defaults.setValue(u"Text"_s, u"not data"_s);
    // The key holds a string rather than bytes, so there is no archive to open. In the next call
    // the legacy key is no help either.
    EXPECT_FALSE(unarchivedDictionaryForKey(defaults, u"Text"_s, {}));
    EXPECT_FALSE(ktUnarchivedArrayForKey(defaults, u"Text"_s, KTCoder::StringClass, u"Old"_s));
}

namespace
{

// An object with typed members, to check the coder's typed reads.
class Sample final : public KTSecureCoding
{
public:
    // Must match the name given to registerClass, since that name links the archived object to the
    // function that rebuilds it.
    QString codingClassName() const override { return u"Sample"_s; }
    void encodeWithCoder(KTCoder &coder) const override
    {
        // These keys are the contract with the decoding function below; renaming one on a single
        // side loses the member.
        coder.encodeObject(title, u"title"_s);
        coder.encodeObject(items, u"items"_s);
    }
    QString title;
    QVariantList items;
};

} // namespace

TEST(KTCoderTest, TypedDecodingChecksClasses)
{
    // Registration has to come before the first decode. The function receives a coder placed on
    // one archived object and returns the rebuilt object, or null to refuse it.
    KTCoder::registerClass(u"Sample"_s, [](KTCoder &coder) -> KTCodingObject {
        auto sample = std::make_shared<Sample>();
        // A missing title is tolerated and becomes a null string, unlike missing items, which make
        // the object fail.
        sample->title = coder.decodeString(u"title"_s).value_or(QString());
        // The class list covers the array's elements, so one string among the numbers makes this
        // nullopt.
        const auto items = coder.decodeArray({KTCoder::NumberClass}, u"items"_s);
        if (!items)
            return nullptr;
        sample->items = *items;
        return sample;
    });
    auto sample = std::make_shared<Sample>();
    sample->title = u"T"_s;
    sample->items = {qint64(1), qint64(2)};
    const auto data = ktArchivedDataWithRootObject(QVariant::fromValue<KTCodingObject>(sample));
    ASSERT_TRUE(data);
    const auto decoded = ktUnarchivedObjectOfClass(u"Sample"_s, *data);
    ASSERT_TRUE(decoded);
    // The decoded value carries only the base type, so the cast also proves that the registered
    // function built this object.
    auto copy = std::dynamic_pointer_cast<Sample>(decoded->value<KTCodingObject>());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, u"T"_s);
    EXPECT_EQ(copy->items, sample->items);

    sample->items = {u"not a number"_s};
    // Writing does not check the elements against any list, so the archive itself can be made; the
    // refusal comes on reading, when decodeArray gives nullopt and the null object turns into a
    // failed result.
    const auto wrong = ktArchivedDataWithRootObject(QVariant::fromValue<KTCodingObject>(sample));
    EXPECT_FALSE(ktUnarchivedObjectOfClass(u"Sample"_s, *wrong)) << "an array of strings where numbers are allowed";
}
