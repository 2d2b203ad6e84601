// The source aggregator: the ordered list read from and written to its saved form, group wiring, the
// notifications of each edit, the look-ups, reordering and removal, and the archive it publishes.

#include "TestSupport.h"

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/Images/KTImageCoding.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <tests/support/ScopedDefault.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace
{

// Builds ordered lists of puzzle sources from property-list dictionaries and checks what the list
// and the aggregator on top of it do with them. A counter object observes the default notification
// center, so a test decides which posts it sees by creating the counter before or after the list.
// Icon tests compare rendered pixels or icon cache keys. Aggregator tests share a fixture that
// owns a temporary library folder and runs background work to its end after building and after
// releasing the aggregator, so expectations never race with it.
QVariantMap sourceDictionary(const QString &name, const QString &identifier, const QStringList &children = {})
{
    QVariantMap dictionary {
        {kPuzzleSourceNameKey, name},
        {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, QString(u"https://example.com/"_s + name + u"/%Y%m%d.puz"_s)},
        {kPuzzleSourceAvailableDaysKey, qint64(127)},
    };
    // The child key is left out for a plain source, so only groups carry it in their dictionary.
    if (!children.isEmpty())
        dictionary.insert(kPuzzleSourceChildIdentifiersKey, children);
    return dictionary;
}

/** Counts "PuzzleAggregatorConfigurationChanged" from any sender while it lives. */
class ChangeCounter
{
public:
    // The callback captures this, so a counter has to stay where it was constructed. The token is
    // the last member: count and lastSender already hold their defaults when the observer is
    // registered, and the token is destroyed before them.
    ChangeCounter()
        : m_token(platform::NotificationCenter::defaultCenter().addObserver(
            PuzzleAggregatorLegacy::PuzzleAggregatorConfigurationChangedNotification, nullptr, [this](const platform::Notification &notification) {
                ++count;
                lastSender = notification.sender;
            }))
    {
    }
    int count = 0;
    // Kept only to compare addresses; it is never dereferenced, so it may outlive the sender.
    const void *lastSender = nullptr;

private:
    platform::ObserverToken m_token;
};

// Turns a list into its names so that one comparison checks both membership and order. Each entry
// is dereferenced, so the list must hold no null pointers.
QStringList names(const PuzzleAggregatorLegacy::SourceList &sources)
{
    QStringList result;
    for (const auto &source : sources)
        result << source->sourceName();
    return result;
}

// A group "G" of A, B and an identifier no member has; C stands alone; a second group "H" also claims B.
const QVariantList groupedConfiguration {
    sourceDictionary(u"G"_s, u"g"_s, {u"a"_s, u"b"_s, u"missing"_s}),
    sourceDictionary(u"A"_s, u"a"_s),
    sourceDictionary(u"B"_s, u"b"_s),
    sourceDictionary(u"C"_s, u"c"_s),
    sourceDictionary(u"H"_s, u"h"_s, {u"b"_s}),
};

TEST(PuzzleSourceList, ReadsTheSavedFormWiresGroupsAndWritesItBack)
{
    // The counter comes before the list because the constructor itself posts; created after it,
    // the count would be 0.
    ChangeCounter changes;
    PuzzleAggregatorLegacy list(groupedConfiguration);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(changes.lastSender, &list);
    ASSERT_EQ(names(list.puzzleSources()), (QStringList {u"G"_s, u"A"_s, u"B"_s, u"C"_s, u"H"_s}));

    const auto group = list.puzzleSourceAtIndex(0);
    EXPECT_EQ(list.puzzleSourceAtIndex(1)->parentGroupSource(), group);
    // Both G (index 0) and H (index 4) name "b". Groups are wired in list order, so H overwrites
    // the link that G had set.
    EXPECT_EQ(list.puzzleSourceAtIndex(2)->parentGroupSource(), list.puzzleSourceAtIndex(4)) << "the later group wins";
    EXPECT_EQ(list.puzzleSourceAtIndex(3)->parentGroupSource(), nullptr);
    // G also names "missing", which no member carries; that entry is passed over and the rest of
    // the group is still wired.
    EXPECT_EQ(group->parentGroupSource(), nullptr);

    // The expected form is each member's own dictionary in list order, so the list may add, drop
    // or reorder nothing when it is saved.
    QVariantList expected;
    for (const auto &source : list.puzzleSources())
        expected << source->propertyListDictionaryForPersisting();
    EXPECT_EQ(list.propertyListConfiguration(), expected);
    // Read back, the saved form gives the same list again.
    EXPECT_EQ(PuzzleAggregatorLegacy(list.propertyListConfiguration()).propertyListConfiguration(), expected);

    // An empty configuration is valid input and gives an empty list, not a default one.
    const PuzzleAggregatorLegacy empty {QVariantList {}};
    EXPECT_TRUE(empty.puzzleSources().isEmpty());
    EXPECT_TRUE(empty.propertyListConfiguration().isEmpty());
}

TEST(PuzzleSourceList, ReplacingTheListCopiesRewiresAndPostsOnlyForAnotherList)
{
    // Here the counter is created after the list, so the post made by construction is not part of
    // the counts below.
    PuzzleAggregatorLegacy list(groupedConfiguration);
    ChangeCounter changes;
    // puzzleSources() hands back the list's own object, and the setter recognises it by identity.
    // Comparing contents instead would wrongly skip the equal but separate list used next.
    list.setPuzzleSources(list.puzzleSources());
    EXPECT_EQ(changes.count, 0) << "the list's own object";

    // An equal list that is another object: copied, rewired (after the group's children changed) and posted.
    PuzzleAggregatorLegacy::SourceList replacement = list.puzzleSources();
    // Copying the list copies shared pointers, so this changes the very group object the
    // aggregator holds. The parent links stay as they were until setPuzzleSources wires them
    // again.
    replacement.at(0)->setChildSourceIdentifiers(QStringList {u"c"_s});
    list.setPuzzleSources(replacement);
    EXPECT_EQ(changes.count, 1);
    // G now names only "c": C at index 3 gains G as its parent, and A at index 1 loses the link it
    // had, so rewiring must also clear old links.
    EXPECT_EQ(list.puzzleSourceAtIndex(3)->parentGroupSource(), list.puzzleSourceAtIndex(0));
    EXPECT_EQ(list.puzzleSourceAtIndex(1)->parentGroupSource(), nullptr);
    replacement.removeFirst();
    EXPECT_EQ(list.puzzleSources().size(), 5) << "the caller's list is not the aggregator's";
}

TEST(PuzzleSourceList, InsertingAndRemovingPostOnlyWhenAskedAndLeaveGroupsAlone)
{
    PuzzleAggregatorLegacy list(groupedConfiguration);
    ChangeCounter changes;
    const auto extra = PuzzleSourceUI::puzzleSourceWithName(u"D"_s, u"https://example.com/d"_s, 127);
    // The flag only suppresses the notification; the source is appended either way.
    list.addPuzzleSource(extra, false);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(list.puzzleSources().last(), extra);
    // Inserting at 0 shifts everything up by one: the list is now E, G, A, B, C, H, D, which puts
    // the group at index 1.
    list.insertPuzzleSource(PuzzleSourceUI::puzzleSourceWithName(u"E"_s, u"https://example.com/e"_s, 127), 0, true);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(list.puzzleSourceAtIndex(0)->sourceName(), u"E"_s);

    // Removing the group leaves its members pointing at it while something still holds it.
    const auto group = list.puzzleSourceAtIndex(1);
    // After this the list is E, A, B, C, H, D. The removal does not wire groups again, so A keeps
    // G as its parent, and the local pointer above keeps G alive for the comparison.
    list.removePuzzleSourceAtIndex(1, true);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(list.puzzleSourceAtIndex(1)->sourceName(), u"A"_s);
    EXPECT_EQ(list.puzzleSourceAtIndex(1)->parentGroupSource(), group);

    // The list is the caller's to change through puzzleSources(), without a notification.
    list.puzzleSources().removeLast();
    EXPECT_EQ(list.puzzleSources().size(), 5);
    EXPECT_EQ(changes.count, 2);

    // Five members remain, so 5 is the first index past the end. Negative indexes have to be
    // refused as well, not converted into large ones.
    EXPECT_THROW(list.puzzleSourceAtIndex(5), std::out_of_range);
    EXPECT_THROW(list.puzzleSourceAtIndex(-1), std::out_of_range);
    // Inserting accepts positions up to the size, here 5, so 7 lies beyond the end position too.
    EXPECT_THROW(list.insertPuzzleSource(extra, 7, true), std::out_of_range);
    EXPECT_THROW(list.removePuzzleSourceAtIndex(5, true), std::out_of_range);
    // The refused insertion and removal both asked for a post; none may go out when the list has
    // not changed.
    EXPECT_EQ(changes.count, 2);
}

TEST(PuzzleSourceUITest, ShowsItsNamedImageOrTheGenericOneAndCopiesAsItself)
{
    // QIcon has no equality operator, so icons are compared as images rendered at one fixed size.
    const QImage imported = PuzzleSourceUI::namedImage(u"ImportedItems"_s).pixmap(32, 32).toImage();
    const QImage generic = PuzzleSourceUI::namedImage(u"GenericFavicon"_s).pixmap(32, 32).toImage();
    ASSERT_FALSE(imported.isNull());
    ASSERT_FALSE(generic.isNull());
    // If both images looked the same, the comparisons below could not tell a found image from the
    // fallback.
    EXPECT_NE(imported, generic);

    const auto importedSource = PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(importedPuzzlesSourceDictionary());
    EXPECT_EQ(importedSource->image().pixmap(32, 32).toImage(), imported);
    auto unnamed = PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(sourceDictionary(u"A"_s, u"a"_s));
    EXPECT_EQ(unnamed->image().pixmap(32, 32).toImage(), generic);
    unnamed->setImageName(u"NoSuchImage"_s);
    EXPECT_EQ(unnamed->image().pixmap(32, 32).toImage(), generic);
    // A name with a path step in it has to end at the generic icon, just like a name that matches
    // no image.
    unnamed->setImageName(u"../Info"_s);
    EXPECT_EQ(unnamed->image().pixmap(32, 32).toImage(), generic);

    const auto group = PuzzleSourceUI::puzzleSourceWithName(u"G"_s, u"https://example.com/g"_s, 127);
    importedSource->setParentGroupSource(group);
    // The cast checks that copying keeps the concrete class and does not fall back to the base
    // source type.
    const auto copy = std::dynamic_pointer_cast<PuzzleSourceUI>(importedSource->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, importedSource);
    EXPECT_EQ(copy->propertyListDictionaryForPersisting(), importedSource->propertyListDictionaryForPersisting());
    // The parent link is not copied. It belongs to the wiring of a list, so a copy has no group
    // until a list wires it.
    EXPECT_EQ(copy->parentGroupSource(), nullptr);
}

namespace
{

/** An image that draws as one colour, as archived image data. */
QByteArray archivedSquare(QColor colour)
{
    // The colour passes through PNG and then the archive coding, so the bytes have the form that
    // the source decodes. If archiving fails, the result is an empty array, and the colour check
    // of the calling test then fails.
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    return KTImageCoding::archivedData(KTImage::fromData(png)).value_or(QByteArray());
}

// Samples one pixel in the middle of a 16 by 16 rendering, enough for images of a single colour
// and clear of any edge effects.
QRgb centre(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

/** The application's appearance pinned for a test, and then given back to the desktop. */
struct PinnedAppearance
{
    // Done in the destructor so that the appearance, which is shared by the whole process, is
    // restored however the test ends.
    ~PinnedAppearance() { switchToSystemAppearance(); }
};

} // namespace

TEST(PuzzleSourceUITest, IconsComeFromTheArchivedImageElseTheGenericOne)
{
    const QImage generic = PuzzleSourceUI::namedImage(u"GenericFavicon"_s).pixmap(32, 32).toImage();
    // Each row sets the archived data and the image name together, to show which wins. The damaged
    // row keeps just the first 40 bytes of a good archive, and its name matches no image either,
    // so both routes fail and the generic icon is left.
    const struct
    {
        const char *name;
        std::optional<QByteArray> imageData;
        std::optional<QString> imageName;
        /** The icon's colour; nothing: the generic icon. */
        std::optional<QColor> colour;
    } cases[] = {
        {"ArchivedImageBeforeTheName", archivedSquare(Qt::red), u"ImportedItems"_s, QColor(Qt::red)},
        {"RawImageBytesAreNoArchive", QByteArray("\x89PNG\r\n\x1a\n", 8), std::nullopt, std::nullopt},
        {"DamagedArchiveAndAMissingName", archivedSquare(Qt::red).left(40), u"NoSuchImage"_s, std::nullopt},
        {"ArchiveOfAnotherClass", KTCoder::archivedData(QVariant(u"not an image"_s)), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // Every row gets a new source, because a source remembers the icon it computed and would
        // carry it into the next row.
        const auto source = PuzzleSourceUI::puzzleSourceWithName(u"S"_s, u"https://example.com/s"_s, 127);
        source->setImageData(c.imageData);
        source->setImageName(c.imageName);
        if (c.colour)
            EXPECT_EQ(centre(source->image()), c.colour->rgba()) << c.name;
        else
            EXPECT_EQ(source->image().pixmap(32, 32).toImage(), generic) << c.name;
    }
}

TEST(PuzzleSourceUITest, TheIconIsComputedOncePerAppearance)
{
    // Must be declared before the first switch below, so that leaving the test undoes all of them.
    PinnedAppearance pinned;
    switchToDarkAppearance();
    const auto source = PuzzleSourceUI::puzzleSourceWithName(u"S"_s, u"https://example.com/s"_s, 127);
    // Written before the first read: the first read computes the icon anyway.
    source->setImage(QIcon(QPixmap::fromImage(QImage(4, 4, QImage::Format_ARGB32))));
    // The image data is set before the first read, and that read takes the blue square from it,
    // not the small icon written above.
    source->setImageData(archivedSquare(Qt::blue));
    const QIcon first = source->image();
    EXPECT_EQ(centre(first), QColor(Qt::blue).rgba());
    // Copies of one QIcon share a cache key, so equal keys mean the stored icon was handed out
    // again. Pixels alone could not show this, since a recomputed icon would look the same.
    EXPECT_EQ(source->image().cacheKey(), first.cacheKey()) << "read again, not computed again";

    // Written after a read, the icon lasts while the appearance does.
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(Qt::green);
    const QIcon written(QPixmap::fromImage(green));
    // The archived data is still blue. Green therefore shows only while the written icon replaces
    // the computed one.
    source->setImage(written);
    EXPECT_EQ(source->image().cacheKey(), written.cacheKey());

    // A switch not announced yet is seen at the next read.
    switchToLightAppearance();
    // Reading compares the appearance the icon was made for with the current one. They differ now,
    // so the green icon is dropped and blue is computed from the data again.
    const QIcon light = source->image();
    EXPECT_EQ(centre(light), QColor(Qt::blue).rgba());
    EXPECT_EQ(source->image().cacheKey(), light.cacheKey());

    // The announcement computes it again at once.
    source->setImageData(archivedSquare(Qt::yellow));
    // The appearance stays light here, so a read alone would keep the stored blue icon. Only the
    // announcement can bring out the yellow data.
    platform::NotificationCenter::defaultCenter().post(KTApplicationEffectiveAppearanceDidChangeNotification(), QCoreApplication::instance());
    // Runs whatever the announcement queued on the main queue before the icon is read.
    platform::MainQueue::drain();
    EXPECT_EQ(centre(source->image()), QColor(Qt::yellow).rgba());
}

class PuzzleAggregatorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The aggregator goes first and its remaining work is run out while the temporary folder
        // still exists, since the members are destroyed only after TearDown.
        m_aggregator.reset();
        settle();
    }
    static void settle()
    {
        // Workers are waited for before the main queue is drained, because a worker may queue its
        // result there. In the other order that result would be left for a later test.
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
    }
    // The subfolder does not exist beforehand; the aggregator is expected to create it.
    QUrl libraryFolder() const { return QUrl::fromLocalFile(m_dir.filePath(u"Library/Puzzles"_s)); }
    // The reference stays valid until the next call or TearDown, because the fixture's pointer
    // holds the aggregator. Start-up work has run by the time it returns.
    PuzzleAggregator &make(const QVariantList &configuration)
    {
        m_aggregator = PuzzleAggregator::make(configuration, libraryFolder());
        settle();
        return *m_aggregator;
    }

    // Lies under the isolated home, and Qt replaces the X characters with a unique suffix, so runs
    // do not share a library.
    QTemporaryDir m_dir {QString::fromStdString((vantrel::test::isolatedHome() / "aggregator-XXXXXX").string())};
    // The lists here are the user's own: with the factory's Imported Puzzles source counted as deleted, the
    // merge at start-up leaves them as given.
    ScopedDefault m_importedDeleted {PuzzleAggregator::kUserDeletedFactorySourcesKey, QStringList {PuzzleSource::unsortedPuzzleSourceUniqueID}};
    std::shared_ptr<PuzzleAggregator> m_aggregator;
};

TEST_F(PuzzleAggregatorTest, MakesAndPublishesTheArchiveOfTheFolderAndKeepsItAlive)
{
    // Created before make() so that the posts of start-up are counted.
    ChangeCounter changes;
    PuzzleAggregator &aggregator = make({});
    EXPECT_EQ(changes.count, 2) << "the saved list read, then the factory sources merged into it";
    // The sender is an untyped address, so it has to be compared with the address of the base part
    // that posts, hence the cast.
    EXPECT_EQ(changes.lastSender, static_cast<PuzzleAggregatorLegacy *>(&aggregator));
    ASSERT_NE(aggregator.puzzleArchive(), nullptr);
    EXPECT_EQ(PuzzleArchive::shared(), aggregator.puzzleArchive());
    EXPECT_EQ(aggregator.puzzleArchive()->localSolvingFolder(), libraryFolder());
    EXPECT_TRUE(QFileInfo(libraryFolder().toLocalFile()).isDir());

    // A weak pointer watches the archive without keeping it alive; a shared one would make the
    // later check fail.
    const std::weak_ptr<PuzzleArchive> archive = aggregator.puzzleArchive();
    m_aggregator.reset();
    // Queued work could still hold a reference to the archive, so it is run out before the pointer
    // is checked.
    settle();
    EXPECT_EQ(archive.lock(), nullptr) << "the aggregator is what keeps the archive";
    EXPECT_EQ(PuzzleArchive::shared(), nullptr);
}

TEST_F(PuzzleAggregatorTest, LooksSourcesUpInTheCurrentList)
{
    QVariantList configuration = groupedConfiguration;
    // A group that lists a member twice, a second member with A's identifier, and Imported Puzzles.
    configuration << sourceDictionary(u"Twice"_s, u"t"_s, {u"c"_s, u"c"_s}) << sourceDictionary(u"A2"_s, u"a"_s) << importedPuzzlesSourceDictionary();
    // Once wired, B belongs to H, C to "Twice" and A2 to G. These three are therefore missing from
    // the top level below, while both groups and the sources without a parent remain.
    PuzzleAggregator &aggregator = make(configuration);

    EXPECT_EQ(aggregator.puzzleSource(u"a"_s)->sourceName(), u"A"_s) << "the earlier of two";
    EXPECT_EQ(aggregator.puzzleSource(u"A"_s), nullptr) << "identifiers compare exactly";
    EXPECT_EQ(aggregator.puzzleSource(u"missing"_s), nullptr);
    // Of two members with one identifier the later is the one wired into its group, so A stays on top.
    EXPECT_EQ(names(aggregator.topLevelPuzzleSources()), (QStringList {u"G"_s, u"A"_s, u"H"_s, u"Twice"_s, u"Imported Puzzles"_s}));
    // Children come from the group's identifier list, in its order, not from the parent links: B
    // is listed for G although its parent is H. The unknown "missing" is skipped, and "a" finds A,
    // the earlier of two.
    EXPECT_EQ(names(aggregator.childSources(*aggregator.puzzleSource(u"g"_s))), (QStringList {u"A"_s, u"B"_s}));
    // The identifiers are "c", "c", and a repeated entry is answered twice, not merged.
    EXPECT_EQ(names(aggregator.childSources(*aggregator.puzzleSource(u"t"_s))), (QStringList {u"C"_s, u"C"_s}));
    EXPECT_TRUE(aggregator.childSources(*aggregator.puzzleSource(u"c"_s)).isEmpty());
    ASSERT_NE(aggregator.unsortedPuzzleSource(), nullptr);
    EXPECT_EQ(aggregator.unsortedPuzzleSource()->uniqueIdentifier(), PuzzleSource::unsortedPuzzleSourceUniqueID);

    // Each look-up walks the list as it is now.
    aggregator.removePuzzleSource(aggregator.unsortedPuzzleSource(), false);
    EXPECT_EQ(aggregator.unsortedPuzzleSource(), nullptr);
    aggregator.addPuzzleSource(PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(sourceDictionary(u"New"_s, u"n"_s)), false);
    EXPECT_EQ(aggregator.puzzleSource(u"n"_s)->sourceName(), u"New"_s);
}

struct Rearrangement
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *name;
    // The new order as indexes of the current list; -1 stands for an equal-looking copy of the first member.
    QList<int> order;
    QStringList expectedNames;
    int expectedPosts;
};

class PuzzleAggregatorRearrangement : public PuzzleAggregatorTest, public ::testing::WithParamInterface<Rearrangement>
{
};

TEST_P(PuzzleAggregatorRearrangement, TakesOnlyAPermutationAndPostsOnceWhenSomethingMoved)
{
    PuzzleAggregator &aggregator = make(groupedConfiguration);
    // A copy of the list, so the indexes in the row keep their meaning after the aggregator has
    // reordered its own.
    const auto members = aggregator.puzzleSources();
    PuzzleAggregator::SourceList order;
    for (const int index : GetParam().order) {
        if (index < 0)
            order << std::static_pointer_cast<PuzzleSourceUI>(members.at(0)->copy());
        else
            order << members.at(index);
    }
    // Created after make(), so the count covers the rearrangement alone.
    ChangeCounter changes;
    aggregator.rearrangePuzzleSources(order);
    EXPECT_EQ(names(aggregator.puzzleSources()), GetParam().expectedNames);
    EXPECT_EQ(changes.count, GetParam().expectedPosts);
    // Order does not change groups.
    EXPECT_EQ(aggregator.puzzleSource(u"a"_s)->parentGroupSource(), aggregator.puzzleSource(u"g"_s));
}

// The order of groupedConfiguration, which refused rows must leave untouched. Change both
// together.
const QStringList initialNames {u"G"_s, u"A"_s, u"B"_s, u"C"_s, u"H"_s};
// A new order is taken only if it holds each current object exactly once. {1, 0, 2, 3} leaves out
// member 4; {1, 1, 2, 3, 4} has the right length but lacks member 0; the copy row has the right
// length and names, but its first entry is a different object. In all of them the order stays and
// nothing is posted, as also happens for the unchanged order.
INSTANTIATE_TEST_SUITE_P(Orders, PuzzleAggregatorRearrangement,
    ::testing::Values(Rearrangement {"Unchanged", {0, 1, 2, 3, 4}, initialNames, 0},
        Rearrangement {"TwoSwapped", {0, 2, 1, 3, 4}, {u"G"_s, u"B"_s, u"A"_s, u"C"_s, u"H"_s}, 1},
        Rearrangement {"Reversed", {4, 3, 2, 1, 0}, {u"H"_s, u"C"_s, u"B"_s, u"A"_s, u"G"_s}, 1}, Rearrangement {"Shorter", {1, 0, 2, 3}, initialNames, 0},
        Rearrangement {"Longer", {1, 0, 2, 3, 4, 4}, initialNames, 0}, Rearrangement {"MemberTwice", {1, 1, 2, 3, 4}, initialNames, 0},
        Rearrangement {"EqualLookingCopy", {-1, 2, 1, 3, 4}, initialNames, 0}),
    [](const ::testing::TestParamInfo<Rearrangement> &info) { return std::string(info.param.name); });

TEST_F(PuzzleAggregatorTest, RemovesOnlyTheSameObject)
{
    PuzzleAggregator &aggregator = make(groupedConfiguration);
    ChangeCounter changes;
    const auto c = aggregator.puzzleSource(u"c"_s);
    // The copy has the same content as C, so removal must go by object and not by identifier. A
    // request that matches nothing changes nothing and posts nothing, even with the flag set.
    aggregator.removePuzzleSource(std::static_pointer_cast<PuzzleSourceUI>(c->copy()), true);
    aggregator.removePuzzleSource(PuzzleSourceUI::puzzleSourceWithName(u"X"_s, u"https://example.com/x"_s, 127), true);
    EXPECT_EQ(aggregator.puzzleSources().size(), 5);
    EXPECT_EQ(changes.count, 0);
    aggregator.removePuzzleSource(c, true);
    EXPECT_EQ(names(aggregator.puzzleSources()), (QStringList {u"G"_s, u"A"_s, u"B"_s, u"H"_s}));
    EXPECT_EQ(changes.count, 1);
}

TEST_F(PuzzleAggregatorTest, TheFactoryListOfThisBuildIsImportedPuzzlesAlone)
{
    EXPECT_EQ(PuzzleAggregator::defaultPuzzleSourceDicts(), QVariantList {importedPuzzlesSourceDictionary()});
    // A first list made from it has the Imported Puzzles source, with its own icon.
    PuzzleAggregator &aggregator = make(PuzzleAggregator::defaultPuzzleSourceDicts());
    // The fixture counts Imported Puzzles as deleted, but that only affects the merge of factory
    // sources; an entry in the given configuration is kept.
    ASSERT_NE(aggregator.unsortedPuzzleSource(), nullptr);
    EXPECT_EQ(aggregator.unsortedPuzzleSource()->imageName(), u"ImportedItems"_s);
}

TEST_F(PuzzleAggregatorTest, AnswersTheArchivesPuzzlesOfASource)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    PuzzleAggregator &aggregator = make(PuzzleAggregator::defaultPuzzleSourceDicts());
    // This default is set before the database is activated, and the following settle() lets
    // activation finish before the first query.
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    aggregator.puzzleArchive()->activateDatabase();
    settle();
    const auto imported = aggregator.unsortedPuzzleSource();
    // Establishes an empty start, so the single puzzle found later must come from the save.
    EXPECT_TRUE(aggregator.puzzleInfos(imported).isEmpty());

    const QUrl file = QUrl::fromLocalFile(QString::fromStdString((fixtures / "puz" / "kotwords__test.puz").string()));
    ASSERT_TRUE(aggregator.puzzleArchive()->savePuzzle(file, imported, platform::Date {700000000.0}).has_value());
    // Background work of the save has to finish before the second query can count the puzzle.
    settle();
    EXPECT_EQ(aggregator.puzzleInfos(imported).size(), 1);
}

} // namespace
