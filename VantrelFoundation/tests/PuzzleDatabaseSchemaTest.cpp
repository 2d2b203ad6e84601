/*
 * Checks what PuzzleDatabase::open leaves on disk for new files, older and later versions,
 * interrupted upgrades, and paths or files it cannot use. A test that needs an existing version
 * builds it with buildFixture, opens it through PuzzleDatabase and reads the file again over a
 * separate RawConnection, so stored state is compared and not only what the class reports. The
 * expected schema of an upgraded file comes from freshSchema, which lets the same code create a
 * second file, while two tests pin that new schema literally. Failures are provoked by a
 * ScopedDenial that lasts until its block ends, so an open placed after the block runs
 * undisturbed.
 */
#include "PuzzleDatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace PuzzleDatabaseTesting;
using namespace Qt::StringLiterals;

namespace
{

// schemaOf walks this list, so a table not named here is invisible to its comparisons. SQLite's
// own sqlite_sequence is left out for that reason and appears only in the test of new files.
const QStringList userTables = {u"MissingPuzzle"_s, u"Puzzle"_s, u"PuzzleSelection"_s, u"Session"_s, u"Step"_s, u"SyncState"_s};

// Every column as "name type notnull default pk", so declarations are compared exactly.
QStringList tableInfo(RawConnection &connection, const QString &table)
{
    return connection.column(
        u"SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || COALESCE(dflt_value, '-') || ' ' || pk FROM pragma_table_info('"_s + table + u"')"_s);
}

// Flattens a file's schema into one list: for each table its name, its columns and its foreign
// keys as "Puzzle(puzzleContentHash)", then the index names. Order counts, so a column appended by
// an upgrade must stand where a new file has it. A table that does not exist adds just its name,
// which still makes the lists differ.
QStringList schemaOf(const QString &path)
{
    RawConnection connection(path);
    QStringList schema;
    for (const QString &table : userTables)
        schema << table << tableInfo(connection, table)
               << connection.column(u"SELECT \"table\" || '(' || \"from\" || ')' FROM pragma_foreign_key_list('"_s + table + u"')"_s);
    // Names only: an index with the right name but other columns would compare equal here. The
    // prefix keeps out the sqlite_autoindex entries that SQLite makes for primary keys.
    schema << connection.column(u"SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"_s);
    return schema;
}

// Reads the number from the file over its own connection, independent of what an open
// PuzzleDatabase believes.
int userVersion(const QString &path)
{
    RawConnection connection(path);
    return connection.value(u"PRAGMA user_version"_s).toInt();
}

// Gives each test its own temporary folder, with Puzzles.db as the default file and room for
// others beside it.
class PuzzleDatabaseSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before a test body can open a database, so the denials set up later find the hook
        // in place.
        SQLiteFaults::install();
        ASSERT_TRUE(m_dir.isValid());
    }
    QString path(const QString &name = u"Puzzles.db"_s) const { return m_dir.filePath(name); }
    QUrl url(const QString &name = u"Puzzles.db"_s) const { return QUrl::fromLocalFile(path(name)); }
    // Uses a second file name, so the database under test is not touched. The result of open is
    // dropped at once, and the schema is then read back from disk.
    QStringList freshSchema()
    {
        (void)PuzzleDatabase::open(url(u"Fresh.db"_s));
        return schemaOf(path(u"Fresh.db"_s));
    }
    // Deletes the folder and the files in it when the fixture is destroyed after the test.
    QTemporaryDir m_dir;
};

TEST_F(PuzzleDatabaseSchema, NewFileGetsEveryTableAndIndexAtVersion6)
{
    const auto database = PuzzleDatabase::open(url());
    EXPECT_EQ(database->databaseURL(), url());
    RawConnection connection(path());
    // sqlite_sequence is created by SQLite itself once a table uses AUTOINCREMENT. It sorts last
    // because the default collation puts upper-case letters before lower-case ones.
    EXPECT_EQ(connection.column(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s),
        (QStringList {u"MissingPuzzle"_s, u"Puzzle"_s, u"PuzzleSelection"_s, u"Session"_s, u"Step"_s, u"SyncState"_s, u"sqlite_sequence"_s}));
    EXPECT_EQ(connection.column(u"SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"_s),
        (QStringList {u"idx_puzzle_completed"_s, u"idx_puzzle_completion"_s, u"idx_puzzle_publish_date"_s, u"idx_puzzle_source"_s,
            u"idx_puzzle_source_publish"_s, u"idx_session_puzzle"_s, u"idx_step_pending_session"_s, u"idx_step_pending_time"_s, u"idx_step_session"_s,
            u"idx_step_session_index"_s}));
    // The indexes of steps to upload hold only pending rows.
    EXPECT_EQ(connection.column(u"SELECT name || ' ' || partial FROM pragma_index_list('Step') WHERE name LIKE 'idx_step_pending_%' ORDER BY name"_s),
        (QStringList {u"idx_step_pending_session 1"_s, u"idx_step_pending_time 1"_s}));
    EXPECT_EQ(connection.value(u"PRAGMA user_version"_s), u"6"_s);
    // WAL mode is stored in the file, which is why a second connection sees it too.
    EXPECT_EQ(connection.value(u"PRAGMA journal_mode"_s), u"wal"_s);
}

// The declarations are a stored format: pinned column by column.
TEST_F(PuzzleDatabaseSchema, DeclarationsAreExact)
{
    (void)PuzzleDatabase::open(url());
    RawConnection connection(path());
    // Read "title TEXT 1 '' 0" as: NOT NULL, default an empty string, not part of the key.
    // Defaults appear as SQL text, hence the quotes, and "-" means that none is declared.
    EXPECT_EQ(tableInfo(connection, u"Puzzle"_s),
        (QStringList {u"contentHash TEXT 1 - 1"_s, u"sourceID TEXT 0 - 0"_s, u"title TEXT 1 '' 0"_s, u"author TEXT 1 '' 0"_s, u"copyright TEXT 1 '' 0"_s,
            u"publishDate INTEGER 0 - 0"_s, u"dateAdded REAL 1 - 0"_s, u"localFileName TEXT 1 '' 0"_s, u"percentComplete REAL 1 0.0 0"_s,
            u"isCompleted INTEGER 1 0 0"_s, u"lastModifiedDate REAL 1 - 0"_s, u"lastSyncDate REAL 0 - 0"_s, u"cloudRecordChangeTag TEXT 0 - 0"_s}));
    EXPECT_EQ(tableInfo(connection, u"Session"_s),
        (QStringList {u"sessionID TEXT 1 - 1"_s, u"puzzleContentHash TEXT 1 - 0"_s, u"startDate REAL 1 - 0"_s, u"lastModifiedDate REAL 1 - 0"_s,
            u"elapsedTime REAL 1 0.0 0"_s}));
    EXPECT_EQ(tableInfo(connection, u"Step"_s),
        (QStringList {u"stepID INTEGER 0 - 1"_s, u"sessionID TEXT 1 - 0"_s, u"stepIndex INTEGER 1 - 0"_s, u"stepData TEXT 1 - 0"_s, u"timestamp REAL 1 - 0"_s,
            u"uploadState INTEGER 1 0 0"_s}));
    // The trailing 1 and 2 are the two parts of one composite key: a source and a day together
    // identify a row.
    EXPECT_EQ(tableInfo(connection, u"MissingPuzzle"_s),
        (QStringList {u"sourceID TEXT 1 - 1"_s, u"dayOfCommonEra INTEGER 1 - 2"_s, u"statusCode INTEGER 1 0 0"_s, u"recordedDate REAL 1 - 0"_s}));
    EXPECT_EQ(tableInfo(connection, u"SyncState"_s), (QStringList {u"key TEXT 1 - 1"_s, u"value BLOB 0 - 0"_s}));
    EXPECT_EQ(tableInfo(connection, u"PuzzleSelection"_s),
        (QStringList {u"puzzleContentHash TEXT 1 - 1"_s, u"selectedColumn INTEGER 1 - 0"_s, u"selectedRow INTEGER 1 - 0"_s, u"direction TEXT 1 - 0"_s,
            u"lastModifiedDate REAL 1 - 0"_s}));
    // Pins the referenced column as well, which schemaOf does not list.
    EXPECT_EQ(connection.column(u"SELECT \"table\" || '.' || \"to\" FROM pragma_foreign_key_list('Step')"_s), QStringList {u"Session.sessionID"_s});
    EXPECT_EQ(connection.column(u"SELECT \"table\" || '.' || \"to\" FROM pragma_foreign_key_list('Session')"_s), QStringList {u"Puzzle.contentHash"_s});
}

struct UpgradeCase
{
    const char *name;
    const char *fixture;
    // 0 is pending, 1 uploaded and 2 excluded from upload.
    QStringList uploadStates; // of steps late-start 0, late-start 1, early-start 0
    // False for fixtures older than version 4, since the PuzzleSelection table only arrives with
    // the step from 3 to 4.
    bool hasSelection;
    // False for version 1, which has no SyncState table to keep a token in.
    bool hasToken;
};

class PuzzleDatabaseUpgrade : public PuzzleDatabaseSchema, public ::testing::WithParamInterface<UpgradeCase>
{
};

// Compares each upgraded file with a new one and then reads the old rows through the class, so a
// step that rebuilt the schema but lost or altered data would fail here.
TEST_P(PuzzleDatabaseUpgrade, ReachesVersion6KeepingTheData)
{
    const UpgradeCase &upgrade = GetParam();
    buildFixture(QString::fromUtf8(upgrade.fixture), path());
    const auto database = PuzzleDatabase::open(url());
    EXPECT_EQ(userVersion(path()), 6);
    EXPECT_EQ(schemaOf(path()), freshSchema());

    RawConnection connection(path());
    // Descending session order puts late-start before early-start, matching the order given in
    // UpgradeCase; the session without steps adds no row.
    EXPECT_EQ(connection.column(u"SELECT uploadState FROM Step ORDER BY sessionID DESC, stepIndex"_s), upgrade.uploadStates);
    // Start dates moved back to the first step where that step came earlier; the others keep theirs.
    EXPECT_EQ(database->getSession(u"session-late-start"_s)->startDate.secondsSinceReferenceDate, 600000100.0);
    EXPECT_EQ(database->getSession(u"session-early-start"_s)->startDate.secondsSinceReferenceDate, 600001000.0);
    EXPECT_EQ(database->getSession(u"session-without-steps"_s)->startDate.secondsSinceReferenceDate, 600002000.0);

    const std::optional<PuzzleRecord> a = database->getPuzzle(hash('a'));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->sourceID, u"SOURCE-1"_s);
    EXPECT_EQ(a->title, u"Monday Grid"_s);
    EXPECT_EQ(a->copyright, u"© 2020"_s);
    EXPECT_EQ(a->publishDate, 737430);
    EXPECT_EQ(a->localFileName, u"Morning Grid (1-6-20).vantrel"_s);
    const std::optional<PuzzleRecord> b = database->getPuzzle(hash('b'));
    ASSERT_TRUE(b);
    // NULL columns must come back as empty optionals and not as an empty string or day 0.
    EXPECT_FALSE(b->sourceID);
    EXPECT_FALSE(b->publishDate);
    EXPECT_TRUE(b->isCompleted);
    EXPECT_EQ(database->getSteps(u"session-late-start"_s).size(), 2);
    EXPECT_TRUE(database->isMissingPuzzle(u"SOURCE-1"_s, 737431));
    EXPECT_EQ(database->selection(hash('a')).has_value(), upgrade.hasSelection);
    EXPECT_EQ(database->loadServerChangeToken(u"puzzleZoneChangeToken"_s).has_value(), upgrade.hasToken);
}

// Version1 runs through each step in turn, the later fixtures only through those still ahead of
// them. The name is used as the test's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, PuzzleDatabaseUpgrade,
    ::testing::Values(UpgradeCase {"Version1", "version1.sql", {u"0"_s, u"0"_s, u"0"_s}, false, false},
        // Synced steps of a puzzle the cloud knows stay uploaded; those of a puzzle it never had are excluded.
        UpgradeCase {"Version3", "version3.sql", {u"1"_s, u"0"_s, u"2"_s}, false, true},
        UpgradeCase {"Version4", "version4.sql", {u"1"_s, u"0"_s, u"2"_s}, true, true},
        UpgradeCase {"Version5", "version5.sql", {u"1"_s, u"0"_s, u"2"_s}, true, true}),
    [](const ::testing::TestParamInfo<UpgradeCase> &info) { return std::string(info.param.name); });

// A file from a newer version is opened and read but not rewritten: neither the version number nor
// the schema moves.
TEST_F(PuzzleDatabaseSchema, LaterVersionKeepsItsVersionAndSchema)
{
    buildFixture(u"version7.sql"_s, path());
    const QStringList before = schemaOf(path());
    const auto database = PuzzleDatabase::open(url());
    EXPECT_EQ(userVersion(path()), 7);
    EXPECT_EQ(schemaOf(path()), before);
    ASSERT_TRUE(database->getPuzzle(hash('a')));
    // The start date stays at 600000300, while the upgrade tests expect 600000100 for this
    // session, so the correction of start dates did not run on this file.
    EXPECT_EQ(database->getSession(u"session-late-start"_s)->startDate.secondsSinceReferenceDate, 600000300.0);
    RawConnection connection(path());
    // PuzzleTag is not in userTables, so the schema comparison cannot notice its loss; reading its
    // row does.
    EXPECT_EQ(connection.value(u"SELECT tag FROM PuzzleTag"_s), u"favourite"_s);
}

// A file this version wrote before the indexes of pending steps existed gets them at its next open, without
// another version; one that cannot take them is still opened and read the same way.
TEST_F(PuzzleDatabaseSchema, AVersion6FileGetsTheIndexesOfPendingStepsWhenItCan)
{
    {
        // The block ends the database's life before the indexes are dropped over another
        // connection.
        const auto database = PuzzleDatabase::open(url());
        database->insertPuzzle(puzzle('a'));
        database->insertSession(session(u"s1"_s, 'a'));
        // The times run against the indexes: step 0 has time 2, step 1 has time 1. A result
        // ordered by time therefore differs from one ordered by stepIndex.
        database->insertSteps({step(u"s1"_s, 0, 2), step(u"s1"_s, 1, 1)});
    }
    const QStringList fresh = freshSchema();
    // IF EXISTS matters at the second call, because the open under denial may have left one, both
    // or neither of the indexes.
    const auto dropIndexes = [&] {
        RawConnection connection(path());
        connection.exec(u"DROP INDEX IF EXISTS idx_step_pending_time; DROP INDEX IF EXISTS idx_step_pending_session;"_s);
    };
    dropIndexes();
    {
        // Refuses one index by name. The open must swallow that failure, unlike a failure in an
        // upgrade step, which is thrown.
        SQLiteFaults::ScopedDenial denial(
            [](int action, const std::string &first, const std::string &) { return action == SQLITE_CREATE_INDEX && first == "idx_step_pending_session"; });
        const auto database = PuzzleDatabase::open(url());
        EXPECT_NE(schemaOf(path()), fresh);
        const QList<StepRecord> steps = database->unsyncedSteps(10);
        ASSERT_EQ(steps.size(), 2);
        // Step 1 comes first because its time is earlier, so the order holds without the index as
        // well.
        EXPECT_EQ(steps[0].stepIndex, 1);
    }
    dropIndexes();
    (void)PuzzleDatabase::open(url());
    EXPECT_EQ(userVersion(path()), 6);
    EXPECT_EQ(schemaOf(path()), fresh);
}

// A failure half-way through an upgrade step leaves the file at the last finished version, and the next
// open resumes there instead of meeting "duplicate column" for ever.
struct FailedStep
{
    const char *name;
    const char *fixture;
    // An action code of SQLite's authorizer. The meaning of the next two fields follows from it:
    // database and table for ALTER TABLE, the table for CREATE TABLE, table and column for UPDATE.
    int denyAction;
    const char *denyFirst;
    const char *denySecond; // empty: any
    // Counts matching calls from 1, so 2 lets the first match pass and refuses the second.
    int denyOccurrence;
    int versionLeft;
    QStringList uploadStatesAfterRecovery;
};

class PuzzleDatabaseFailedUpgrade : public PuzzleDatabaseSchema, public ::testing::WithParamInterface<FailedStep>
{
};

// Breaks one step, checks the version left behind, then opens again without the denial and expects
// the same end state as an undisturbed upgrade.
TEST_P(PuzzleDatabaseFailedUpgrade, NextOpenResumes)
{
    const FailedStep &failure = GetParam();
    buildFixture(QString::fromUtf8(failure.fixture), path());
    {
        // The counter is shared, so copies of the lambda go on counting together, and the lambda
        // can raise it without being mutable.
        auto seen = std::make_shared<int>(0);
        SQLiteFaults::ScopedDenial denial([&failure, seen](int action, const std::string &first, const std::string &second) {
            if (action != failure.denyAction || first != failure.denyFirst || (*failure.denySecond && second != failure.denySecond))
                return false;
            // Equality, not "at least": only that one call is refused and later matches pass.
            return ++*seen == failure.denyOccurrence;
        });
        try {
            (void)PuzzleDatabase::open(url());
            ADD_FAILURE() << "the upgrade did not fail";
        } catch (const PuzzleDatabaseError &error) {
            EXPECT_EQ(error.errorCase(), PuzzleDatabaseError::Case::sqlError);
            // SQLITE_AUTH is what SQLite reports for a refused action, which ties the error to
            // this denial and not to some other failure.
            EXPECT_EQ(error.code(), SQLITE_AUTH);
        }
    }
    EXPECT_EQ(userVersion(path()), failure.versionLeft);

    const auto database = PuzzleDatabase::open(url());
    EXPECT_EQ(userVersion(path()), 6);
    // Equal lists show that nothing of the half-done step is left over or added twice.
    EXPECT_EQ(schemaOf(path()), freshSchema());
    RawConnection connection(path());
    EXPECT_EQ(connection.column(u"SELECT uploadState FROM Step ORDER BY sessionID DESC, stepIndex"_s), failure.uploadStatesAfterRecovery);
    EXPECT_EQ(database->getSession(u"session-late-start"_s)->startDate.secondsSinceReferenceDate, 600000100.0);
}

// StepB starts from a version 1 file as well: step A completes first, so the file is left at 2.
// The others start at the version whose step they break.
INSTANTIATE_TEST_SUITE_P(Steps, PuzzleDatabaseFailedUpgrade,
    ::testing::Values(
        // A: the second of its two new Puzzle columns.
        FailedStep {"StepA", "version1.sql", SQLITE_ALTER_TABLE, "main", "Puzzle", 2, 1, {u"0"_s, u"0"_s, u"0"_s}},
        // B: SyncState, after the new Step column.
        FailedStep {"StepB", "version1.sql", SQLITE_CREATE_TABLE, "SyncState", "", 1, 2, {u"0"_s, u"0"_s, u"0"_s}},
        FailedStep {"StepC", "version3.sql", SQLITE_CREATE_TABLE, "PuzzleSelection", "", 1, 3, {u"1"_s, u"0"_s, u"2"_s}},
        // D: the re-coding, after the column was renamed.
        FailedStep {"StepD", "version4.sql", SQLITE_UPDATE, "Step", "uploadState", 1, 4, {u"1"_s, u"0"_s, u"2"_s}},
        FailedStep {"StepE", "version5.sql", SQLITE_UPDATE, "Session", "startDate", 1, 5, {u"1"_s, u"0"_s, u"2"_s}}),
    [](const ::testing::TestParamInfo<FailedStep> &info) { return std::string(info.param.name); });

// If an unreadable version were taken for 0, a filled file would be treated as new. The open must
// throw instead and leave version 1 in place, so that a later open can upgrade normally.
TEST_F(PuzzleDatabaseSchema, UnreadableVersionIsAnErrorNotANewFile)
{
    buildFixture(u"version1.sql"_s, path());
    {
        SQLiteFaults::ScopedDenial denial(
            [](int action, const std::string &first, const std::string &) { return action == SQLITE_PRAGMA && first == "user_version"; });
        EXPECT_THROW((void)PuzzleDatabase::open(url()), PuzzleDatabaseError);
    }
    EXPECT_EQ(userVersion(path()), 1);
    (void)PuzzleDatabase::open(url());
    EXPECT_EQ(schemaOf(path()), freshSchema());
}

// A plain file stands where a folder is needed, so the path fails whatever rights the user running
// the tests has.
TEST_F(PuzzleDatabaseSchema, PathThatCannotBeOpenedIsFailedToOpen)
{
    QFile plainFile(path(u"not-a-folder"_s));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    const QString unreachable = path(u"not-a-folder/Puzzles.db"_s);
    try {
        (void)PuzzleDatabase::open(QUrl::fromLocalFile(unreachable));
        ADD_FAILURE() << "opened a database below a plain file";
    } catch (const PuzzleDatabaseError &error) {
        EXPECT_EQ(error.errorCase(), PuzzleDatabaseError::Case::failedToOpen);
        // The message carries the local path, not the URL that was passed in.
        EXPECT_EQ(error.description(), u"Failed to open database at "_s + unreachable);
    }
}

// SQLite reads the header only at first use, so opening succeeds and the failure surfaces as an
// SQL error and not as failedToOpen. The file needs content, since SQLite accepts an empty one as
// a new database.
TEST_F(PuzzleDatabaseSchema, FileThatIsNoDatabaseIsAnSQLError)
{
    QFile junk(path());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    try {
        (void)PuzzleDatabase::open(url());
        ADD_FAILURE() << "opened a file that is no database";
    } catch (const PuzzleDatabaseError &error) {
        EXPECT_EQ(error.errorCase(), PuzzleDatabaseError::Case::sqlError);
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
}

struct DescriptionCase
{
    const char *name;
    PuzzleDatabaseError error;
    QString description;
};

// Needs no file, so it does not derive from the schema fixture.
class PuzzleDatabaseErrorDescription : public ::testing::TestWithParam<DescriptionCase>
{
};

// The same text must come out of description(), what() and the converted platform error.
TEST_P(PuzzleDatabaseErrorDescription, ReadsAsSpecified)
{
    const DescriptionCase &c = GetParam();
    EXPECT_EQ(c.error.description(), c.description);
    EXPECT_EQ(QString::fromUtf8(c.error.what()), c.description);
    const platform::Error boundary = c.error.toPlatformError();
    EXPECT_EQ(boundary.domain(), PuzzleDatabaseError::Domain);
    // The code passed on is the number of the error case, not SQLite's: for the SQLError case the
    // 5 survives only in the text.
    EXPECT_EQ(boundary.code(), long(c.error.errorCase()));
    EXPECT_EQ(boundary.localizedDescription(), c.description);
}

INSTANTIATE_TEST_SUITE_P(Cases, PuzzleDatabaseErrorDescription,
    ::testing::Values(DescriptionCase {"FailedToOpen", PuzzleDatabaseError::failedToOpen(u"/x/Puzzles.db"_s), u"Failed to open database at /x/Puzzles.db"_s},
        DescriptionCase {"SQLError", PuzzleDatabaseError::sqlError(u"database is locked"_s, 5), u"SQLite error 5: database is locked"_s},
        DescriptionCase {"MigrationError", PuzzleDatabaseError::migrationError(u"bad row"_s), u"Migration error: bad row"_s},
        DescriptionCase {"NotFound", PuzzleDatabaseError::notFound(), u"Record not found"_s}),
    [](const ::testing::TestParamInfo<DescriptionCase> &info) { return std::string(info.param.name); });

} // namespace
