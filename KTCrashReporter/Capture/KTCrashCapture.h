#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <KTCrashReporter/Capture/KTCrashSignal.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

/** One frame of a captured stack: where it was and what the process's ELF files and debug information name there. */
struct KTCapturedFrame
{
    quint64 address = 0;
    /** The function's name (demangled when it was a C++ name), empty when no symbol covers the address. */
    QString symbol;
    quint64 symbolOffset = 0;
    QString module;
    quint64 moduleOffset = 0;
    /** Source file and line, where debug information has them. */
    QString file;
    int line = 0;
};

struct KTCapturedThread
{
    qint64 threadID = 0;
    QString name;
    bool crashed = false;
    std::vector<KTCapturedFrame> frames;
};

/** A file mapped into the process: its path, address range and GNU build ID (lowercase hexadecimal). */
struct KTCapturedModule
{
    QString path;
    quint64 start = 0;
    quint64 end = 0;
    QString buildID;
};

/** What the watchdog learnt of a crashed process while it still lived. */
struct KTCrashCapture
{
    std::optional<KTCrashSignalFrame> signal;
    /** The crashed thread first. */
    std::vector<KTCapturedThread> threads;
    std::vector<KTCapturedModule> modules;
    /** Why no backtrace could be taken (tracing refused, the process gone); empty when it was. */
    QString failure;
    /** The module and offset of the faulting instruction, from the process's mappings (kept when tracing fails). */
    QString faultLocation;
};

/**
 * Reads the stacks of every thread of \a pid (the process stopped in its signal handler, waiting for the
 * watchdog): attaches, unwinds each thread through its signal frame, names the frames, detaches. At most
 * MaximumThreads threads of MaximumFrames frames each, within TimeLimitSeconds in all.
 */
class KTRemoteMessagePort;

class KTCRASHREPORTER_EXPORT KTCrashCapturer
{
public:
    static constexpr int MaximumThreads = 256;
    static constexpr int MaximumFrames = 128;
    static constexpr double TimeLimitSeconds = 10;

    KTCrashCapturer() = delete;
    static KTCrashCapture capture(qint64 pid, const KTCrashSignalFrame &signal);

    /** Keeps \a capture for the report of process \a pid (the watchdog's presenter takes it). */
    static void record(qint64 pid, KTCrashCapture capture);
    /** The capture recorded for \a pid, removed from the record. */
    static std::optional<KTCrashCapture> take(qint64 pid);

    /**
     * The watchdog's look-up of the application port of process \a pid: a crash frame the process writes there
     * is captured and recorded, then acknowledged with one byte. Null when the port is not found.
     */
    [[nodiscard]] static std::unique_ptr<KTRemoteMessagePort> lookUpApplicationPort(qint64 pid);
};
