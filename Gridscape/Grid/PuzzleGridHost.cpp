#include <Gridscape/Grid/PuzzleGridHost.h>

PuzzleGridHost::~PuzzleGridHost() = default;
