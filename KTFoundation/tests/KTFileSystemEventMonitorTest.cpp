/*
 * Runs the file system monitor against a temporary folder and checks which events reach its
 * callback. The tests change files on disk, then spin the Qt event loop until a given URL has been
 * seen with a given flag; the callback appends each batch to one list that all checks read. Since
 * an absent event cannot be waited for, a test creates a marker file, waits for its event and only
 * then asserts what did not arrive. Covered are creation, renaming, removal, packages, new and
 * moved folders, and loss of the watched root.
 */
#include <KTFoundation/Monitors/KTFileSystemEventMonitor.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Flags = KTFileSystemEventFlags;

namespace
{

class KTFileSystemEventMonitorTest : public testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.path() % u'/' % relative; }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }
    // Writing to an existing path truncates it and so causes a modification, while a new path
    // causes a creation. The tests use this one helper for both.
    void write(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // The callback captures this, so the monitor must not outlive the fixture. The tests hold it
    // in a local variable, which is destroyed before m_events.
    std::unique_ptr<KTFileSystemEventMonitor> watch()
    {
        return KTFileSystemEventMonitor::create(
            QUrl::fromLocalFile(m_dir.path()), 0.02, [this](KTFileSystemEventMonitor &, const QList<KTFileSystemEvent> &batch) {
                EXPECT_FALSE(batch.isEmpty());
                ++m_batches;
                m_events.append(batch);
            });
    }

    // The flags seen so far for a URL, merged over every batch.
    Flags flagsFor(const QUrl &target) const
    {
        // A URL that was never reported gives empty flags, which the tests use to prove that no
        // event arrived for it.
        Flags flags;
        for (const KTFileSystemEvent &event : m_events) {
            if (event.url == target)
                flags.insert(event.eventFlags);
        }
        return flags;
    }

    // Runs the event loop until the URL has been seen with the flag, or the deadline passes.
    bool waitFor(const QUrl &target, Flags::Flag flag)
    {
        // m_events is not cleared between waits, so a flag seen earlier satisfies a later wait at
        // once. To wait for a fresh change, use a URL or flag that has not been reported yet, as
        // the marker files do. The five seconds only bound a failing test.
        QDeadlineTimer deadline(5000);
        while (!flagsFor(target).contains(flag) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return flagsFor(target).contains(flag);
    }

    QTemporaryDir m_dir;
    QList<KTFileSystemEvent> m_events;
    int m_batches = 0;
};

} // namespace

TEST_F(KTFileSystemEventMonitorTest, SeesCreateRenameAndRemove)
{
    write(u"before.txt"_s);
    auto monitor = watch();
    ASSERT_TRUE(monitor);

    write(u"a.txt"_s);
    ASSERT_TRUE(waitFor(url(u"a.txt"_s), Flags::itemCreated));
    EXPECT_TRUE(flagsFor(url(u"a.txt"_s)).contains(Flags::itemIsFile));

    ASSERT_TRUE(QFile::rename(path(u"a.txt"_s), path(u"b.txt"_s)));
    ASSERT_TRUE(waitFor(url(u"b.txt"_s), Flags::itemRenamed));
    // A rename is reported under both names, so the old URL carries the flag as well as the new
    // one.
    EXPECT_TRUE(flagsFor(url(u"a.txt"_s)).contains(Flags::itemRenamed));

    ASSERT_TRUE(QFile::remove(path(u"b.txt"_s)));
    ASSERT_TRUE(waitFor(url(u"b.txt"_s), Flags::itemRemoved));

    EXPECT_EQ(flagsFor(url(u"before.txt"_s)), Flags()) << "nothing from before the monitor started";
    // Identifiers must rise strictly across batch boundaries too, which is why the merged list is
    // checked rather than each batch.
    for (qsizetype i = 1; i < m_events.size(); ++i)
        EXPECT_LT(m_events[i - 1].eventID, m_events[i].eventID);
}

TEST_F(KTFileSystemEventMonitorTest, WatchesNewFoldersAndReportsPackagesAsFiles)
{
    // The file exists before the monitor starts, so the next write to it is a modification. With
    // packages treated as files, that change deep inside is reported against Tool.app itself.
    write(u"Tool.app/Contents/Info.plist"_s);
    auto monitor = watch();
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->considerPackagesAsFiles());

    write(u"Tool.app/Contents/Info.plist"_s);
    ASSERT_TRUE(waitFor(url(u"Tool.app"_s), Flags::itemModified));

    // The setting is changed on a running monitor and must apply to the next change, which is then
    // reported under the inner file's own URL.
    monitor->setConsiderPackagesAsFiles(false);
    write(u"Tool.app/Contents/Info.plist"_s);
    ASSERT_TRUE(waitFor(url(u"Tool.app/Contents/Info.plist"_s), Flags::itemModified));

    write(u"new/deeper/file.txt"_s); // made faster than a watch can be added
    ASSERT_TRUE(waitFor(url(u"new/deeper/file.txt"_s), Flags::itemCreated));
    EXPECT_TRUE(flagsFor(url(u"new"_s)).contains(Flags::itemIsDir));
    // Here the folder has already been picked up, so this checks that new/deeper is watched from
    // then on, not just scanned once.
    write(u"new/deeper/later.txt"_s);
    ASSERT_TRUE(waitFor(url(u"new/deeper/later.txt"_s), Flags::itemCreated));
}

TEST_F(KTFileSystemEventMonitorTest, AFolderRenamedWithinTheTreeIsOneRenameAndStaysWatched)
{
    for (int i = 0; i < 5; ++i)
        write(u"old/file%1.txt"_s.arg(i));
    write(u"old/sub/deep.txt"_s);
    auto monitor = watch();
    ASSERT_TRUE(monitor);

    ASSERT_TRUE(QDir().rename(path(u"old"_s), path(u"new"_s)));
    ASSERT_TRUE(waitFor(url(u"new"_s), Flags::itemRenamed));
    // Events arrive in order: once a later change is seen, everything the rename caused has been delivered.
    write(u"marker.txt"_s);
    ASSERT_TRUE(waitFor(url(u"marker.txt"_s), Flags::itemCreated));
    QList<QUrl> renameEvents;
    for (const KTFileSystemEvent &event : std::as_const(m_events)) {
        if (event.url != url(u"marker.txt"_s))
            renameEvents.append(event.url);
    }
    // The exact list means one event for each name, the old one first, and none for the five files
    // or sub, whose paths changed only because their parent moved.
    EXPECT_EQ(renameEvents, (QList<QUrl> {url(u"old"_s), url(u"new"_s)})) << "the folder's contents are not new";
    EXPECT_TRUE(flagsFor(url(u"new"_s)).contains(Flags::itemIsDir));

    // The moved folders are watched under their new paths.
    write(u"new/file0.txt"_s);
    ASSERT_TRUE(waitFor(url(u"new/file0.txt"_s), Flags::itemModified));
    write(u"new/sub/deep.txt"_s);
    ASSERT_TRUE(waitFor(url(u"new/sub/deep.txt"_s), Flags::itemModified));
    // A monitor that kept the old folder paths after the rename would report the change here under
    // a name that no longer exists.
    EXPECT_EQ(flagsFor(url(u"old/sub/deep.txt"_s)), Flags());

    // A folder moved out of the tree is no longer watched.
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().rename(path(u"new"_s), outside.path() + u"/gone"_s));
    ASSERT_TRUE(waitFor(url(u"new"_s), Flags::itemRenamed));
    // Seeing this marker shows that the move out of the tree has been processed before the moved
    // folder is written to.
    write(u"marker2.txt"_s);
    ASSERT_TRUE(waitFor(url(u"marker2.txt"_s), Flags::itemCreated));
    QFile inside(outside.path() + u"/gone/file1.txt"_s);
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    // Closing flushes the write to disk before marker3 is made, so an event for it would have to
    // come ahead of the marker's.
    inside.close();
    write(u"marker3.txt"_s);
    ASSERT_TRUE(waitFor(url(u"marker3.txt"_s), Flags::itemCreated));
    // The whole history can be searched because file1.txt was last written before the monitor
    // started. file0.txt would not do, since it was modified under the new path above.
    for (const KTFileSystemEvent &event : std::as_const(m_events))
        EXPECT_FALSE(event.url.path().endsWith(u"/file1.txt"_s)) << event.url.toString().toStdString();
}

TEST_F(KTFileSystemEventMonitorTest, RootChangesAndMissingFolders)
{
    QDir().mkpath(path(u"root"_s));
    auto monitor = KTFileSystemEventMonitor::create(
        url(u"root"_s), 0, [this](KTFileSystemEventMonitor &, const QList<KTFileSystemEvent> &batch) { m_events.append(batch); });
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(QDir().rename(path(u"root"_s), path(u"moved"_s)));
    // The watched folder itself was renamed, and the event carries the URL the monitor was created
    // with, not the new one.
    EXPECT_TRUE(waitFor(url(u"root"_s), Flags::rootChanged));

    // A folder that does not exist gives a null result, so callers must check the pointer before
    // using it.
    EXPECT_FALSE(KTFileSystemEventMonitor::create(url(u"missing"_s), 0.1, {}));
}

TEST(KTFileSystemEventFlagsTest, Description)
{
    // Names appear in a fixed order, whatever order the flags were given in: itemIsFile is listed
    // first here but printed last.
    EXPECT_EQ((Flags {Flags::itemIsFile, Flags::itemCreated}).description(), u"KTFileSystemEventFlags(itemCreated, itemIsFile)"_s);
    EXPECT_EQ(Flags().description(), u"KTFileSystemEventFlags()"_s);
    EXPECT_EQ(Flags(0x1000000 | Flags::mustScanSubDirs).description(), u"KTFileSystemEventFlags(mustScanSubDirs)"_s);
    EXPECT_EQ(Flags(0x1000000).rawValue, 0x1000000) << "unnamed bits are carried";
}
