#include "VTCloudSyncCoordinator.h"

#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Model/StepRecord.h>

// Nothing arrives from other computers yet: no remote record is filed and no remote step is replayed.

VTCloudSyncCoordinator::RemotePuzzleOutcome VTCloudSyncCoordinator::applyRemotePuzzleRecord(const platform::CloudRecord &, PuzzleDatabase &)
{
    return RemotePuzzleOutcome::skipped;
}

void VTCloudSyncCoordinator::replayNewRemoteSteps(const QList<StepRecord> &, PuzzleDatabase &) { }
