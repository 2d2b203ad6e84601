/*
 * Keeps two stacks of closures grouped into steps. Registrations collect in one open group, which
 * moves to the undo stack when its outermost level closes; undo and redo take the last step off
 * one stack, run its handlers backwards, and push whatever those handlers register onto the other.
 * A state flag and a pointer to the step being built steer registrations while handlers run.
 * Neither undo nor redo starts inside an explicit group.
 */
#include "UndoManager.h"

#include <Platform/Core/Dispatch/Dispatch_p.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Logging.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform
{

const QString UndoManager::CheckpointNotification = u"NSUndoManagerCheckpointNotification"_s;
const QString UndoManager::DidCloseUndoGroupNotification = u"NSUndoManagerDidCloseUndoGroupNotification"_s;
const QString UndoManager::DidUndoChangeNotification = u"NSUndoManagerDidUndoChangeNotification"_s;
const QString UndoManager::DidRedoChangeNotification = u"NSUndoManagerDidRedoChangeNotification"_s;

// m_self owns a small cell pointing at this manager; queued closures hold weak references to it,
// which stop locking once the manager is destroyed.
UndoManager::UndoManager(NotificationCenter *center)
    : m_center(center ? center : &NotificationCenter::defaultCenter())
    , m_self(std::make_shared<UndoManager *>(this))
{
}

UndoManager::~UndoManager() = default;

void UndoManager::post(const QString &name)
{
    m_center->post(name, this);
}

void UndoManager::registerUndo(const void *target, std::function<void()> handler)
{
    if (m_disabled > 0 || !handler)
        return;
    // Handlers run by replay() register their inverse here, so it lands in the step for the other
    // direction and leaves the redo stack alone.
    if (m_state != State::Idle) {
        m_replayTarget->actions.push_back(Action {target, std::move(handler)});
        return;
    }
    if (m_openDepth == 0) {
        if (m_groupsByEvent) {
            beginUndoGrouping();
            m_eventGroupOpen = true;
            // By the time this runs, undo() may have closed the group or the manager may be gone;
            // the check in closeEventGroup() and the weak pointer cover these cases.
            MainQueue::async([weak = std::weak_ptr<UndoManager *>(m_self)] {
                if (auto self = weak.lock())
                    (*self)->closeEventGroup();
            });
        } else {
            // Without an open group and without event grouping, each registration is its own step.
            m_redoStack.clear();
            m_undoStack.push_back(Group {{Action {target, std::move(handler)}}, {}});
            trim(m_undoStack);
            ++m_recordedSteps;
            post(CheckpointNotification);
            return;
        }
    }
    // A new change makes the undone steps unreachable.
    m_redoStack.clear();
    m_open.actions.push_back(Action {target, std::move(handler)});
}

// During a replay this replaces the name copied from the original step. With no group open it
// renames the last finished step, so naming may follow closing; with nothing recorded the name is
// dropped.
void UndoManager::setActionName(const QString &name)
{
    if (m_state != State::Idle)
        m_replayTarget->actionName = name;
    else if (m_openDepth > 0)
        m_open.actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().actionName = name;
}

QString UndoManager::undoActionName() const
{
    if (m_openDepth > 0 && !m_open.actions.empty())
        return m_open.actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back().actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().actionName;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? u"Undo"_s : u"Undo "_s + name;
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? u"Redo"_s : u"Redo "_s + name;
}

void UndoManager::beginUndoGrouping()
{
    if (m_state != State::Idle)
        return; // while replaying everything recorded forms the one step back
    if (m_openDepth == 0)
        m_open = Group {};
    ++m_openDepth;
    post(CheckpointNotification);
}

void UndoManager::endUndoGrouping()
{
    if (m_state != State::Idle)
        return;
    if (m_openDepth == 0) {
        qCWarning(lcPlatformCore) << "endUndoGrouping without an open group";
        return;
    }
    // Posted before the level drops, so observers still see the group open and actions they
    // register now join it.
    post(CheckpointNotification);
    if (--m_openDepth > 0)
        return;
    m_eventGroupOpen = false;
    if (!m_open.actions.empty()) {
        m_undoStack.push_back(std::move(m_open));
        trim(m_undoStack);
        ++m_recordedSteps;
    }
    m_open = Group {};
    post(DidCloseUndoGroupNotification);
}

void UndoManager::closeEventGroup()
{
    if (!m_eventGroupOpen)
        return;
    if (m_openDepth > 1)
        qCWarning(lcPlatformCore) << "an undo group was left open at the end of an event; closing it";
    while (m_openDepth > 0)
        endUndoGrouping();
}

bool UndoManager::canUndo() const
{
    return (m_openDepth > 0 && !m_open.actions.empty()) || !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void UndoManager::undo()
{
    if (m_state != State::Idle) {
        qCWarning(lcPlatformCore) << "undo requested while undoing or redoing";
        return;
    }
    if (m_openDepth > 0) {
        if (!m_eventGroupOpen || m_openDepth > 1) {
            qCWarning(lcPlatformCore) << "undo requested inside an open undo group";
            return;
        }
        endUndoGrouping();
    }
    replay(m_undoStack, m_redoStack, State::Undoing, DidUndoChangeNotification);
}

void UndoManager::redo()
{
    if (m_state != State::Idle || m_openDepth > 0) {
        qCWarning(lcPlatformCore) << "redo requested while undoing, redoing or recording a step";
        return;
    }
    replay(m_redoStack, m_undoStack, State::Redoing, DidRedoChangeNotification);
}

void UndoManager::replay(std::vector<Group> &from, std::vector<Group> &to, State state, const QString &notification)
{
    if (from.empty())
        return;
    // The step leaves its stack before its handlers run, so a handler that clears or edits the
    // stacks cannot destroy the closures being executed.
    Group step = std::move(from.back());
    from.pop_back();
    // Starts with the same name, so "Undo Typing" is followed by "Redo Typing" unless a handler
    // renames it.
    Group back {{}, step.actionName};
    m_state = state;
    m_replayTarget = &back;
    // Actions are undone in the reverse order of their registration.
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it)
        detail::runGuarded(it->handler);
    // The pointer refers to a local, so it is cleared before that step is moved away. The state
    // returns to Idle before the notification, so observers may register or undo again.
    m_replayTarget = nullptr;
    m_state = State::Idle;
    if (!back.actions.empty()) {
        to.push_back(std::move(back));
        trim(to);
    }
    post(notification);
}

// Clearing the event flag also makes a close call still in the queue do nothing. The recorded-step
// count is left as it is.
void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_open = Group {};
    m_openDepth = 0;
    m_eventGroupOpen = false;
}

void UndoManager::removeAllActions(const void *target)
{
    const auto ofTarget = [target](const Action &action) { return action.target == target; };
    std::erase_if(m_open.actions, ofTarget);
    for (auto *stack : {&m_undoStack, &m_redoStack}) {
        for (auto &group : *stack)
            std::erase_if(group.actions, ofTarget);
        // Emptied steps go so that canUndo() and canRedo() do not report a step that would do
        // nothing. The open group stays open even when emptied, and is dropped on closing.
        std::erase_if(*stack, [](const Group &group) { return group.actions.empty(); });
    }
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // Negative limits become 0, which trim() reads as unlimited.
    m_levelsOfUndo = std::max(0, levels);
    trim(m_undoStack);
    trim(m_redoStack);
}

// The oldest steps sit at the front: with a limit of 10 and 12 steps, the first 2 are erased.
void UndoManager::trim(std::vector<Group> &stack) const
{
    if (m_levelsOfUndo > 0 && stack.size() > size_t(m_levelsOfUndo))
        stack.erase(stack.begin(), stack.begin() + std::ptrdiff_t(stack.size() - size_t(m_levelsOfUndo)));
}

void UndoManager::disableUndoRegistration()
{
    // Counts nested calls, so after two disables the first enable still leaves registration off.
    ++m_disabled;
}

void UndoManager::enableUndoRegistration()
{
    if (m_disabled == 0) {
        qCWarning(lcPlatformCore) << "enableUndoRegistration without a matching disableUndoRegistration";
        return;
    }
    --m_disabled;
}

} // namespace platform
