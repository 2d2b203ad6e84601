/*
 * Defines the functions that return the puzzle model's notification names and user-information
 * keys. One macro generates them all, each handing out a reference to its own constant string, so
 * posters and observers compare the same text.
 */
#include "PuzzleNotifications.h"

// The function-local static is initialized safely even if threads race for the first call, and
// does not depend on the initialization order of other files. The text must be a string literal,
// because QStringLiteral builds its data at compile time.
#define VANTREL_CONSTANT_TEXT(function, text)                                                                                                                  \
    const QString &function()                                                                                                                                  \
    {                                                                                                                                                          \
        static const QString value = QStringLiteral(text);                                                                                                     \
        return value;                                                                                                                                          \
    }

namespace PuzzleNotification
{
// The text, not the function name, is what observers match: puzzleFileDidChange() returns a
// differently worded name.
VANTREL_CONSTANT_TEXT(completeAndCorrectPuzzle, "CompleteAndCorrectPuzzleNotification")
VANTREL_CONSTANT_TEXT(puzzleContentChanged, "PuzzleContentChangedNotification")
VANTREL_CONSTANT_TEXT(puzzleStatusChanged, "PuzzleStatusChangedNotification")
VANTREL_CONSTANT_TEXT(puzzleContentCleared, "PuzzleContentClearedNotification")
VANTREL_CONSTANT_TEXT(puzzleFileDidChange, "PuzzlesChangesWrittenToDiskNotification")
VANTREL_CONSTANT_TEXT(solvingStepDidApply, "SolvingStepDidApplyNotification")
VANTREL_CONSTANT_TEXT(remoteStepsReceived, "RemoteStepsReceivedNotification")
} // namespace PuzzleNotification

namespace PuzzleNotificationKey
{
// Here each key's text equals its function's name.
VANTREL_CONSTANT_TEXT(contentHash, "contentHash")
VANTREL_CONSTANT_TEXT(sessionID, "sessionID")
VANTREL_CONSTANT_TEXT(stepIndex, "stepIndex")
VANTREL_CONSTANT_TEXT(stepData, "stepData")
VANTREL_CONSTANT_TEXT(completionProgress, "completionProgress")
VANTREL_CONSTANT_TEXT(steps, "steps")
VANTREL_CONSTANT_TEXT(handled, "handled")
VANTREL_CONSTANT_TEXT(fileIsOpen, "fileIsOpen")
VANTREL_CONSTANT_TEXT(sessionStartDate, "sessionStartDate")
} // namespace PuzzleNotificationKey
