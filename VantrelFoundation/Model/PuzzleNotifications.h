#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

/**
 * Names of the notifications the puzzle model posts on the default platform::NotificationCenter,
 * synchronously on the calling thread. Unless noted, the sender is the puzzle (its address) and there is
 * no user information. Each text is made once, on first use.
 */
namespace PuzzleNotification
{
/** "CompleteAndCorrectPuzzleNotification": an entry or a reveal made the puzzle complete and correct. */
VANTRELFOUNDATION_EXPORT const QString &completeAndCorrectPuzzle();
/** "PuzzleContentChangedNotification": user answers were stored. */
VANTRELFOUNDATION_EXPORT const QString &puzzleContentChanged();
/** "PuzzleStatusChangedNotification": attributes or marks changed. */
VANTRELFOUNDATION_EXPORT const QString &puzzleStatusChanged();
/** "PuzzleContentClearedNotification": every entry and mark was removed. */
VANTRELFOUNDATION_EXPORT const QString &puzzleContentCleared();
/** "PuzzlesChangesWrittenToDiskNotification": a puzzle was written back to its file (sender: the file URL). */
VANTRELFOUNDATION_EXPORT const QString &puzzleFileDidChange();
/** "SolvingStepDidApplyNotification": a step was applied; posted whatever notificationsEnabled says. */
VANTRELFOUNDATION_EXPORT const QString &solvingStepDidApply();
/** "RemoteStepsReceivedNotification": cloud sync fetched steps for a puzzle file (sender: the file URL). */
VANTRELFOUNDATION_EXPORT const QString &remoteStepsReceived();
} // namespace PuzzleNotification

/** User-information keys of "SolvingStepDidApplyNotification" and "RemoteStepsReceivedNotification". */
namespace PuzzleNotificationKey
{
/** QString: the puzzle's content hash after the step. */
VANTRELFOUNDATION_EXPORT const QString &contentHash();
/** QString: the ID of the session the step was filed into (also the remote steps' session). */
VANTRELFOUNDATION_EXPORT const QString &sessionID();
/** qint64: position of the step in that session, from 0. */
VANTRELFOUNDATION_EXPORT const QString &stepIndex();
/** QString: the step's shorthand text. */
VANTRELFOUNDATION_EXPORT const QString &stepData();
/** double: completionProgress after the step. */
VANTRELFOUNDATION_EXPORT const QString &completionProgress();
/** QList<RemoteSolvingStep>: the fetched steps. */
VANTRELFOUNDATION_EXPORT const QString &steps();
/** std::shared_ptr<RemoteReplayFlag>: set to true by the observer that replayed the steps. */
VANTRELFOUNDATION_EXPORT const QString &handled();
/**
 * std::shared_ptr<RemoteReplayFlag>: set to true by an observer whose document holds the file the remote steps name
 * (sync then leaves that file to the document).
 */
VANTRELFOUNDATION_EXPORT const QString &fileIsOpen();
/** platform::Date: the start of the remote steps' session. */
VANTRELFOUNDATION_EXPORT const QString &sessionStartDate();
} // namespace PuzzleNotificationKey
