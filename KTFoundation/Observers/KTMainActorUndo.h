#pragma once

#include <KTFoundation/Observers/KTMainActor.h>

#include <Platform/Core/Undo/UndoManager.h>

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>

/**
 * Registers `handler` as the undo of a change to `target`; when the manager undoes it, the handler runs
 * with the target after a check that it runs on the main thread.
 *
 * The manager does not own the target: remove its actions (UndoManager::removeAllActions(target)) before
 * it goes away.
 */
template<typename Target>
void ktRegisterUndoOnMainActor(platform::UndoManager &undoManager, Target *target, std::function<void(Target &)> handler)
{
    undoManager.registerUndo(target, [target, handler = std::move(handler)] {
        ktAssertOnMainActor("An undo action");
        handler(*target);
    });
}

/** The same for a target held by std::shared_ptr: it is not kept alive, and an action of a target that has gone does nothing. */
template<typename Target>
void ktRegisterUndoOnMainActor(platform::UndoManager &undoManager, const std::shared_ptr<Target> &target, std::function<void(Target &)> handler)
{
    undoManager.registerUndo(target.get(), [weakTarget = std::weak_ptr<Target>(target), handler = std::move(handler)] {
        ktAssertOnMainActor("An undo action");
        if (const std::shared_ptr<Target> strongTarget = weakTarget.lock())
            handler(*strongTarget);
    });
}

/** The same for a QObject target, followed with a QPointer: an action of a deleted target does nothing. */
template<typename Target>
requires std::derived_from<Target, QObject>
void ktRegisterUndoOnMainActor(platform::UndoManager &undoManager, Target *target, std::function<void(Target &)> handler)
{
    undoManager.registerUndo(target, [guardedTarget = QPointer<Target>(target), handler = std::move(handler)] {
        ktAssertOnMainActor("An undo action");
        if (guardedTarget)
            handler(*guardedTarget);
    });
}
