#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform
{

class NotificationCenter;

/**
 * Records undo actions as closures, grouped into user-visible steps, and replays them. Main thread only.
 *
 * Registrations go into the open group. With groupsByEvent() on (the default), a registration made while no
 * group is open opens one that closes at the end of the current event-loop turn, so everything one user event
 * registers is one step. Explicit groups (beginUndoGrouping/endUndoGrouping) nest; nested groups merge into
 * the outermost one. Registrations made while undoing form the redo step; those made while redoing form the
 * next undo step.
 *
 * The manager posts "NSUndoManagerCheckpointNotification" when a group opens or closes,
 * "NSUndoManagerDidCloseUndoGroupNotification" when one closes, and "NSUndoManagerDidUndoChangeNotification" /
 * "NSUndoManagerDidRedoChangeNotification" after an undo / redo, each with the manager as sender, on the centre
 * given at construction (the default centre unless another is passed).
 */
class PLATFORMCORE_EXPORT UndoManager
{
public:
    static const QString CheckpointNotification;
    static const QString DidCloseUndoGroupNotification;
    static const QString DidUndoChangeNotification;
    static const QString DidRedoChangeNotification;

    /** `center` (not owned, must outlive the manager) receives the change notifications; null means the default centre. */
    explicit UndoManager(NotificationCenter *center = nullptr);
    ~UndoManager();
    UndoManager(const UndoManager &) = delete;
    UndoManager &operator=(const UndoManager &) = delete;

    /** Records `handler` as the undo of a change to `target` (an identity used by removeAllActions(target)). */
    void registerUndo(const void *target, std::function<void()> handler);

    /** Names the step being recorded (or, while undoing or redoing, the step being recorded for the way back). */
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;
    /** "Undo <name>", or "Undo" when the step has no name. */
    QString undoMenuItemTitle() const;
    /** "Redo <name>", or "Redo" when the step has no name. */
    QString redoMenuItemTitle() const;

    void beginUndoGrouping();
    /** Closes the innermost open group; without an open group it logs and does nothing. */
    void endUndoGrouping();
    int groupingLevel() const { return int(m_openDepth); }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on) { m_groupsByEvent = on; }

    bool canUndo() const;
    bool canRedo() const;
    /**
     * Undoes the latest step. An open group opened by the event loop is closed first; while an explicit group
     * is still open undo logs and does nothing (its actions would be split).
     */
    void undo();
    void redo();
    bool isUndoing() const { return m_state == State::Undoing; }
    /**
     * How many new steps have been recorded so far (steps that reach the undo stack from registrations, not
     * from a redo). A document compares it around the manager's notifications to count its changes.
     */
    quint64 recordedStepCount() const { return m_recordedSteps; }
    bool isRedoing() const { return m_state == State::Redoing; }

    void removeAllActions();
    /** Removes every action registered for `target`; steps left empty disappear. */
    void removeAllActions(const void *target);

    /** The most steps kept on each stack; 0 (the default) keeps all. Older steps are dropped first. */
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    /** Registrations are ignored while disabled; calls nest and must balance. */
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

private:
    struct Action
    {
        const void *target = nullptr;
        std::function<void()> handler;
    };
    struct Group
    {
        std::vector<Action> actions;
        QString actionName;
    };
    enum class State { Idle, Undoing, Redoing };

    void post(const QString &name);
    void closeEventGroup();
    void trim(std::vector<Group> &stack) const;
    void replay(std::vector<Group> &from, std::vector<Group> &to, State state, const QString &notification);

    NotificationCenter *m_center;
    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    Group m_open;
    size_t m_openDepth = 0;
    bool m_eventGroupOpen = false;
    bool m_groupsByEvent = true;
    int m_levelsOfUndo = 0;
    int m_disabled = 0;
    State m_state = State::Idle;
    quint64 m_recordedSteps = 0;
    Group *m_replayTarget = nullptr; // the step being recorded while undoing or redoing
    std::shared_ptr<UndoManager *> m_self; // lets queued work notice the manager has gone
};

} // namespace platform
