#include <Gridscape/Grid/AutoIncorrectSweep_p.h>

#include <Gridscape/Grid/PuzzleGridController.h>
#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <algorithm>

AutoIncorrectSweep &AutoIncorrectSweep::instance()
{
    // Never destroyed: grids may outlive the end of main() in static objects of their own.
    static AutoIncorrectSweep *sweep = new AutoIncorrectSweep();
    return *sweep;
}

AutoIncorrectSweep::AutoIncorrectSweep()
{
    // The defaults call observers on the thread that made the change; the grids live on the main thread.
    m_observation = platform::UserDefaults::standard().observe(
        gridscape::AutoIncorrect, [](const QVariant &) { platform::MainQueue::async([] { AutoIncorrectSweep::instance().sweep(); }); });
}

void AutoIncorrectSweep::add(PuzzleGridController *controller)
{
    m_controllers.emplace_back(controller);
}

void AutoIncorrectSweep::remove(PuzzleGridController *controller)
{
    std::erase_if(m_controllers, [controller](const QPointer<PuzzleGridController> &entry) { return !entry || entry == controller; });
}

void AutoIncorrectSweep::sweep()
{
    if (!VantrelPreferences::sharedInstance().autoIndicateIncorrectLetter())
        return;

    // Each puzzle once, in the order its first grid was made; the grids are copied because a step's
    // observers may make or destroy grids.
    std::vector<std::shared_ptr<CrosswordPuzzle>> puzzles;
    const std::vector<QPointer<PuzzleGridController>> controllers = m_controllers;
    for (const QPointer<PuzzleGridController> &controller : controllers) {
        if (!controller || controller->editingMode() != PuzzleViewEditingMode::solving)
            continue;
        const std::shared_ptr<CrosswordPuzzle> &puzzle = controller->puzzle();
        if (!puzzle || puzzle->isScrambled() || !puzzle->hasPuzzleSpecifiedAnswers())
            continue;
        if (std::find(puzzles.begin(), puzzles.end(), puzzle) == puzzles.end())
            puzzles.push_back(puzzle);
    }

    for (const std::shared_ptr<CrosswordPuzzle> &puzzle : puzzles) {
        const QList<GridPosition> squares = puzzle->whiteGridPositions();
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::check(squares)));
        for (const QPointer<PuzzleGridController> &controller : controllers) {
            if (controller && controller->puzzle() == puzzle)
                controller->setNeedsDisplayInSquares(squares);
        }
    }
}
