// The factory sources with lists of our own: the merge with the user's list, the installed copy and the shipped
// one, the update service's replies, its requests (address, query, the hourly timer on a manual clock), and the
// copying of the program's installed puzzles into the library at start-up.

#include "TestSupport.h"

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTFoundation/System/KTSystemInformation.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/Core/Resources/Bundle.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/FileSizeLimit.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;

namespace
{

QVariantMap factoryDictionary(const QString &name, const QString &identifier, const QVariantMap &extra = {})
{
    QVariantMap dictionary {
        {kPuzzleSourceNameKey, name},
        {kPuzzleSourceURLKey, QString(u"https://puzzles.test/"_s + name + u"/%Y%m%d.puz"_s)},
        {kPuzzleSourceAvailableDaysKey, qint64(127)},
    };
    // An empty identifier leaves the key out instead of storing an empty text. Such a source can
    // be matched with a factory source through its address alone, against "Reference" or
    // "ObsoleteReferences".
    if (!identifier.isEmpty())
        dictionary.insert(kPuzzleSourceUniqueIdentifer, identifier);
    // Inserted last because inserting one map into another replaces the values of equal keys: a
    // URL or an active flag in `extra` wins over the default set above.
    dictionary.insert(extra);
    return dictionary;
}

// Serializes a whole list in the form the shipped data, an installed copy and a service reply have
// in common. The version is a QVariant, so it can be a number such as 3 or a text such as "7
// (downloaded)".
QByteArray factoryList(const QVariant &version, const QVariantList &sources)
{
    return *platform::PropertyList::toData(
        QVariantMap {{u"DefaultSourcesVersion"_s, version}, {u"PuzzleSources"_s, sources}}, platform::PropertyList::Format::XML);
}

/** "Name" of each member, with "(off)" for one switched off. */
QStringList describe(const PuzzleAggregator &aggregator)
{
    // The lines keep the order of puzzleSources(), so comparing two descriptions checks the place
    // of each source as well as its name and flag.
    QStringList lines;
    for (const auto &source : aggregator.puzzleSources())
        lines << source->sourceName() + (source->isActive() ? QString() : u" (off)"_s);
    return lines;
}

// Lets background work finish, then runs what waits on the main queue. In this order a result that
// a worker posts to the main queue is there before the drain starts; the other way round it would
// stay queued. It is one pass: work that a drained block hands back to the pool is not waited for.
void settleQueues()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
}

// Three usable factory sources, and one of a format this version cannot read.
const QVariantList factorySources {
    factoryDictionary(u"Alpha"_s, u"alpha"_s, {{u"Reference"_s, u"http://old.test/alpha.puz"_s}}),
    factoryDictionary(u"Beta"_s, u"beta"_s, {{u"ObsoleteReferences"_s, QStringList {u"http://old.test/b1.puz"_s, u"http://old.test/b2.puz"_s}}}),
    factoryDictionary(u"Gamma"_s, u"gamma"_s),
    factoryDictionary(u"Future"_s, u"future"_s, {{kPuzzleFileFormatKey, 3}, {u"Reference"_s, u"http://old.test/future.puz"_s}}),
};

} // namespace

// Gives each test its own library folder and a known factory list of version 3. The shipped list,
// service address, web domain, deleted identifiers and installed copy belong to the whole process
// and not to an aggregator, so they must be put back after each test or the next one would start
// from them.
class FactorySourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetInstalledList();
        PuzzleAggregator::setShippedDefaultPuzzleSourcesData(factoryList(3, factorySources));
        // The host of `premiumTemplate` below; the cases about the old subscription template
        // depend on the two being equal.
        PuzzleAggregator::setNewYorkTimesWebDomain(u"www.times.test"_s);
    }
    void TearDown() override
    {
        // The aggregator goes first and the queues are settled next, so work still queued from the
        // test runs before the shipped list and the service address are put back.
        m_aggregator.reset();
        settleQueues();
        PuzzleAggregator::setShippedDefaultPuzzleSourcesData(std::nullopt);
        PuzzleAggregator::setFactorySourcesServiceAddress(std::nullopt);
        PuzzleAggregator::setNewYorkTimesWebDomain(u"www.nytimes.com"_s);
        // The deleted identifiers are kept in the user defaults and outlive the aggregator. Left
        // there, a "beta" deleted in one test would be missing from the merged list of a later
        // one.
        platform::UserDefaults::standard().removeObject(PuzzleAggregator::kUserDeletedFactorySourcesKey);
        resetInstalledList();
    }
    // Forgets the installed list both on disk and in memory. Removing the file alone would leave a
    // list that was already read in the cache, and clearing the cache alone would let the old file
    // be read again.
    static void resetInstalledList()
    {
        QFile::remove(PuzzleAggregator::installedDefaultPuzzleSourcesPath());
        PuzzleAggregator::clearDefaultPuzzleSourceCache();
    }
    // Makes the aggregator from a saved list, with its library in the test's temporary folder, and
    // settles the queues so that start-up work is done before the caller looks. The reference
    // holds until the next make() or until m_aggregator is reset.
    PuzzleAggregator &make(const QVariantList &saved)
    {
        m_aggregator = PuzzleAggregator::make(saved, QUrl::fromLocalFile(m_dir.filePath(u"Library/Puzzles"_s)));
        settleQueues();
        return *m_aggregator;
    }
    // Marks factory sources as deleted by the user. Call it before make(), since the merge takes
    // place while the aggregator is being made.
    static void deleteFactorySources(const QStringList &identifiers)
    {
        for (const QString &identifier : identifiers)
            PuzzleAggregator::addUserDeletedFactorySourceUUID(identifier);
    }

    // The X's are replaced by a unique ending, and the folder is removed together with the
    // fixture. It is declared before m_aggregator, so it also outlives it.
    QTemporaryDir m_dir {QString::fromStdString((vantrel::test::isolatedHome() / "factory-XXXXXX").string())};
    std::shared_ptr<PuzzleAggregator> m_aggregator;
};

namespace
{

// One merge: the user's saved list, the identifiers the user has deleted, and the resulting list
// in the form describe() gives, where order counts.
struct MergeCase
{
    const char *name;
    QVariantList saved;
    QStringList deleted;
    QStringList expected;
};

class FactorySourcesMerge : public FactorySourcesTest, public ::testing::WithParamInterface<MergeCase>
{
};

// Its identifier is not in the factory list, so the merge has to leave it as it is.
const QVariantMap userSource = factoryDictionary(u"Mine"_s, u"mine"_s);
// Shares the identifier "alpha" with a factory source but differs in name, address and flag. After
// the merge it must read "Alpha (off)": the name comes from the factory, the flag from the user.
const QVariantMap offAlpha
    = factoryDictionary(u"Old Alpha"_s, u"alpha"_s, {{kPuzzleSourceActiveKey, false}, {kPuzzleSourceURLKey, u"https://elsewhere.test/a"_s}});
const QString premiumTemplate = u"https://www.times.test/premium/xword/%Y/%m/%d/%b%d%y.puz"_s;

} // namespace

TEST_P(FactorySourcesMerge, ReconcilesTheSavedListWithTheFactoryList)
{
    deleteFactorySources(GetParam().deleted);
    EXPECT_EQ(describe(make(GetParam().saved)), GetParam().expected);
}

// In the reference case, "Old" has the address in Alpha's "Reference" and becomes Alpha, and
// "Older" has the second of Beta's "ObsoleteReferences" and becomes Beta. "Gone" matches the
// source with file format 3 and is dropped, while "Unknown" matches nothing and stays. Most cases
// list the remaining factory identifiers as deleted, because a missing one that is not deleted is
// added again. With an empty saved list the deletions do not count: Beta appears although it was
// deleted.
INSTANTIATE_TEST_SUITE_P(Lists, FactorySourcesMerge,
    ::testing::Values(
        MergeCase {"AFirstLaunchTakesEveryUsableFactorySourceDeletedOrNot", {}, {u"beta"_s}, {u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Imported Puzzles"_s}},
        MergeCase {"ASavedFactorySourceTakesTheFactoryValuesAndKeepsItsFlag", {offAlpha, userSource, importedPuzzlesSourceDictionary()},
            {u"beta"_s, u"gamma"_s}, {u"Alpha (off)"_s, u"Mine"_s, u"Imported Puzzles"_s}},
        MergeCase {"ASourceWithoutIdentifierMatchesAReference",
            {factoryDictionary(u"Old"_s, QString(), {{kPuzzleSourceURLKey, u"http://old.test/alpha.puz"_s}}),
                factoryDictionary(u"Older"_s, QString(), {{kPuzzleSourceURLKey, u"http://old.test/b2.puz"_s}}),
                factoryDictionary(u"Gone"_s, QString(), {{kPuzzleSourceURLKey, u"http://old.test/future.puz"_s}}),
                factoryDictionary(u"Unknown"_s, QString(), {{kPuzzleSourceURLKey, u"http://old.test/unknown.puz"_s}})},
            {u"gamma"_s, PuzzleSource::unsortedPuzzleSourceUniqueID}, {u"Alpha"_s, u"Beta"_s, u"Unknown"_s}},
        MergeCase {"ASourceOfAnUnreadableFormatIsDropped", {factoryDictionary(u"Future"_s, u"future"_s), userSource},
            {u"alpha"_s, u"beta"_s, u"gamma"_s, PuzzleSource::unsortedPuzzleSourceUniqueID}, {u"Mine"_s}},
        MergeCase {"AMissingFactorySourceComesBackAtItsPlace", {factoryDictionary(u"Gamma"_s, u"gamma"_s), userSource}, {},
            {u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Imported Puzzles"_s, u"Mine"_s}},
        MergeCase {"OrAtTheEndOfAShorterList", {factoryDictionary(u"Alpha"_s, u"alpha"_s)}, {u"beta"_s}, {u"Alpha"_s, u"Gamma"_s, u"Imported Puzzles"_s}},
        MergeCase {"TheOldSubscriptionTemplateIsSwitchedOff", {factoryDictionary(u"Times"_s, u"times"_s, {{kPuzzleSourceURLKey, premiumTemplate}}), userSource},
            {u"alpha"_s, u"beta"_s, u"gamma"_s, PuzzleSource::unsortedPuzzleSourceUniqueID}, {u"Times (off)"_s, u"Mine"_s}},
        MergeCase {"UntilTheFactoryTimesSourceIsDeleted", {factoryDictionary(u"Times"_s, u"times"_s, {{kPuzzleSourceURLKey, premiumTemplate}}), userSource},
            {u"alpha"_s, u"beta"_s, u"gamma"_s, PuzzleSource::unsortedPuzzleSourceUniqueID, PuzzleAggregator::kNewYorkTimesPremiumDailySourceIdentifier},
            {u"Times"_s, u"Mine"_s}}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return std::string(info.param.name); });

TEST_F(FactorySourcesTest, TheFactoryListIsTheInstalledCopyOfTheNewestList)
{
    EXPECT_EQ(PuzzleAggregator::defaultPuzzleSourceDicts().size(), 4) << "three usable, then Imported Puzzles";
    EXPECT_TRUE(PuzzleAggregator::isFenwaryFactorySourceUUID(PuzzleSource::unsortedPuzzleSourceUniqueID));
    EXPECT_TRUE(PuzzleAggregator::isFenwaryFactorySourceUUID(u"beta"_s));
    EXPECT_FALSE(PuzzleAggregator::isFenwaryFactorySourceUUID(u"future"_s));
    EXPECT_EQ(PuzzleAggregator::obsoletePuzzleSourceUUIDs(), QStringList {u"future"_s});
    // SetUp removed the installed file, so this copy was written from the shipped list while the
    // list was being read.
    EXPECT_EQ(PuzzleAggregator::installedDefaultPuzzleSourcesDict()->value(u"DefaultSourcesVersion"_s).toLongLong(), 3);

    // A downloaded list of a larger version survives a launch; a newer shipped one then replaces it.
    PuzzleAggregator::installDefaultPuzzleSourcesIfNewer(factoryList(u"7 (downloaded)"_s, {factoryDictionary(u"Seven"_s, u"seven"_s)}));
    // Clearing the cache stands for a new launch: the next question reads the installed and the
    // shipped list again. Here 7 is larger than the shipped 3, so the installed copy stays; after
    // the next clearing the shipped 8 is larger than 7 and takes its place.
    PuzzleAggregator::clearDefaultPuzzleSourceCache();
    EXPECT_TRUE(PuzzleAggregator::isFenwaryFactorySourceUUID(u"seven"_s)) << "a text counts by its leading digits";
    PuzzleAggregator::setShippedDefaultPuzzleSourcesData(factoryList(8, {factoryDictionary(u"Eight"_s, u"eight"_s)}));
    PuzzleAggregator::clearDefaultPuzzleSourceCache();
    EXPECT_TRUE(PuzzleAggregator::isFenwaryFactorySourceUUID(u"eight"_s));
    EXPECT_FALSE(PuzzleAggregator::isFenwaryFactorySourceUUID(u"seven"_s));
}

TEST_F(FactorySourcesTest, OnlyAReplyOfALargerVersionIsInstalledAndMergedAtOnce)
{
    PuzzleAggregator &aggregator = make({});
    const QStringList before = describe(aggregator);
    // Replies that must change nothing: a version equal to or below the installed 3, data that is
    // no property list, a property list whose root is an array, and one byte more than the size
    // limit. Where a list can be read it holds Delta, so a wrongly accepted one would show in the
    // description.
    const struct
    {
        const char *name;
        QByteArray reply;
    } ignored[] = {
        {"SameVersion", factoryList(3, {factoryDictionary(u"Delta"_s, u"delta"_s)})},
        {"OlderVersion", factoryList(2, {factoryDictionary(u"Delta"_s, u"delta"_s)})},
        {"NoPropertyList", "<html>Service unavailable</html>"},
        {"AnArrayRoot", *platform::PropertyList::toData(QVariantList {factoryDictionary(u"Delta"_s, u"delta"_s)}, platform::PropertyList::Format::XML)},
        {"TooLarge", QByteArray(PuzzleAggregator::MaximumFactoryListBytes + 1, ' ')},
    };
    for (const auto &reply : ignored) {
        aggregator.puzzleSourcesPlistDownloaded(reply.reply);
        EXPECT_EQ(describe(aggregator), before) << reply.name;
    }
    // A reply without data changes nothing either.
    aggregator.puzzleSourcesPlistDownloaded(std::nullopt);
    EXPECT_EQ(describe(aggregator), before);
    {
        // A newer list that cannot be written leaves the installed one, and the list, as they were.
        const QByteArray newer = factoryList(9, {factoryDictionary(u"Delta"_s, u"delta"_s)});
        // Half the size of the list, so the whole of it cannot be written. Version 9 would
        // otherwise be accepted. The inner block ends the life of `limit` before the list of
        // version 4 below has to be written.
        vantrel::test::FileSizeLimit limit(newer.size() / 2);
        ASSERT_TRUE(limit.isActive());
        aggregator.puzzleSourcesPlistDownloaded(newer);
    }
    EXPECT_EQ(describe(aggregator), before);
    // Both the copy on disk and the answers about factory sources must still be those of version
    // 3; a failed write must not leave the two apart.
    EXPECT_EQ(PuzzleAggregator::installedDefaultPuzzleSourcesDict()->value(u"DefaultSourcesVersion"_s).toLongLong(), 3);
    EXPECT_TRUE(PuzzleAggregator::isFenwaryFactorySourceUUID(u"beta"_s));

    // Version 4 is larger than 3 and is accepted, this time in the binary format. Delta is second
    // in the new list and enters the user's list at that place, after Alpha. Beta and Gamma are no
    // longer listed but stay with the user.
    aggregator.puzzleSourcesPlistDownloaded(*platform::PropertyList::toData(
        QVariantMap {{u"DefaultSourcesVersion"_s, 4}, {u"PuzzleSources"_s, QVariantList {factorySources.at(0), factoryDictionary(u"Delta"_s, u"delta"_s)}}},
        platform::PropertyList::Format::Binary));
    EXPECT_EQ(describe(aggregator), (QStringList {u"Alpha"_s, u"Delta"_s, u"Beta"_s, u"Gamma"_s, u"Imported Puzzles"_s}));
    EXPECT_EQ(PuzzleAggregator::installedDefaultPuzzleSourcesDict()->value(u"DefaultSourcesVersion"_s).toLongLong(), 4);
    EXPECT_FALSE(PuzzleAggregator::isFenwaryFactorySourceUUID(u"beta"_s)) << "no longer listed: an ordinary source now";
}

TEST_F(FactorySourcesTest, TheServiceIsAskedOverTLSOrOnThisComputerWithTheProgramsValues)
{
    EXPECT_EQ(PuzzleAggregator::factorySourcesUpdateURL(), std::nullopt) << "this build names no service";
    // Plain http to another computer, a scheme other than http or https even on this computer, and
    // a text that is no address: each leaves the program without a service to ask.
    for (const QString &refused : {u"http://example.com"_s, u"ftp://127.0.0.1"_s, u"not an address"_s}) {
        PuzzleAggregator::setFactorySourcesServiceAddress(refused);
        EXPECT_EQ(PuzzleAggregator::factorySourcesUpdateURL(), std::nullopt) << refused.toStdString();
    }
    PuzzleAggregator::setFactorySourcesServiceAddress(u"https://service.test"_s);
    const auto url = PuzzleAggregator::factorySourcesUpdateURL();
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), u"https"_s);
    EXPECT_EQ(url->path(), u"/vantrel/puzzles/current.php"_s);
    // The values as the service decodes them, in order.
    const QUrlQuery query(*url);
    // Decoded fully, so that the comparison does not depend on which characters of a value were
    // percent-encoded. The count of four below also rules out further values being sent.
    const auto value = [&](const QString &key) { return query.queryItemValue(key, QUrl::FullyDecoded); };
    EXPECT_EQ(query.queryItems().size(), 4);
    EXPECT_EQ(value(u"product"_s), platform::Bundle::mainBundle().bundleIdentifier());
    EXPECT_EQ(value(u"version"_s), platform::Bundle::mainBundle().infoValue(u"CFBundleVersion"_s).toString());
    EXPECT_EQ(value(u"system"_s), KTSystemInformation::userFriendlySystemVersion().value_or(QString()));
    EXPECT_EQ(value(u"platform"_s), u"Linux"_s);
}

TEST_F(FactorySourcesTest, TheServiceIsAskedAtStartAndEveryHourWhileTheAggregatorLives)
{
    const auto clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(800000000));
    // Must be in place before the aggregator is made, so that its hourly timer runs on the manual
    // clock and moves only with advance().
    platform::ScopedClock scoped(clock);
    LoopbackHTTPServer server;
    // The first request gets version 3, which is no larger than the installed one, and the second
    // gets version 5, which brings Delta.
    server.setResponses("GET", "/vantrel/puzzles/current.php",
        {ScriptedResponse::text(200, factoryList(3, factorySources), "application/xml"),
            ScriptedResponse::text(200, factoryList(5, {factorySources.at(0), factoryDictionary(u"Delta"_s, u"delta"_s)}), "application/xml")});
    // The address is set without a path, since the program adds its own, and before make(), since
    // the first request goes out as the aggregator starts.
    PuzzleAggregator::setFactorySourcesServiceAddress(server.url(QString()).toString(QUrl::RemovePath));
    PuzzleAggregator &aggregator = make({});
    const auto requests = [&] { return server.requestsFor("/vantrel/puzzles/current.php").size(); };
    // The clock is manual but the request goes through a real socket, so its arrival is waited for
    // in real time.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return requests() == 1; }));
    settleQueues();
    EXPECT_EQ(describe(aggregator), (QStringList {u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Imported Puzzles"_s})) << "version 3 is what is installed";

    // One second short of the hour. The wait that follows has a condition that never holds, so it
    // passes 100 ms in which an early request could arrive; the next second completes 3600 and
    // must bring the second request.
    clock->advance(3599);
    vantrel::test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests(), 1);
    clock->advance(1);
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return requests() == 2; }));
    // The newer list arrives: its source is in the list without a restart.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return aggregator.puzzleSource(u"delta"_s) != nullptr; }));
    clock->advance(3600);
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return requests() == 3; }));
    // Deals with what the third reply has queued before the aggregator is released.
    settleQueues();

    // Ends the life of the fixture's aggregator, so the reference `aggregator` must not be used
    // from here on. The remaining checks ask the server alone.
    m_aggregator.reset();
    settleQueues();
    clock->advance(3600);
    vantrel::test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests(), 3) << "none once the aggregator is gone";
}

namespace
{

// One saved source at start-up: its name, which gives the library folder its name, its address,
// and the files expected in the library afterwards.
struct MigrationCase
{
    const char *name;
    QString sourceName;
    /** "%data%" stands for the installed puzzle folder, "%outside%" for a folder outside it. */
    QString urlTemplate;
    /** Files in the source's library folder afterwards. */
    QStringList expected;
};

class InstalledPuzzlesMigration : public FactorySourcesTest, public ::testing::WithParamInterface<MigrationCase>
{
};

} // namespace

TEST_P(InstalledPuzzlesMigration, CopiesOnlyTheProgramsOwnPuzzlesIntoTheirFolder)
{
    // The installed puzzles: a sampler with two files and an empty folder; a file outside them; and an item
    // named "unsorted" in the working folder.
    QDir root(m_dir.path());
    root.mkpath(u"data/Sampler/More"_s);
    root.mkpath(u"data/Empty"_s);
    root.mkpath(u"outside"_s);
    // Each file holds one byte. "unsorted" is a real file in the folder that becomes the working
    // folder, so the relative address "unsorted" names something that exists and could be copied
    // by mistake.
    for (const QString &file : {u"data/Sampler/One.puz"_s, u"data/Sampler/More/Two.puz"_s, u"outside/Secret.txt"_s, u"unsorted"_s}) {
        QFile out(root.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    PuzzleAggregator::setInstalledDataFolder(root.filePath(u"data"_s));
    const QString previous = QDir::currentPath();
    // Relative addresses are resolved against the working folder, which belongs to the whole
    // process. make() settles the queues before it returns, so the copying is over when the former
    // folder is restored.
    QDir::setCurrent(root.path());

    QString urlTemplate = GetParam().urlTemplate;
    urlTemplate.replace(u"%outside%"_s, root.filePath(u"outside"_s));
    QVariantMap source = factoryDictionary(GetParam().sourceName, u"migrated"_s, {{kPuzzleSourceURLKey, urlTemplate}});
    make({source, importedPuzzlesSourceDictionary()});
    QDir::setCurrent(previous);
    // TearDown does not put this setting back, so it is done here, before the checks.
    PuzzleAggregator::setInstalledDataFolder(u":/VantrelUI/Puzzles"_s);

    QStringList found;
    // QDir::Hidden is needed to enter folders whose name begins with a dot, such as the one made
    // for the source "../x". The filter below looks at the file's own name, so files inside such a
    // folder still count.
    QDirIterator files(m_dir.filePath(u"Library/Puzzles"_s), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = QDir(m_dir.filePath(u"Library/Puzzles"_s)).relativeFilePath(files.next());
        // The library's own bookkeeping of each source folder is not what was copied.
        if (!file.endsWith(u"/Metadata.json"_s) && !QFileInfo(file).fileName().startsWith(u'.') && !file.contains(u".sqlite"_s))
            found << file;
    }
    // The iterator gives no fixed order. Sorted, "Sampler/More/Two.puz" comes before
    // "Sampler/One.puz", as the cases list them.
    found.sort();
    EXPECT_EQ(found, GetParam().expected) << found.join(u", "_s).toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"x"_s))) << "nothing lands outside the library";
}

// Files are expected just where the address names a filled folder inside the installed data;
// "../outside" exists and holds a file, yet gives nothing. In the last two cases the slash of the
// name becomes U+2215, which is no path separator, so "a/b" makes one folder in the library
// instead of two nested ones, and "../x" does not lead out of it.
INSTANTIATE_TEST_SUITE_P(Templates, InstalledPuzzlesMigration,
    ::testing::Values(MigrationCase {"TheSamplersFiles", u"Sampler"_s, u"vantrel-data:Sampler"_s, {u"Sampler/More/Two.puz"_s, u"Sampler/One.puz"_s}},
        MigrationCase {"AnEmptyFolder", u"Sampler"_s, u"vantrel-data:Empty"_s, {}},
        MigrationCase {"AMissingFolder", u"Sampler"_s, u"vantrel-data:Missing"_s, {}},
        MigrationCase {"AWayOutOfTheData", u"Sampler"_s, u"vantrel-data:../outside"_s, {}},
        MigrationCase {"TheImportedPuzzlesTemplate", u"Unsorted"_s, u"unsorted"_s, {}}, MigrationCase {"AnAbsolutePath", u"Mine"_s, u"%outside%"_s, {}},
        MigrationCase {"AFileAddress", u"Mine"_s, u"file://%outside%"_s, {}}, MigrationCase {"ASystemFolder", u"Mine"_s, u"/etc"_s, {}},
        MigrationCase {"AnFTPAddress", u"Mine"_s, u"ftp://127.0.0.1/x.puz"_s, {}},
        MigrationCase {"ANameThatLeavesTheLibrary", u"../x"_s, u"vantrel-data:Sampler"_s, {u"..\u2215x/More/Two.puz"_s, u"..\u2215x/One.puz"_s}},
        MigrationCase {"ANameWithASlash", u"a/b"_s, u"vantrel-data:Sampler"_s, {u"a\u2215b/More/Two.puz"_s, u"a\u2215b/One.puz"_s}}),
    [](const ::testing::TestParamInfo<MigrationCase> &info) { return std::string(info.param.name); });
