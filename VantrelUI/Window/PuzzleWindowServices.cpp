/*
 * Holds one process-wide record of two window factories and a routing pointer. Setters overwrite
 * an entry and getters read it back, so the puzzle window can reach windows and routing that other
 * libraries supply at run time.
 */
#include <VantrelUI/Window/PuzzleWindowServices.h>

PuzzleCompletionWindow::~PuzzleCompletionWindow() = default;
PuzzleReplayWindow::~PuzzleReplayWindow() = default;
PuzzleApplicationRouting::~PuzzleApplicationRouting() = default;

namespace
{
struct Services
{
    PuzzleWindowServices::CompletionWindowFactory completion;
    PuzzleWindowServices::ReplayWindowFactory replay;
    PuzzleApplicationRouting *routing = nullptr;
};

Services &services()
{
    // Built on the first call, so a setter that runs during another file's static initialisation
    // still finds a constructed record.
    static Services instance;
    return instance;
}
} // namespace

namespace PuzzleWindowServices
{
void setCompletionWindowFactory(CompletionWindowFactory factory)
{
    services().completion = std::move(factory);
}

const CompletionWindowFactory &completionWindowFactory()
{
    // Refers to the stored function itself: a later set changes what the caller sees, and before
    // the first set it is empty.
    return services().completion;
}

void setReplayWindowFactory(ReplayWindowFactory factory)
{
    services().replay = std::move(factory);
}

const ReplayWindowFactory &replayWindowFactory()
{
    return services().replay;
}

void setApplicationRouting(PuzzleApplicationRouting *routing)
{
    services().routing = routing;
}

PuzzleApplicationRouting *applicationRouting()
{
    return services().routing;
}
} // namespace PuzzleWindowServices
