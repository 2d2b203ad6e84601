#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class PuzzleDatabase;

/**
 * Imports a library of the earlier file-only kind into a fresh puzzle database, once: a Puzzle row per
 * puzzle file, its sessions and steps, and the folders' missing-day records. Files are never changed.
 *
 * Runs on the caller's thread (activation's); the progress function is called there too.
 */
class VANTRELFOUNDATION_EXPORT LegacyPuzzleMigration
{
public:
    struct MigrationResult
    {
        qint64 puzzleCount = 0;
        qint64 sessionCount = 0;
        qint64 stepCount = 0;
        qint64 missingPuzzleCount = 0;
        QStringList errors;
    };
    using Progress = std::function<void(qint64 done, qint64 total)>;

    static inline const QString migrationCompleteKey = QStringLiteral("LegacyPuzzleMigrationCompleteV3");
    static bool isMigrationComplete();

    LegacyPuzzleMigration(std::shared_ptr<PuzzleDatabase> database, QUrl localSolvingFolder, QHash<QString, QString> sourceIDsByFolderName);

    /**
     * Imports the library, records the finished import in the database and then sets
     * "LegacyPuzzleMigrationCompleteV3". Single files that fail are counted in the errors and a folder that
     * cannot be listed is logged and contributes nothing; neither stops it nor keeps it from being recorded,
     * since an import that ran again would find the database already in use. Never throws.
     */
    MigrationResult migrate(const Progress &progress = {});

private:
    std::pair<qint64, qint64> importFile(const QString &folderName, const QString &path);

    const std::shared_ptr<PuzzleDatabase> m_database;
    const QUrl m_localSolvingFolder;
    const QHash<QString, QString> m_sourceIDsByFolderName;
};
