/*
 * Defines the delegate interface's virtual destructor out of line, so that it is compiled once,
 * here.
 */
#include <Gridscape/Grid/PuzzleViewDelegate.h>

PuzzleViewDelegate::~PuzzleViewDelegate() = default;
