#pragma once

#include <Platform/Core/Dates/Date.h>

#include <QList>
#include <QString>

#include <optional>

/** One recently active puzzle of the sync diagnostics report, with its steps counted by upload state. */
struct SyncDiagnosticPuzzle
{
    QString contentHash;
    bool isKnownToCloud = false;
    qint64 pendingStepCount = 0;
    qint64 uploadedStepCount = 0;
    qint64 excludedStepCount = 0;
    /** The latest step, or for a puzzle without steps the latest session activity. */
    platform::Date lastActivityDate;

    bool operator==(const SyncDiagnosticPuzzle &) const = default;
};

/** The counts behind the sync diagnostics report: a snapshot, not a transaction. */
struct SyncDiagnosticSummary
{
    /** The CloudKit environment last adopted; absent when none was recorded. */
    std::optional<QString> recordedEnvironment;
    /** Whether a change token is stored under the caller's key. */
    bool hasServerChangeToken = false;
    qint64 puzzleCount = 0;
    /** Puzzles with a cloud record change tag. */
    qint64 puzzlesKnownToCloudCount = 0;
    /** Puzzles whose last sync date is NULL. */
    qint64 puzzlesAwaitingUploadCount = 0;
    /** Puzzles without a change tag but with a last sync date. */
    qint64 puzzlesLocalOnlyCount = 0;
    qint64 sessionCount = 0;
    qint64 pendingStepCount = 0;
    qint64 uploadedStepCount = 0;
    qint64 excludedStepCount = 0;
    /** The most recently active puzzles, newest first. */
    QList<SyncDiagnosticPuzzle> recentPuzzles;

    bool operator==(const SyncDiagnosticSummary &) const = default;
};
