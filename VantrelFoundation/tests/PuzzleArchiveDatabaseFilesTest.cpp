// What activation does with a database file it cannot use as it is: a damaged one is moved aside and the
// library's files build a new one, a busy one is left alone, and no database file is ever deleted.

#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>
#include <unistd.h>

using namespace PuzzleLibraryTesting;
using namespace Qt::StringLiterals;

namespace
{

enum class Damage { truncated, garbageInTheMiddle, garbageAtTheStart, zeroLength, readOnly };

struct DamageCase
{
    const char *name;
    Damage damage;
    // The damaged file is kept beside the new one under a dated name.
    bool setAside;
};

class DatabaseFiles : public LibraryTest
{
protected:
    // A library holding one Across Lite puzzle, and the database of an earlier launch that knows it, with
    // enough rows to span many pages.
    void makeLibrary()
    {
        m_imported = source(u"Imported Puzzles"_s, PuzzleSource::unsortedPuzzleSourceUniqueID);
        QDir().mkpath(folderPath(u"Imported Puzzles"_s));
        m_puzzleURL = QUrl::fromLocalFile(folderPath(u"Imported Puzzles/Steps.puz"_s));
        QFile file(m_puzzleURL.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AcrossLiteEncoder::acrossLiteDataRepresentation(*smallPuzzle(u"Steps"_s, 2026, 1, 5)));
        file.close();
        openLibrary({m_imported}, true);
        // Opened once as a document would: the puzzle has its row.
        m_archive->reconcileSteps(*CrosswordPuzzle::fromLocalURL(m_puzzleURL), m_puzzleURL);
        const auto database = m_archive->puzzleDatabase();
        for (int i = 0; i < 300; ++i) {
            PuzzleRecord row = PuzzleDatabaseTesting::puzzle('a');
            row.contentHash = QString::number(i).rightJustified(64, u'0');
            row.title = QString(200, QChar(u'A' + i % 26));
            database->insertPuzzle(row);
        }
        settle();
        m_archive.reset();
        settle();
    }

    QStringList databaseFolderEntries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QStringList setAsideFiles() const
    {
        static const QRegularExpression name(u"^Puzzles \\(damaged \\d{4}-\\d{2}-\\d{2}\\)\\.db$"_s);
        QStringList found;
        for (const QString &entry : databaseFolderEntries())
            if (name.match(entry).hasMatch())
                found.append(entry);
        return found;
    }

    static void damage(const QString &path, Damage kind)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        switch (kind) {
        case Damage::truncated:
            ASSERT_GT(size, 16 * 4096);
            file.resize(size / 2);
            break;
        case Damage::garbageInTheMiddle:
            ASSERT_GT(size, 16 * 4096);
            file.seek(size / 2);
            file.write(QByteArray(3 * 4096, '\xA5'));
            break;
        case Damage::garbageAtTheStart:
            file.write(QByteArray(512, '\x5A'));
            break;
        case Damage::zeroLength:
            file.resize(0);
            break;
        case Damage::readOnly:
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            break;
        }
    }

    /** Steps of the puzzle's file and of the database together, as the next opening of the file sees them. */
    qint64 reconciledSteps()
    {
        const auto reread = CrosswordPuzzle::fromLocalURL(m_puzzleURL);
        m_archive->reconcileSteps(*reread, m_puzzleURL);
        qint64 steps = 0;
        for (const auto &session : reread->solvingHistory().sessions())
            steps += session.timedSolvingSteps().size();
        return steps;
    }

    std::shared_ptr<PuzzleSource> m_imported;
    QUrl m_puzzleURL;
};

class DamagedDatabase : public DatabaseFiles, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(DamagedDatabase, AKilledLaunchKeepsEveryStepButTheLastAndNoFileIsLost)
{
    makeLibrary();
    damage(databasePath(), GetParam().damage);
    const QByteArray damaged = readBytes(databasePath());
    const qint64 target = 12;

    // A launch that types into the Across Lite file (whose steps only the database keeps) and is killed.
    QProcess writer;
    const QStringList arguments = {QString::fromUtf8(VANTREL_ARCHIVE_STEP_WRITER), libraryURL().toLocalFile(), m_puzzleURL.toLocalFile()};
    if (::geteuid() == 0) {
        // The superuser writes any file: without that power (taken from the bounding set, which the program
        // keeps) a read-only file is read-only to it too.
        writer.start(u"setpriv"_s, QStringList {u"--bounding-set"_s, u"-dac_override,-dac_read_search"_s} + arguments);
    } else {
        writer.start(arguments.first(), arguments.mid(1));
    }
    ASSERT_TRUE(writer.waitForStarted(10000));
    const qint64 applied = killStepWriterAfter(writer, target);
    const QString errors = QString::fromUtf8(writer.readAllStandardError());
    ASSERT_GE(applied, target) << errors.toStdString();

    // Nothing the user had is gone: the puzzle file, and the damaged database under its dated name.
    EXPECT_TRUE(QFileInfo(m_puzzleURL.toLocalFile()).isFile());
    const QStringList aside = setAsideFiles();
    if (GetParam().setAside) {
        ASSERT_EQ(aside.size(), 1) << databaseFolderEntries().join(u", "_s).toStdString() << errors.toStdString();
        EXPECT_EQ(readBytes(m_dir.filePath(aside[0])), damaged);
        EXPECT_TRUE(errors.contains(u"Database problem 1: "_s + m_dir.filePath(aside[0]))) << errors.toStdString();
    } else {
        EXPECT_TRUE(aside.isEmpty());
        EXPECT_FALSE(errors.contains(u"Database problem"_s)) << errors.toStdString();
    }

    // The next launch finds a sound database holding every step but at most the last, and says nothing.
    m_archive = PuzzleArchive::make(libraryURL(), {m_imported});
    m_archive->activateDatabase();
    settle();
    ASSERT_TRUE(m_archive->puzzleDatabase());
    EXPECT_FALSE(m_archive->takeDatabaseProblem());
    EXPECT_GE(reconciledSteps(), target - 1);
    EXPECT_EQ(setAsideFiles(), aside);
}

INSTANTIATE_TEST_SUITE_P(Database, DamagedDatabase,
    ::testing::Values(DamageCase {"Truncated", Damage::truncated, true}, DamageCase {"GarbageInTheMiddle", Damage::garbageInTheMiddle, true},
        DamageCase {"GarbageAtTheStart", Damage::garbageAtTheStart, true}, DamageCase {"ZeroLength", Damage::zeroLength, false},
        DamageCase {"ReadOnly", Damage::readOnly, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The damaged file is told once, with where it went; a second damage on the same day gets a name of its own.
TEST_F(DatabaseFiles, ADamagedDatabaseIsToldOnceAndKeptUnderAFreeName)
{
    makeLibrary();
    QStringList kept;
    for (int launch = 0; launch < 2; ++launch) {
        damage(databasePath(), Damage::garbageAtTheStart);
        m_archive = PuzzleArchive::make(libraryURL(), {m_imported});
        m_archive->activateDatabase();
        settle();
        const std::optional<platform::Error> problem = m_archive->takeDatabaseProblem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->code(), PuzzleArchive::DatabaseSetAside);
        const QString path = problem->userInfo().value(platform::Error::FilePathKey).toString();
        EXPECT_TRUE(problem->localizedRecoverySuggestion().contains(path));
        kept.append(QFileInfo(path).fileName());
        EXPECT_FALSE(m_archive->takeDatabaseProblem());
        // Rebuilt from the library: the puzzle file has its row again.
        ASSERT_TRUE(m_archive->puzzleDatabase());
        EXPECT_EQ(m_archive->puzzleDatabase()->allPuzzles().size(), 1);
        m_archive.reset();
        settle();
    }
    ASSERT_EQ(kept.size(), 2);
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_TRUE(kept[1].endsWith(u" 2.db"_s)) << kept[1].toStdString();
}

// Whether a launch reads the whole file before using the database, or leaves that to the background. Each row is a
// launch after the library of makeLibrary(): how the launch before it ended, whether the file was damaged since, and
// what this launch then finds at activation and after its background check.
enum class PreviousEnd { unclean, cleanQuitAfterTheCheck, cleanQuitBeforeTheCheck };

struct LaunchCheckCase
{
    const char *name;
    PreviousEnd previousEnd;
    bool damagedSince;
    // The launch opens the file without reading it whole.
    bool checkLeftForTheBackground;
    // Where the damage is found and told: at activation, or by the background check.
    bool toldAtActivation;
    bool toldByTheBackgroundCheck;
};

class LaunchCheck : public DatabaseFiles, public ::testing::WithParamInterface<LaunchCheckCase>
{
protected:
    enum class End { killed, cleanQuit };
    /** One launch of the program that ends before any background check. */
    void launch(End end)
    {
        m_archive = PuzzleArchive::make(libraryURL(), {m_imported});
        m_archive->activateDatabase();
        settle();
        if (end == End::cleanQuit) {
            m_archive->stopBackgroundWork();
            settle();
            m_archive->recordCleanQuit();
        }
        m_archive.reset();
        settle();
    }

    void expectSetAside(const std::optional<platform::Error> &problem)
    {
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->code(), PuzzleArchive::DatabaseSetAside);
        EXPECT_EQ(setAsideFiles(), QStringList {QFileInfo(problem->userInfo().value(platform::Error::FilePathKey).toString()).fileName()});
        EXPECT_FALSE(m_archive->takeDatabaseProblem());
        // Rebuilt from the library: the puzzle file has its row again.
        ASSERT_TRUE(m_archive->puzzleDatabase());
        EXPECT_EQ(m_archive->puzzleDatabase()->allPuzzles().size(), 1);
    }
};

TEST_P(LaunchCheck, TheWholeFileIsReadFirstOnlyAfterAnEndWithoutACleanQuitAndDamageIsAlwaysFound)
{
    const LaunchCheckCase &row = GetParam();
    makeLibrary();
    switch (row.previousEnd) {
    case PreviousEnd::unclean:
        launch(End::killed);
        break;
    case PreviousEnd::cleanQuitAfterTheCheck:
        launch(End::cleanQuit);
        break;
    case PreviousEnd::cleanQuitBeforeTheCheck:
        launch(End::cleanQuit); // checks at its activation
        launch(End::cleanQuit); // leaves the check to the background and quits before it
        break;
    }
    EXPECT_EQ(QFileInfo::exists(m_dir.filePath(u"Puzzles.db-clean-quit"_s)), row.previousEnd != PreviousEnd::unclean && row.checkLeftForTheBackground);
    if (row.damagedSince)
        damage(databasePath(), Damage::garbageInTheMiddle);

    m_archive = PuzzleArchive::make(libraryURL(), {m_imported});
    m_archive->activateDatabase();
    settle();
    // The marker is taken at once: a crash of this launch leaves none.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"Puzzles.db-clean-quit"_s)));
    EXPECT_EQ(m_archive->isDatabaseCheckPending(), row.checkLeftForTheBackground);
    if (row.toldAtActivation)
        expectSetAside(m_archive->takeDatabaseProblem());
    else
        EXPECT_FALSE(m_archive->takeDatabaseProblem());
    ASSERT_TRUE(m_archive->puzzleDatabase());

    // Someone still holds the database in use (a step on its way) while the check replaces it.
    std::shared_ptr<PuzzleDatabase> holder = m_archive->puzzleDatabase();
    int finished = 0;
    m_archive->checkDatabaseInBackground([&] { ++finished; });
    settle();
    EXPECT_EQ(finished, row.checkLeftForTheBackground ? 1 : 0);
    EXPECT_FALSE(m_archive->isDatabaseCheckPending());
    if (row.toldByTheBackgroundCheck) {
        expectSetAside(m_archive->takeDatabaseProblem());
        EXPECT_NE(m_archive->puzzleDatabase(), holder);
    } else {
        EXPECT_FALSE(m_archive->takeDatabaseProblem());
        EXPECT_EQ(m_archive->puzzleDatabase(), holder);
    }
    // Its closing leaves the new file's log alone: another connection sees every row the rebuild wrote.
    holder.reset();
    settle();
    EXPECT_EQ(PuzzleDatabase::openReadOnly(QUrl::fromLocalFile(databasePath()))->allPuzzles().size(), row.damagedSince ? 1 : 301);

    // A clean quit after the check lets the next launch leave it to the background again.
    m_archive->stopBackgroundWork();
    settle();
    m_archive->recordCleanQuit();
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(u"Puzzles.db-clean-quit"_s)));
}

INSTANTIATE_TEST_SUITE_P(Database, LaunchCheck,
    ::testing::Values(LaunchCheckCase {"UncleanEnd", PreviousEnd::unclean, false, false, false, false},
        LaunchCheckCase {"UncleanEndDamaged", PreviousEnd::unclean, true, false, true, false},
        LaunchCheckCase {"CleanQuit", PreviousEnd::cleanQuitAfterTheCheck, false, true, false, false},
        LaunchCheckCase {"CleanQuitDamagedFoundInTheBackground", PreviousEnd::cleanQuitAfterTheCheck, true, true, false, true},
        LaunchCheckCase {"CleanQuitBeforeTheCheckDamaged", PreviousEnd::cleanQuitBeforeTheCheck, true, false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Another program holding the database past the busy time-out: it is left exactly as it is, the archive goes
// on without it and the user hears of it; the next launch uses it with everything it held.
TEST_F(DatabaseFiles, ABusyDatabaseIsLeftAloneAndToldOf)
{
    makeLibrary();
    // The settings were lost as well, so the import of the library would run.
    platform::UserDefaults::standard().removeObject(PuzzleArchive::legacyMigrationCompleteDefaultKey);
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE Puzzle SET title = title; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList entries = databaseFolderEntries();
    const QByteArray bytes = readBytes(databasePath());

    m_archive = PuzzleArchive::make(libraryURL(), {m_imported});
    m_archive->setDatabaseBusyTimeout(0.2);
    m_archive->activateDatabase();
    settle();
    EXPECT_FALSE(m_archive->puzzleDatabase());
    const std::optional<platform::Error> problem = m_archive->takeDatabaseProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->code(), PuzzleArchive::DatabaseInUse);
    EXPECT_EQ(databaseFolderEntries(), entries);
    EXPECT_EQ(readBytes(databasePath()), bytes);
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(PuzzleArchive::legacyMigrationCompleteDefaultKey));
    m_archive.reset();
    settle();

    sqlite3_close(holder);
    m_archive = PuzzleArchive::make(libraryURL(), {m_imported});
    m_archive->activateDatabase();
    settle();
    ASSERT_TRUE(m_archive->puzzleDatabase());
    EXPECT_FALSE(m_archive->takeDatabaseProblem());
    EXPECT_EQ(m_archive->puzzleDatabase()->allPuzzles().size(), 301);
}

} // namespace
