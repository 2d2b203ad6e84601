/*
 * Lets tests run a PuzzleArchive in a temporary folder while its follow-up work is only logged,
 * apart from one row the import can insert. The fixture supplies the library location and the
 * sources, makeArchive() builds the archive through PuzzleArchive::make, and the overridden hooks
 * write to two lists and a counter that the test reads back. One mutex guards that recorded state,
 * so a hook may run on another thread than the test. The legacy migration flag lives in the user
 * defaults, outside the folder, so the fixture clears it before and after a test.
 */
#pragma once

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <mutex>

namespace PuzzleArchiveTesting
{

using namespace Qt::StringLiterals;

/** An archive that records what it hands to the work of later passes instead of doing it. */
class RecordingArchive : public PuzzleArchive
{
public:
    struct PersistedStep
    {
        // Address of the puzzle passed in, neither copied nor owned: compare it for identity, and
        // follow it only while the test keeps that puzzle alive.
        const CrosswordPuzzle *puzzle = nullptr;
        QString contentHash;
        QString sessionID;
        qint64 stepIndex = 0;
        QString stepData;
        double completionProgress = 0.0;
    };

    RecordingArchive(const QUrl &folder, const QList<std::shared_ptr<PuzzleSource>> &sources)
        : PuzzleArchive(folder, sources)
    {
    }

    QStringList calls() const
    {
        // The list is copied while the lock is held, so the caller's copy stays fixed when later
        // hooks append.
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QList<PersistedStep> persisted() const
    {
        std::lock_guard lock(m_mutex);
        return m_persisted;
    }
    int timerFirings() const
    {
        std::lock_guard lock(m_mutex);
        return m_timerFirings;
    }

protected:
    void persistSolvingChange(CrosswordPuzzle &puzzle, const QString &contentHash, const QString &sessionID, qint64 stepIndex, const QString &stepData,
        double completionProgress) override
    {
        std::lock_guard lock(m_mutex);
        m_persisted.append(PersistedStep {&puzzle, contentHash, sessionID, stepIndex, stepData, completionProgress});
    }
    void startMaintenancePass() override { record(u"maintenance"_s); }
    void startBackgroundIndexingIfNeeded() override { record(u"indexing"_s); }
    void backgroundIndexingTimerFired() override
    {
        std::lock_guard lock(m_mutex);
        // Counted apart from m_calls, so timer firings do not disturb a test that compares calls()
        // with an exact sequence.
        ++m_timerFirings;
    }
    void importLegacyLibrary(const std::shared_ptr<PuzzleDatabase> &database, const MigrationProgress &progress) override
    {
        record(u"import"_s);
        // The callback may be empty. It runs with m_mutex free, so it can use calls() without a
        // deadlock.
        if (progress)
            progress(0, 0);
        // Read without the mutex, so set m_importedPuzzle before the import starts.
        if (m_importedPuzzle)
            database->insertPuzzle(*m_importedPuzzle);
    }
    void repairFolderNameSourceIDs(const std::shared_ptr<PuzzleDatabase> &) override { record(u"folderNameRepair"_s); }
    void startBackgroundRepairs() override { record(u"backgroundRepairs"_s); }

public:
    /** A row the import stores, standing for an imported library. */
    std::optional<PuzzleRecord> m_importedPuzzle;

private:
    void record(const QString &call)
    {
        // std::mutex is not recursive: a hook that already holds m_mutex must not call record().
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }

    mutable std::mutex m_mutex;
    QStringList m_calls;
    QList<PersistedStep> m_persisted;
    int m_timerFirings = 0;
};

/** A private folder holding the library folder "Puzzles" (and so "Puzzles.db" beside it). */
class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        platform::UserDefaults::standard().removeObject(PuzzleArchive::legacyMigrationCompleteDefaultKey);
    }
    void TearDown() override { platform::UserDefaults::standard().removeObject(PuzzleArchive::legacyMigrationCompleteDefaultKey); }

    QUrl libraryURL() const { return QUrl::fromLocalFile(m_dir.filePath(u"Puzzles"_s)); }
    QString databasePath() const { return m_dir.filePath(u"Puzzles.db"_s); }

    static std::shared_ptr<PuzzleSource> source(const QString &name, const QString &identifier)
    {
        auto s = PuzzleSource::puzzleSourceWithName(name, u"https://example.com/%Y"_s, PuzzleSource::EveryDay);
        s->setUniqueIdentifier(identifier);
        return s;
    }

    std::shared_ptr<RecordingArchive> makeArchive(const QList<std::shared_ptr<PuzzleSource>> &sources = {})
    {
        return PuzzleArchive::make<RecordingArchive>(libraryURL(), sources);
    }

    QTemporaryDir m_dir;
};

} // namespace PuzzleArchiveTesting
