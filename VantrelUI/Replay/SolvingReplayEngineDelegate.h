#pragma once

class SolvingReplayEngine;

/**
 * What a replay engine tells its owner about its position. The engine holds its delegate weakly (see
 * SolvingReplayEngine::setDelegate()) and calls it on the main thread.
 */
class SolvingReplayEngineDelegate
{
public:
    virtual ~SolvingReplayEngineDelegate() = default;

    /** The set of applied steps changed: a step forward or back, a seek, or a step applied by playback. */
    virtual void replayEngineDidUpdate(SolvingReplayEngine &engine) = 0;
    /** The last step has been applied by playback, by a step forward or by a seek to the end. */
    virtual void replayEngineDidFinish(SolvingReplayEngine &engine) = 0;
    /** reset() brought the replay back to the empty grid. */
    virtual void replayEngineDidReset(SolvingReplayEngine &engine) = 0;
};
