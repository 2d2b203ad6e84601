/*
 * Drives stored preferences from a set value through the property list file in the configuration
 * folder and back, reading the result through a second instance, by domain name or as raw file
 * data. Test names go into the domain names, so one test's file does not answer another's. Where
 * the moment of writing matters, a manual clock replaces real time, and a file appears only once
 * that clock is advanced or the application quits. Command line arguments and the standard
 * instance are state of the whole process, so the argument tests clear what they set and the
 * standard test must come before any other use of that instance.
 */
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using platform::Date;
using platform::UserDefaults;

namespace
{

// Each test gets identifiers of its own, since the configuration folder is shared by the whole run.
QString identifier(const char *suffix)
{
    // The test info exists only while a test runs, so this can't initialise a global. For the
    // suffix "app", ConcurrentWritersLoseNothing gets
    // org.example.ConcurrentWritersLoseNothing.app. The suite name is left out, so two tests of
    // the same name in different suites would share a file.
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    return u"org.example.%1.%2"_s.arg(QString::fromLatin1(info->name()), QString::fromLatin1(suffix));
}

QByteArray fileContents(const QString &path)
{
    // A file that can't be opened and an empty file both give an empty array; callers that care
    // about the difference test for existence themselves.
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
        // The explicit length is needed because the first byte is zero: without it the array would
        // end there and hold nothing.
        ASSERT_TRUE(defaults.setValue(u"Blob"_s, QByteArray("\x00\xff", 2)));
        ASSERT_TRUE(defaults.setValue(u"List"_s, QStringList {u"a"_s, u"b"_s}));
        // Set and then removed before the write, so the key must be absent from the domain as
        // reread, not present with a null value.
        ASSERT_TRUE(defaults.setValue(u"Gone"_s, true));
        defaults.removeObject(u"Gone"_s);
        EXPECT_TRUE(defaults.synchronize());
    }
    const QString path = UserDefaults::pathForDomain(name);
    EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + u'/' + name + u".plist"_s);
    // Starts as the wrong answer, so the check for XML passes only if fromData really reports the
    // format it found.
    platform::PropertyList::Format format = platform::PropertyList::Format::Binary;
    ASSERT_TRUE(platform::PropertyList::fromData(fileContents(path), &format));
    EXPECT_EQ(format, platform::PropertyList::Format::XML);
    // The pattern looks for names that begin with a dot and contain the domain name. QDir leaves
    // such files out unless Hidden is asked for, and the check would then pass for nothing.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList({u".*"_s + name + u"*"_s}, QDir::Hidden | QDir::Files).isEmpty()) << "temporary left behind";

    UserDefaults reread(name);
    EXPECT_EQ(reread.stringForKey(u"Name"_s), u"Ünïcødé"_s);
    EXPECT_EQ(reread.integerForKey(u"Count"_s), 42);
    EXPECT_EQ(reread.dateForKey(u"When"_s), when);
    EXPECT_EQ(reread.dataForKey(u"Blob"_s), QByteArray("\x00\xff", 2));
    // A string list goes in but a list of variants comes back, as the file keeps the elements and
    // not the Qt container type.
    EXPECT_EQ(reread.arrayForKey(u"List"_s), (QVariantList {u"a"_s, u"b"_s}));
    EXPECT_FALSE(reread.existsInPersistentDomain(u"Gone"_s));
    // The map returns its keys sorted, so the expected list is alphabetical and not in the order
    // of the setValue calls.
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
    // Although 14 is now set, this getter passes over the persistent domain and still finds the
    // registered 12.
    EXPECT_EQ(defaults.registeredValueForKey(u"Size"_s), qint64(12)) << "the registration domain alone";
    EXPECT_FALSE(defaults.registeredValueForKey(u"Unregistered"_s).isValid());
    // The merged view takes Size from the persistent domain, which hides the registered 12, and
    // Style from the registration, where it has its only value.
    EXPECT_EQ(defaults.dictionaryRepresentation(), (QVariantMap {{u"Size"_s, qint64(14)}, {u"Style"_s, u"plain"_s}}));
    // Removing the stored 14 uncovers the registered 12 again; the key doesn't become missing.
    defaults.removeObject(u"Size"_s);
    EXPECT_EQ(defaults.integerForKey(u"Size"_s), 12);
    EXPECT_FALSE(defaults.persistentDomain(defaults.bundleIdentifier()).contains(u"Style"_s));

    // Registered values belong to the instance that registered them. A second instance of the same
    // domain finds nothing for Style, even while the first is alive.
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
    // Strings are read by separate rules for each getter: "YES" is true but 0 as a number, and "
    // 3.75 " gives 3.75 as a double, 3 as an integer and keeps its spaces as a string. Numbers
    // turn into strings, booleans don't, and data is not interpreted even when its byte is the
    // digit 1.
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
        // The row with an invalid value is never stored, so it checks what the getters return for
        // an absent key: false, 0, 0.0 and no string.
        if (c.value.isValid()) {
            ASSERT_TRUE(defaults.setValue(key, c.value)) << c.key;
        }
        EXPECT_EQ(defaults.boolForKey(key), c.asBool) << c.key;
        EXPECT_EQ(defaults.integerForKey(key), c.asInteger) << c.key;
        EXPECT_EQ(defaults.doubleForKey(key), c.asDouble) << c.key;
        EXPECT_EQ(defaults.stringForKey(key), c.asString) << c.key;
    }
    // These getters don't coerce. The stored 7 reads as "7" through stringForKey, but asking for
    // it as data, a date, an array or a dictionary gives nothing.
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
    // The check has to descend into containers: the map itself could be stored, but the point
    // inside it could not.
    EXPECT_FALSE(defaults.setValue(u"Key"_s, QVariantMap {{u"inner"_s, QVariant::fromValue(QPoint(1, 2))}}));
    // A date the file cannot hold is refused up front; otherwise the file could never be written again and
    // every later change would be lost.
    EXPECT_FALSE(defaults.setValue(u"When"_s, QVariant::fromValue(Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity()))));
    // The literal carries its length, so the zero character reaches setValue instead of ending the
    // text. XML has no way to write that character.
    EXPECT_FALSE(defaults.setValue(u"Text"_s, u"nul\0inside"_s));
    EXPECT_EQ(defaults.stringForKey(u"Key"_s), u"kept"_s);
    // A refused value must leave no trace that blocks writing, so a later good change has to reach
    // the file and be found by a new instance.
    ASSERT_TRUE(defaults.setValue(u"Later"_s, 5));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(defaults.bundleIdentifier()).integerForKey(u"Later"_s), 5);
}

TEST(UserDefaults, ObserversFireOnSetRemoveAndReplaceWithTheEffectiveValue)
{
    UserDefaults defaults(identifier("app"));
    defaults.registerDefaults({{u"Theme"_s, u"light"_s}});
    QVariantList seen;
    QVariantList unrelated;
    // The returned token keeps the observation alive, so it has to be held in a variable for as
    // long as calls are wanted.
    auto observation = defaults.observe(u"Theme"_s, [&seen](const QVariant &value) { seen.append(value); });
    auto other = defaults.observe(u"Other"_s, [&unrelated](const QVariant &value) { unrelated.append(value); });

    // The expected calls follow from the effective value after each step: dark when set, nothing
    // for the repeat, light when removal uncovers the registration, sepia when the domain is
    // replaced, and light again when the domain is removed.
    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"dark"_s));
    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"dark"_s)); // unchanged: no call
    defaults.removeObject(u"Theme"_s);
    defaults.setPersistentDomain({{u"Theme"_s, u"sepia"_s}}, defaults.bundleIdentifier());
    defaults.removePersistentDomain(defaults.bundleIdentifier());
    EXPECT_EQ(seen, (QVariantList {u"dark"_s, u"light"_s, u"sepia"_s, u"light"_s}));
    // Replacing and removing the whole domain must notify only for keys whose value changed; this
    // key never had one.
    EXPECT_TRUE(unrelated.isEmpty());
    EXPECT_FALSE(QFile::exists(UserDefaults::pathForDomain(defaults.bundleIdentifier())));

    // A moved token still observes; a destroyed or reset one no longer does.
    UserDefaults::Observation moved = std::move(observation);
    // This is the fifth call, after dark, light, sepia and light, and it arrives through the moved
    // token. The count then stays at 5 because the reset token no longer observes.
    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"blue"_s));
    EXPECT_EQ(seen.size(), 5);
    moved.reset();
    ASSERT_TRUE(defaults.setValue(u"Theme"_s, u"green"_s));
    EXPECT_EQ(seen.size(), 5);

    // A token may outlive its defaults.
    auto survivor = std::make_unique<UserDefaults>(identifier("short"));
    UserDefaults::Observation late = survivor->observe(u"Key"_s, [](const QVariant &) {});
    // The observed object goes first, so the reset that follows has to work without reaching into
    // it.
    survivor.reset();
    late.reset();
}

TEST(UserDefaults, ObserversMayUseTheDefaultsTheyObserve)
{
    UserDefaults defaults(identifier("app"));
    QVariant seenInside;
    // The callback reads and writes the object that is calling it, so setValue can't hold a
    // non-recursive lock during the call without a deadlock. The new value must also be visible by
    // then. A failed ASSERT here leaves only the lambda, not the test.
    auto observation = defaults.observe(u"Source"_s, [&defaults, &seenInside](const QVariant &value) {
        seenInside = defaults.objectForKey(u"Source"_s);
        ASSERT_TRUE(defaults.setValue(u"Mirror"_s, value));
    });
    ASSERT_TRUE(defaults.setValue(u"Source"_s, u"copied"_s));
    EXPECT_EQ(seenInside, QVariant(u"copied"_s));
    EXPECT_EQ(defaults.stringForKey(u"Mirror"_s), u"copied"_s);
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    const QString name = identifier("app");
    {
        UserDefaults defaults(name);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The number is captured by value because the loop changes it while threads run. The
            // defaults are captured by reference, so all threads must be joined before the scope
            // ends.
            threads.emplace_back([&defaults, t] {
                for (int i = 0; i < 10; ++i)
                    defaults.setValue(u"Key%1-%2"_s.arg(t).arg(i), i);
            });
        }
        for (auto &thread : threads)
            thread.join();
    }
    // Four threads with ten keys each, from Key0-0 to Key3-9, give 40 distinct keys. A lost update
    // would show as a smaller count.
    EXPECT_EQ(UserDefaults(name).persistentDomain(name).size(), 40);
}

TEST(UserDefaults, OtherDomainsAreReadReplacedAndRemovedByName)
{
    UserDefaults defaults(identifier("app"));
    const QString otherName = identifier("old");
    // A domain without a file reads as an empty map and is not an error.
    EXPECT_TRUE(defaults.persistentDomain(otherName).isEmpty());
    defaults.setPersistentDomain({{u"Imported"_s, true}}, otherName);
    EXPECT_EQ(UserDefaults(otherName).boolForKey(u"Imported"_s), true);
    // Copies one domain over another, as when settings move to a new identifier. The copy must
    // stand on its own, since the source is removed next and Imported is still expected.
    defaults.setPersistentDomain(defaults.persistentDomain(otherName), defaults.bundleIdentifier());
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"Imported"_s));
    defaults.removePersistentDomain(otherName);
    EXPECT_TRUE(defaults.persistentDomain(otherName).isEmpty());
    EXPECT_TRUE(UserDefaults(defaults.bundleIdentifier()).boolForKey(u"Imported"_s));
}

TEST(UserDefaults, NamesThatAreNotPlainFileNamesStayInMemory)
{
    // A name that is null, starts with a dot or contains a slash gets no path. Reading and setting
    // work all the same, and synchronize succeeds with nothing to write.
    for (const QString &name : {u"../escape"_s, u"a/b"_s, u".hidden"_s, QString()}) {
        EXPECT_TRUE(UserDefaults::pathForDomain(name).isEmpty()) << name.toStdString();
        UserDefaults defaults(name);
        EXPECT_TRUE(defaults.setValue(u"Key"_s, 1));
        EXPECT_EQ(defaults.integerForKey(u"Key"_s), 1);
        EXPECT_TRUE(defaults.synchronize());
    }
    // Joined to the folder unchecked, the first name would have put a file one level above it, so
    // that place is checked.
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/../escape.plist"_s));
}

TEST(UserDefaults, ADamagedFileIsKeptAsideNotOverwritten)
{
    const QString name = identifier("app");
    const QString path = UserDefaults::pathForDomain(name);
    // No instance has written anything yet in this test, so the folder may not exist and has to be
    // made before the file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<plist><dict><key>Half");
    }
    UserDefaults defaults(name);
    // A file that can't be parsed counts as an empty domain, so the program can go on and store
    // new values.
    EXPECT_TRUE(defaults.persistentDomain(name).isEmpty());
    ASSERT_TRUE(defaults.setValue(u"Fresh"_s, 1));
    EXPECT_TRUE(defaults.synchronize());
    // The broken bytes must survive unchanged under the added suffix while the original path takes
    // the new, readable file.
    EXPECT_EQ(fileContents(path + u".damaged"_s), QByteArray("<plist><dict><key>Half"));
    EXPECT_EQ(UserDefaults(name).integerForKey(u"Fresh"_s), 1);
}

TEST(UserDefaults, InstancesOfOneDomainShareEveryChange)
{
    const QString name = identifier("app");
    UserDefaults first(name);
    UserDefaults second(name);
    QVariantList seenByFirst;
    auto observation = first.observe(u"B"_s, [&](const QVariant &value) { seenByFirst.append(value); });

    ASSERT_TRUE(first.setValue(u"A"_s, u"from first"_s));
    ASSERT_TRUE(second.setValue(u"B"_s, u"from second"_s));
    EXPECT_EQ(second.stringForKey(u"A"_s), u"from first"_s);
    EXPECT_EQ(first.stringForKey(u"B"_s), u"from second"_s);
    EXPECT_EQ(seenByFirst, QVariantList {u"from second"_s}) << "an observer hears changes made through another instance";

    // A domain replaced through an instance of another domain is not undone by the owner's next change.
    UserDefaults importer(identifier("importer"));
    // The replacement drops A and B. If the first instance kept a copy of its own, its next change
    // would write both back; the file must hold only Imported and After.
    importer.setPersistentDomain({{u"Imported"_s, true}}, name);
    ASSERT_TRUE(first.setValue(u"After"_s, 1));
    EXPECT_TRUE(first.synchronize());
    const auto onDisk = platform::PropertyList::fromData(fileContents(UserDefaults::pathForDomain(name)));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->toMap(), (QVariantMap {{u"After"_s, qint64(1)}, {u"Imported"_s, true}}));
}

// Stored preferences hold sentinels like distantPast and moments with fractions; they must come back as set.
TEST(UserDefaults, DatesOfAnyRangeSurviveTheFile)
{
    // The values lie on both sides of the reference date, include the two sentinels and have one
    // with a fraction of a second, to show that neither range nor precision is lost.
    const QVariantMap dates {
        {u"1900"_s, QVariant::fromValue(Date::fromSecondsSinceReferenceDate(-3187296000.0))},
        {u"2100"_s, QVariant::fromValue(Date::fromSecondsSinceReferenceDate(3124137600.0))},
        {u"past"_s, QVariant::fromValue(Date::distantPast())},
        {u"future"_s, QVariant::fromValue(Date::distantFuture())},
        {u"fraction"_s, QVariant::fromValue(Date::fromSecondsSinceReferenceDate(788918400.123456))},
    };
    const QString name = identifier("app");
    UserDefaults defaults(name);
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        ASSERT_TRUE(defaults.setValue(it.key(), it.value())) << it.key().toStdString();
    // The file itself is copied next, so the values have to be on disk by then and not waiting for
    // the background write.
    ASSERT_TRUE(defaults.synchronize());

    // Another domain whose file is a copy of this one is read from that file, not from memory.
    const QString copy = identifier("copy");
    ASSERT_TRUE(QFile::copy(UserDefaults::pathForDomain(name), UserDefaults::pathForDomain(copy)));
    UserDefaults reread(copy);
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        EXPECT_EQ(reread.dateForKey(it.key()), it.value().value<Date>()) << it.key().toStdString();

    // Preference files written by other programs may be binary property lists.
    const QString binary = identifier("binary");
    const auto data = platform::PropertyList::toData(dates, platform::PropertyList::Format::Binary);
    ASSERT_TRUE(data);
    // The call returns an error that is empty on success, hence the assertion for false.
    ASSERT_FALSE(platform::writeFileAtomically(QFile::encodeName(UserDefaults::pathForDomain(binary)).toStdString(), *data));
    UserDefaults fromBinary(binary);
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        EXPECT_EQ(fromBinary.dateForKey(it.key()), it.value().value<Date>()) << it.key().toStdString();
}

// Puts background writing under a manual clock, so tests decide when a delay has passed. Work
// posted to the main queue is drained before and after each test, so that none of it runs in the
// next one.
class UserDefaultsWriting : public testing::Test
{
protected:
    void SetUp() override { platform::MainQueue::drain(); }
    void TearDown() override { platform::MainQueue::drain(); }

    // The background queue writes once the clock passes the delay; wait for it without sleeping.
    void advance(double seconds)
    {
        // The order matters: the clock must pass the due time before the wait, or the queue would
        // have nothing due to write.
        clock->advance(seconds);
        UserDefaults::waitForBackgroundWrites();
    }

    static QVariantMap onDisk(const QString &name)
    {
        // A missing or unreadable file gives an empty map, so callers compare with the full
        // content they expect.
        const auto value = platform::PropertyList::fromData(fileContents(UserDefaults::pathForDomain(name)));
        return value ? value->toMap() : QVariantMap();
    }

    // Declared before the scope because members are initialised in order and the scope takes this
    // clock. Destruction runs in reverse, so the scope ends first.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scope {clock};
};

// What a crash between a change and the write loses: at most the changes of the last WriteDelay seconds.
TEST_F(UserDefaultsWriting, ChangesAreWrittenTogetherAfterTheDelay)
{
    const QString name = identifier("app");
    UserDefaults defaults(name);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(defaults.setValue(u"Key%1"_s.arg(i), i));
    EXPECT_FALSE(QFile::exists(UserDefaults::pathForDomain(name))) << "setting a value does not write on the caller's thread";
    advance(UserDefaults::WriteDelay / 2);
    EXPECT_FALSE(QFile::exists(UserDefaults::pathForDomain(name))) << "a crash now would lose these changes";
    // This change comes halfway through the delay and must not restart it. The second half still
    // completes the delay of the first change, and the file then holds 100 numbered keys and this
    // one.
    ASSERT_TRUE(defaults.setValue(u"Late"_s, true));
    advance(UserDefaults::WriteDelay / 2);
    const QVariantMap written = onDisk(name);
    EXPECT_EQ(written.size(), 101) << "one write holds the latest state, changes after the first included";
    EXPECT_EQ(written.value(u"Key99"_s), QVariant(qint64(99)));
}

TEST_F(UserDefaultsWriting, AChangeMadeOutsideIsReadInBeforeTheNextWrite)
{
    const QString name = identifier("app");
    UserDefaults defaults(name);
    ASSERT_TRUE(defaults.setValue(u"Mine"_s, 1));
    ASSERT_TRUE(defaults.setValue(u"Both"_s, u"mine"_s));
    // Gives both sides a common starting point on disk, against which the later changes here and
    // outside can be told apart.
    ASSERT_TRUE(defaults.synchronize());
    QVariantList seen;
    auto observation = defaults.observe(u"Theirs"_s, [&](const QVariant &value) { seen.append(value); });

    // Someone else (another process, an editor) rewrites the file; meanwhile this process changes a key too.
    ASSERT_TRUE(defaults.setValue(u"Both"_s, u"mine again"_s));
    const auto outside = platform::PropertyList::toData(
        QVariantMap {{u"Mine"_s, qint64(1)}, {u"Both"_s, u"theirs"_s}, {u"Theirs"_s, u"new"_s}}, platform::PropertyList::Format::XML);
    ASSERT_TRUE(outside);
    // The outside write has to fall between the pending change and the clock's advance, so that
    // the background write meets a file that is newer than what it last saw.
    ASSERT_FALSE(platform::writeFileAtomically(QFile::encodeName(UserDefaults::pathForDomain(name)).toStdString(), *outside));

    advance(UserDefaults::WriteDelay);
    // The merge goes key by key: Both was changed here after the last write, so "mine again" wins
    // over "theirs", while Theirs was untouched here and is taken from the file.
    EXPECT_EQ(onDisk(name), (QVariantMap {{u"Mine"_s, qint64(1)}, {u"Both"_s, u"mine again"_s}, {u"Theirs"_s, u"new"_s}}));
    EXPECT_EQ(defaults.stringForKey(u"Theirs"_s), u"new"_s);
    EXPECT_EQ(seen, QVariantList {u"new"_s});
}

TEST_F(UserDefaultsWriting, AFailedWriteIsLoggedAndTriedAgain)
{
    // The file is a link into a folder that does not exist yet, so writing it fails until the folder appears.
    const QString name = identifier("app");
    const QString path = UserDefaults::pathForDomain(name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString missingFolder = QFileInfo(path).absolutePath() + u"/not-yet-"_s + name;
    ASSERT_TRUE(QFile::link(missingFolder + u"/prefs.plist"_s, path));

    // The message handler must be a plain function, so its lambda can't capture and the list has
    // to be static. Clearing it keeps a repeated run from finding old warnings.
    static QStringList s_warnings;
    s_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtWarningMsg)
            s_warnings.append(message);
    });
    UserDefaults defaults(name);
    ASSERT_TRUE(defaults.setValue(u"Kept"_s, u"value"_s));
    advance(UserDefaults::WriteDelay);
    // Restored before the checks, so a failing one can't leave this handler installed for later
    // tests.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(std::any_of(s_warnings.cbegin(), s_warnings.cend(), [](const QString &m) { return m.contains(u"trying again"_s); }))
        << s_warnings.join(u'\n').toStdString();

    ASSERT_TRUE(QDir().mkpath(missingFolder));
    // Nothing is set again in between: the failed change must still be pending, and one more
    // second on the clock must be enough for the retry.
    advance(1.0);
    EXPECT_EQ(onDisk(name), (QVariantMap {{u"Kept"_s, u"value"_s}}));
    // The write has to go through the link to its target; replacing the link with a regular file
    // would give the same content but fail here.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
}

// Runs in a process of its own (leaving the event loop ends the application object's life).
TEST(UserDefaultsQuit, PendingChangesAreWrittenWhenTheApplicationQuits)
{
    auto clock = std::make_shared<platform::ManualClock>(); // never advanced: only quitting can write
    platform::ScopedClock scope(clock);
    const QString name = identifier("app");
    UserDefaults defaults(name);
    ASSERT_TRUE(defaults.setValue(u"Saved"_s, u"at quit"_s));
    EXPECT_FALSE(QFile::exists(UserDefaults::pathForDomain(name)));
    // Queued so that it runs inside the event loop. Calling quit before exec has started would
    // have no effect, and the loop would then never end.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    QCoreApplication::exec();
    // The defaults object is still alive here, so the file can't come from its destructor.
    const auto value = platform::PropertyList::fromData(fileContents(UserDefaults::pathForDomain(name)));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toMap().value(u"Saved"_s), QVariant(u"at quit"_s));
}

// The command line's "-name value" pairs, as the launcher of a helper program passes them.
TEST(UserDefaultsArguments, PairsAreReadAsTheGettersCoerceThem)
{
    const QString name = identifier("app");
    UserDefaults defaults(name);
    // Read from left to right: file.puz has no dash and is skipped, -count takes 42, and -offset
    // takes -5 although that looks like a name. The last name has nothing after it and is dropped.
    UserDefaults::setArguments({u"file.puz"_s, u"-count"_s, u"42"_s, u"-yes"_s, u"YES"_s, u"-no"_s, u"NO"_s, u"-one"_s, u"1"_s, u"-true"_s, u"true"_s,
        u"-offset"_s, u"-5"_s, u"-text"_s, u"two words"_s, u"-dangling"_s});
    struct Case
    {
        const char *key;
        qint64 integer;
        bool boolean;
        std::optional<QString> string;
    } const cases[] = {
        {"count", 42, true, u"42"_s},
        {"yes", 0, true, u"YES"_s},
        {"no", 0, false, u"NO"_s},
        {"one", 1, true, u"1"_s},
        {"true", 0, true, u"true"_s},
        // A value may begin with a dash: the argument after a name is always its value.
        {"offset", -5, true, u"-5"_s},
        {"text", 0, false, u"two words"_s},
        // A name at the end has no value, and arguments without a dash name nothing.
        {"dangling", 0, false, std::nullopt},
        {"file.puz", 0, false, std::nullopt},
        {"5", 0, false, std::nullopt},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.key);
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(defaults.integerForKey(key), row.integer);
        EXPECT_EQ(defaults.boolForKey(key), row.boolean);
        EXPECT_EQ(defaults.stringForKey(key), row.string);
    }
    // The seven pairs are count, yes, no, one, true, offset and text.
    EXPECT_EQ(UserDefaults::argumentDomain().size(), 7);
    // Arguments are shared by all instances in the process, so they are cleared here or they would
    // override keys in later tests.
    UserDefaults::setArguments({});
    EXPECT_FALSE(defaults.objectForKey(u"count"_s).isValid());
}

TEST(UserDefaultsArguments, ArgumentsWinOverThePersistentDomainAndAreNeverWritten)
{
    const QString name = identifier("app");
    {
        UserDefaults defaults(name);
        defaults.registerDefaults({{u"company"_s, u"registered"_s}});
        ASSERT_TRUE(defaults.setValue(u"company"_s, u"stored"_s));
        ASSERT_TRUE(defaults.setValue(u"other"_s, u"kept"_s));
        // The key company now has a value in three places; the argument wins over "stored", which
        // wins over "registered". The key pidToWatch exists only as an argument, so it can be read
        // but doesn't count as persistent.
        UserDefaults::setArguments({u"-company"_s, u"Fenwary"_s, u"-pidToWatch"_s, u"512"_s});
        EXPECT_EQ(defaults.stringForKey(u"company"_s), u"Fenwary"_s);
        EXPECT_EQ(defaults.integerForKey(u"pidToWatch"_s), 512);
        EXPECT_TRUE(defaults.objectForKey(u"pidToWatch"_s).isValid());
        EXPECT_FALSE(defaults.existsInPersistentDomain(u"pidToWatch"_s));
        EXPECT_EQ(defaults.dictionaryRepresentation().value(u"company"_s), QVariant(u"Fenwary"_s));
        // Synchronizing while the arguments are still set is the point: if they leaked into the
        // persistent domain, the file would show it.
        EXPECT_TRUE(defaults.synchronize());
    }
    UserDefaults::setArguments({});
    const auto stored = platform::PropertyList::fromData(fileContents(UserDefaults::pathForDomain(name)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toMap(), (QVariantMap {{u"company"_s, u"stored"_s}, {u"other"_s, u"kept"_s}}));
    UserDefaults reopened(name);
    EXPECT_EQ(reopened.stringForKey(u"company"_s), u"stored"_s);
}

TEST(UserDefaults, StandardUsesTheIdentifierChosenBeforeFirstUse)
{
    // Succeeds only while the standard instance hasn't been used in this process. The first call
    // of standard() fixes the identifier, and later attempts return false and change nothing.
    ASSERT_TRUE(UserDefaults::setStandardBundleIdentifier(identifier("standard")));
    UserDefaults &standard = UserDefaults::standard();
    EXPECT_EQ(standard.bundleIdentifier(), identifier("standard"));
    EXPECT_EQ(&standard, &UserDefaults::standard());
    EXPECT_FALSE(UserDefaults::setStandardBundleIdentifier(u"too.late"_s));
    EXPECT_EQ(UserDefaults::standard().bundleIdentifier(), identifier("standard"));
}

} // namespace
