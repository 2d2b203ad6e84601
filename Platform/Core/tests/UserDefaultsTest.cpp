#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>

using namespace Qt::StringLiterals;
using platform::Date;
using platform::UserDefaults;

namespace
{

// Each test gets identifiers of its own, since the configuration folder is shared by the whole run.
QString identifier(const char *suffix)
{
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    return u"org.example.%1.%2"_s.arg(QString::fromLatin1(info->name()), QString::fromLatin1(suffix));
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(UserDefaults, ValuesSurviveIntoANewInstanceThroughAnXMLFile)
{
    const QString name = identifier("app");
    const Date when = Date::fromSecondsSinceReferenceDate(788918400);
    {
        UserDefaults defaults(name);
        ASSERT_TRUE(defaults.setValue(u"Name"_s, u"Ünïcødé"_s));
        ASSERT_TRUE(defaults.setValue(u"Count"_s, 42));
        ASSERT_TRUE(defaults.setValue(u"When"_s, QVariant::fromValue(when)));
        ASSERT_TRUE(defaults.setValue(u"Blob"_s, QByteArray("\x00\xff", 2)));
        ASSERT_TRUE(defaults.setValue(u"List"_s, QStringList {u"a"_s, u"b"_s}));
        ASSERT_TRUE(defaults.setValue(u"Gone"_s, true));
        defaults.removeObject(u"Gone"_s);
    }
    const QString path = UserDefaults::pathForDomain(name);
    EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + u'/' + name + u".plist"_s);
    platform::PropertyList::Format format = platform::PropertyList::Format::Binary;
    ASSERT_TRUE(platform::PropertyList::fromData(fileContents(path), &format));
    EXPECT_EQ(format, platform::PropertyList::Format::XML);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList({u".*"_s + name + u"*"_s}, QDir::Hidden | QDir::Files).isEmpty()) << "temporary left behind";

    UserDefaults reread(name);
    EXPECT_EQ(reread.stringForKey(u"Name"_s), u"Ünïcødé"_s);
    EXPECT_EQ(reread.integerForKey(u"Count"_s), 42);
    EXPECT_EQ(reread.dateForKey(u"When"_s), when);
    EXPECT_EQ(reread.dataForKey(u"Blob"_s), QByteArray("\x00\xff", 2));
    EXPECT_EQ(reread.arrayForKey(u"List"_s), (QVariantList {u"a"_s, u"b"_s}));
    EXPECT_FALSE(reread.existsInPersistentDomain(u"Gone"_s));
    EXPECT_EQ(reread.persistentDomain(name).keys(), (QStringList {u"Blob"_s, u"Count"_s, u"List"_s, u"Name"_s, u"When"_s}));
    // Another instance sees the same domain by name without owning it.
    UserDefaults other(identifier("other"));
    EXPECT_EQ(other.persistentDomain(name), reread.persistentDomain(name));
}

TEST(UserDefaults, RegistrationAnswersButDoesNotCountAsExisting)
{
    UserDefaults defaults(identifier("app"));
    defaults.registerDefaults({{u"Size"_s, 12}, {u"Style"_s, u"plain"_s}});
    EXPECT_EQ(defaults.integerForKey(u"Size"_s), 12);
    EXPECT_FALSE(defaults.existsInPersistentDomain(u"Size"_s));
    ASSERT_TRUE(defaults.setValue(u"Size"_s, 14));
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"Size"_s));
    EXPECT_EQ(defaults.integerForKey(u"Size"_s), 14);
    EXPECT_EQ(defaults.dictionaryRepresentation(), (QVariantMap {{u"Size"_s, qint64(14)}, {u"Style"_s, u"plain"_s}}));
    defaults.removeObject(u"Size"_s);
    EXPECT_EQ(defaults.integerForKey(u"Size"_s), 12);
    EXPECT_FALSE(defaults.persistentDomain(defaults.bundleIdentifier()).contains(u"Style"_s));

    UserDefaults fresh(defaults.bundleIdentifier());
    EXPECT_FALSE(fresh.objectForKey(u"Style"_s).isValid());
}

TEST(UserDefaults, GettersCoerceAsPreferencesDo)
{
    UserDefaults defaults(identifier("app"));
    struct Case
    {
        const char *key;
        QVariant value;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        std::optional<QString> asString;
    };
    const Case cases[] = {
        {"yes", u"YES"_s, true, 0, 0.0, u"YES"_s},
        {"trueWord", u"true"_s, true, 0, 0.0, u"true"_s},
        {"one", u"1"_s, true, 1, 1.0, u"1"_s},
        {"no", u"NO"_s, false, 0, 0.0, u"NO"_s},
        {"numeric", u" 3.75 "_s, true, 3, 3.75, u" 3.75 "_s},
        {"integer", 7, true, 7, 7.0, u"7"_s},
        {"zero", 0, false, 0, 0.0, u"0"_s},
        {"real", 2.5, true, 2, 2.5, u"2.5"_s},
        {"bool", true, true, 1, 1.0, std::nullopt},
        {"data", QByteArray("1"), false, 0, 0.0, std::nullopt},
        {"missing", QVariant(), false, 0, 0.0, std::nullopt},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        if (c.value.isValid()) {
            ASSERT_TRUE(defaults.setValue(key, c.value)) << c.key;
        }
        EXPECT_EQ(defaults.boolForKey(key), c.asBool) << c.key;
        EXPECT_EQ(defaults.integerForKey(key), c.asInteger) << c.key;
        EXPECT_EQ(defaults.doubleForKey(key), c.asDouble) << c.key;
        EXPECT_EQ(defaults.stringForKey(key), c.asString) << c.key;
    }
    EXPECT_FALSE(defaults.dataForKey(u"integer"_s));
    EXPECT_FALSE(defaults.dateForKey(u"integer"_s));
    EXPECT_FALSE(defaults.arrayForKey(u"integer"_s));
    EXPECT_FALSE(defaults.dictionaryForKey(u"integer"_s));
}

TEST(UserDefaults, UnstorableValuesAreRefusedAndChangeNothing)
{
    UserDefaults defaults(identifier("app"));
    ASSERT_TRUE(defaults.setValue(u"Key"_s, u"kept"_s));
    EXPECT_FALSE(defaults.setValue(u"Key"_s, QVariant::fromValue(QPoint(1, 2))));
    EXPECT_FALSE(defaults.setValue(u"Key"_s, QVariantMap {{u"inner"_s, QVariant::fromValue(QPoint(1, 2))}}));
    EXPECT_EQ(defaults.stringForKey(u"Key"_s), u"kept"_s);
}

TEST(UserDefaults, ObserversFireOnSetRemoveAndReplaceWithTheEffectiveValue)
{
    UserDefaults defaults(identifier("app"));
    defaults.registerDefaults({{u"Theme"_s, u"light"_s}});
    QVariantList seen;
    QVariantList unrelated;
    auto observation = defaults.observe(u"Theme"_s, [&seen](const QVariant &value) { seen.append(value); });
    auto other = defaults.observe(u"Other"_s, [&unrelated](const QVariant &value) { unrelated.append(value); });

    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"dark"_s));
    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"dark"_s)); // unchanged: no call
    defaults.removeObject(u"Theme"_s);
    defaults.setPersistentDomain({{u"Theme"_s, u"sepia"_s}}, defaults.bundleIdentifier());
    defaults.removePersistentDomain(defaults.bundleIdentifier());
    EXPECT_EQ(seen, (QVariantList {u"dark"_s, u"light"_s, u"sepia"_s, u"light"_s}));
    EXPECT_TRUE(unrelated.isEmpty());
    EXPECT_FALSE(QFile::exists(UserDefaults::pathForDomain(defaults.bundleIdentifier())));

    // A moved token still observes; a destroyed or reset one no longer does.
    UserDefaults::Observation moved = std::move(observation);
    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"blue"_s));
    EXPECT_EQ(seen.size(), 5);
    moved.reset();
    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"green"_s));
    EXPECT_EQ(seen.size(), 5);

    // A token may outlive its defaults.
    auto survivor = std::make_unique<UserDefaults>(identifier("short"));
    UserDefaults::Observation late = survivor->observe(u"Key"_s, [](const QVariant &) {});
    survivor.reset();
    late.reset();
}

TEST(UserDefaults, OtherDomainsAreReadReplacedAndRemovedByName)
{
    UserDefaults defaults(identifier("app"));
    const QString otherName = identifier("old");
    EXPECT_TRUE(defaults.persistentDomain(otherName).isEmpty());
    defaults.setPersistentDomain({{u"Imported"_s, true}}, otherName);
    EXPECT_EQ(UserDefaults(otherName).boolForKey(u"Imported"_s), true);
    defaults.setPersistentDomain(defaults.persistentDomain(otherName), defaults.bundleIdentifier());
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"Imported"_s));
    defaults.removePersistentDomain(otherName);
    EXPECT_TRUE(defaults.persistentDomain(otherName).isEmpty());
    EXPECT_TRUE(UserDefaults(defaults.bundleIdentifier()).boolForKey(u"Imported"_s));
}

TEST(UserDefaults, NamesThatAreNotPlainFileNamesStayInMemory)
{
    for (const QString &name : {u"../escape"_s, u"a/b"_s, u".hidden"_s, QString()}) {
        EXPECT_TRUE(UserDefaults::pathForDomain(name).isEmpty()) << name.toStdString();
        UserDefaults defaults(name);
        EXPECT_TRUE(defaults.setValue(u"Key"_s, 1));
        EXPECT_EQ(defaults.integerForKey(u"Key"_s), 1);
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/../escape.plist"_s));
}

TEST(UserDefaults, ADamagedFileIsKeptAsideNotOverwritten)
{
    const QString name = identifier("app");
    const QString path = UserDefaults::pathForDomain(name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<plist><dict><key>Half");
    }
    UserDefaults defaults(name);
    EXPECT_TRUE(defaults.persistentDomain(name).isEmpty());
    ASSERT_TRUE(defaults.setValue(u"Fresh"_s, 1));
    EXPECT_EQ(fileContents(path + u".damaged"_s), QByteArray("<plist><dict><key>Half"));
    EXPECT_EQ(UserDefaults(name).integerForKey(u"Fresh"_s), 1);
}

TEST(UserDefaults, StandardUsesTheIdentifierChosenBeforeFirstUse)
{
    ASSERT_TRUE(UserDefaults::setStandardBundleIdentifier(identifier("standard")));
    UserDefaults &standard = UserDefaults::standard();
    EXPECT_EQ(standard.bundleIdentifier(), identifier("standard"));
    EXPECT_EQ(&standard, &UserDefaults::standard());
    EXPECT_FALSE(UserDefaults::setStandardBundleIdentifier(u"too.late"_s));
    EXPECT_EQ(UserDefaults::standard().bundleIdentifier(), identifier("standard"));
}

} // namespace
