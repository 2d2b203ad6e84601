#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * What the crashed process tells its watchdog from its signal handler: one fixed-size frame on the connection
 * the watchdog made to the application's port, written without allocating.
 */
struct KTCrashSignalFrame
{
    qint32 signal = 0;
    qint32 code = 0;
    quint64 faultAddress = 0;
    qint32 threadID = 0;
    qint32 reserved = 0;
    quint64 instructionPointer = 0;
    quint64 stackPointer = 0;
    bool operator==(const KTCrashSignalFrame &) const = default;
};

/** The message identifier of the frame ("KTCR"), which no process identifier reaches. */
inline constexpr qint32 KTCrashSignalFrameIdentifier = 0x5243544b;
/** Bytes of the frame's data: seven little-endian fields. */
inline constexpr int KTCrashSignalFrameLength = 40;

/** Writes the frame's data into \a out (KTCrashSignalFrameLength bytes); safe in a signal handler. */
KTCRASHREPORTER_EXPORT void ktEncodeCrashSignalFrame(const KTCrashSignalFrame &frame, char *out);
/** The frame in \a data; nothing when it is not exactly one frame long. */
KTCRASHREPORTER_EXPORT std::optional<KTCrashSignalFrame> ktDecodeCrashSignalFrame(const QByteArray &data);

/** "SIGSEGV" and so on; "signal <n>" for one without a name here. */
KTCRASHREPORTER_EXPORT QString ktSignalName(int signal);
/** What si_code says for \a signal ("address not mapped to object"), or "code <n>". */
KTCRASHREPORTER_EXPORT QString ktSignalCodeDescription(int signal, int code);
