#pragma once

// Failures injected through SQLite itself: every connection opened in the test process gets a progress
// handler and an authorizer (through sqlite3_auto_extension), which do nothing until a test arms them.
// No part of SQLite is replaced.

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace SQLiteFaults
{

// Decides whether SQLite may prepare an action (see sqlite3_set_authorizer): true denies it.
using Denial = std::function<bool(int action, const std::string &first, const std::string &second)>;

struct State
{
    // Progress callbacks left before the running statement is interrupted; negative when off.
    std::atomic<long> interruptAfter {-1};
    // New connections start with "PRAGMA query_only=1": the file reads as read-only.
    std::atomic<bool> readOnly {false};
    std::mutex mutex;
    Denial denial;
    // Run once from inside a statement (on the database's own queue), then forgotten.
    std::function<void()> insideStatement;
};

inline State &state()
{
    static State instance;
    return instance;
}

inline int progress(void *)
{
    State &s = state();
    {
        std::function<void()> probe;
        {
            std::lock_guard lock(s.mutex);
            probe = std::exchange(s.insideStatement, nullptr);
        }
        if (probe)
            probe();
    }
    long left = s.interruptAfter.load();
    while (left >= 0) {
        if (s.interruptAfter.compare_exchange_weak(left, left - 1))
            return left == 0 ? 1 : 0;
    }
    return 0;
}

inline int authorize(void *, int action, const char *first, const char *second, const char *, const char *)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.denial && s.denial(action, first ? first : "", second ? second : ""))
        return SQLITE_DENY;
    return SQLITE_OK;
}

inline int onOpen(sqlite3 *connection, const char **, const void *)
{
    sqlite3_progress_handler(connection, 1, progress, nullptr);
    sqlite3_set_authorizer(connection, authorize, nullptr);
    if (state().readOnly)
        sqlite3_exec(connection, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

/** Installs the hooks for every connection opened from now on (once per process). */
inline void install()
{
    static const bool installed = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(onOpen));
        return true;
    }();
    (void)installed;
}

/** Interrupts the statement running after `callbacks` more progress callbacks (0: the next statement to run). */
class ScopedInterrupt
{
public:
    explicit ScopedInterrupt(long callbacks = 0) { state().interruptAfter = callbacks; }
    ~ScopedInterrupt() { state().interruptAfter = -1; }
};

/** Denies what `denial` says while the object lives. */
class ScopedDenial
{
public:
    explicit ScopedDenial(Denial denial)
    {
        std::lock_guard lock(state().mutex);
        state().denial = std::move(denial);
    }
    ~ScopedDenial()
    {
        std::lock_guard lock(state().mutex);
        state().denial = nullptr;
    }
};

/** Connections opened while the object lives are read-only. */
class ScopedReadOnly
{
public:
    ScopedReadOnly() { state().readOnly = true; }
    ~ScopedReadOnly() { state().readOnly = false; }
};

/** Runs `probe` from inside the next statement that runs in the process. */
inline void runInsideNextStatement(std::function<void()> probe)
{
    std::lock_guard lock(state().mutex);
    state().insideStatement = std::move(probe);
}

} // namespace SQLiteFaults
