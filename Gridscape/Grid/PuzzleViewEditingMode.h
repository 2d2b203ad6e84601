#pragma once

/** What entries in a grid do. */
enum class PuzzleViewEditingMode {
    /** Entries become change steps of the solving history, followed by the automatic check and the cursor advance. */
    solving,
    /** The solution is being written: entries set the puzzle's own answers, with no follow-up. */
    composing,
    /** Read-only display: keys are ignored and no command changes the puzzle. */
    viewing,
};
