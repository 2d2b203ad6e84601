#include "KTCrashSignal.h"

#include <QtEndian>

#include <csignal>

using namespace Qt::StringLiterals;

void ktEncodeCrashSignalFrame(const KTCrashSignalFrame &frame, char *out)
{
    qToLittleEndian<qint32>(frame.signal, out);
    qToLittleEndian<qint32>(frame.code, out + 4);
    qToLittleEndian<quint64>(frame.faultAddress, out + 8);
    qToLittleEndian<qint32>(frame.threadID, out + 16);
    qToLittleEndian<qint32>(frame.reserved, out + 20);
    qToLittleEndian<quint64>(frame.instructionPointer, out + 24);
    qToLittleEndian<quint64>(frame.stackPointer, out + 32);
}

std::optional<KTCrashSignalFrame> ktDecodeCrashSignalFrame(const QByteArray &data)
{
    if (data.size() != KTCrashSignalFrameLength)
        return std::nullopt;
    const char *in = data.constData();
    KTCrashSignalFrame frame;
    frame.signal = qFromLittleEndian<qint32>(in);
    frame.code = qFromLittleEndian<qint32>(in + 4);
    frame.faultAddress = qFromLittleEndian<quint64>(in + 8);
    frame.threadID = qFromLittleEndian<qint32>(in + 16);
    frame.reserved = qFromLittleEndian<qint32>(in + 20);
    frame.instructionPointer = qFromLittleEndian<quint64>(in + 24);
    frame.stackPointer = qFromLittleEndian<quint64>(in + 32);
    return frame;
}

QString ktSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return u"SIGSEGV"_s;
    case SIGBUS:
        return u"SIGBUS"_s;
    case SIGILL:
        return u"SIGILL"_s;
    case SIGFPE:
        return u"SIGFPE"_s;
    case SIGABRT:
        return u"SIGABRT"_s;
    case SIGTRAP:
        return u"SIGTRAP"_s;
    case SIGSYS:
        return u"SIGSYS"_s;
    case SIGKILL:
        return u"SIGKILL"_s;
    case SIGTERM:
        return u"SIGTERM"_s;
    default:
        return u"signal %1"_s.arg(signal);
    }
}

QString ktSignalCodeDescription(int signal, int code)
{
    // Codes every signal may carry: who sent it.
    switch (code) {
    case SI_USER:
        return u"sent by a process (kill)"_s;
    case SI_TKILL:
        return u"sent by a process to one thread (tgkill)"_s;
    case SI_QUEUE:
        return u"sent by a process (sigqueue)"_s;
    default:
        break;
    }
    switch (signal) {
    case SIGSEGV:
        switch (code) {
        case SEGV_MAPERR:
            return u"address not mapped to object"_s;
        case SEGV_ACCERR:
            return u"invalid permissions for mapped object"_s;
        }
        break;
    case SIGBUS:
        switch (code) {
        case BUS_ADRALN:
            return u"invalid address alignment"_s;
        case BUS_ADRERR:
            return u"nonexistent physical address"_s;
        case BUS_OBJERR:
            return u"object-specific hardware error"_s;
        }
        break;
    case SIGILL:
        switch (code) {
        case ILL_ILLOPC:
            return u"illegal opcode"_s;
        case ILL_ILLOPN:
            return u"illegal operand"_s;
        case ILL_PRVOPC:
            return u"privileged opcode"_s;
        }
        break;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return u"integer divide by zero"_s;
        case FPE_INTOVF:
            return u"integer overflow"_s;
        case FPE_FLTDIV:
            return u"floating-point divide by zero"_s;
        }
        break;
    case SIGTRAP:
        switch (code) {
        case TRAP_BRKPT:
            return u"process breakpoint"_s;
        case TRAP_TRACE:
            return u"process trace trap"_s;
        }
        break;
    }
    return u"code %1"_s.arg(code);
}
