#pragma once

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QPointer>

#include <vector>

class PuzzleGridController;

/**
 * The check of every filled square when the solver switches on "AutoIncorrect", so that letters typed before
 * the switch get their marks too.
 *
 * One per process, observing the standard user defaults for all grids together: several grids may show one
 * puzzle (the puzzle window, a print view), and a switch of the preference must record one check step per
 * puzzle, not one per grid. Only grids in solving mode take part (viewing-mode grids show other puzzles or
 * other states of one), and only puzzles the per-letter check would check: with an answer key, not scrambled.
 * Without that guard the model would mark every filled square of such a puzzle incorrect.
 */
class AutoIncorrectSweep
{
public:
    static AutoIncorrectSweep &instance();

    void add(PuzzleGridController *controller);
    void remove(PuzzleGridController *controller);

    /** Checks the puzzles now, as the observation does once the preference has changed. */
    void sweep();

private:
    AutoIncorrectSweep();

    std::vector<QPointer<PuzzleGridController>> m_controllers;
    platform::UserDefaults::Observation m_observation;
};
