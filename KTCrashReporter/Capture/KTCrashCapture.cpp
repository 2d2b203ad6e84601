/*
 * Takes a backtrace of another process with libdwfl and holds it until a caller collects it by
 * process ID. A capture first reports the process's modules and places the faulting address, then
 * attaches and walks the threads, with nested callbacks filling one shared CaptureState. The order
 * matters, because addresses resolve only against reported modules and frames can be read only
 * once attached. Finished captures go into a mutex-guarded registry. The message handler on an
 * application's port ties the parts together: it decodes the signal frame, captures, records, and
 * then replies.
 */
#include "KTCrashCapture.h"

#include <KTCrashReporter/Logging.h>
#include <KTCrashReporter/Ports/KTMessagePort.h>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <map>
#include <mutex>

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

using namespace Qt::StringLiterals;

namespace
{

// Passed through libdwfl as the callbacks' untyped argument. The last entry of threads is the one
// being unwound, and the Dwfl handle is borrowed from capture(), which ends it.
struct CaptureState
{
    Dwfl *dwfl = nullptr;
    QElapsedTimer elapsed;
    std::vector<KTCapturedThread> threads;
    bool timedOut = false;
    QString threadFailure;
};

// Once set, timedOut stays set, so the frame walk and the thread walk both stop. The clock is read
// between frames and threads, so one slow lookup can run past the limit.
bool outOfTime(CaptureState &state)
{
    if (state.elapsed.elapsed() > qint64(KTCrashCapturer::TimeLimitSeconds * 1000))
        state.timedOut = true;
    return state.timedOut;
}

// Names that aren't mangled come back unchanged: "_ZN3Foo3barEv" becomes "Foo::bar()", while
// "main" makes the demangler report an error and is returned as it is. The demangler's buffer
// comes from malloc, hence free().
QString demangled(const char *name)
{
    if (!name)
        return {};
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        QString result = QString::fromUtf8(readable);
        std::free(readable);
        return result;
    }
    std::free(readable);
    return QString::fromUtf8(name);
}

// Empty when the file can't be opened, for instance because the thread has ended. Trimming removes
// the newline the kernel adds.
QString threadName(qint64 pid, qint64 tid)
{
    QFile file(u"/proc/%1/task/%2/comm"_s.arg(pid).arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(64)).trimmed();
}

// The address is what gets reported; lookup is what selects the module, symbol and source line.
// The two differ by one for return addresses. An address outside the reported modules yields a
// frame with the address alone.
KTCapturedFrame describe(Dwfl *dwfl, Dwarf_Addr address, Dwarf_Addr lookup)
{
    KTCapturedFrame frame;
    frame.address = address;
    Dwfl_Module *module = dwfl_addrmodule(dwfl, lookup);
    if (!module)
        return frame;
    Dwarf_Addr low = 0;
    const char *moduleName = dwfl_module_info(module, nullptr, &low, nullptr, nullptr, nullptr, nullptr, nullptr);
    frame.module = QString::fromUtf8(moduleName ? moduleName : "");
    frame.moduleOffset = address - low;
    GElf_Off offset = 0;
    GElf_Sym symbol;
    if (const char *name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
        frame.symbol = demangled(name);
        // The offset from libdwfl belongs to lookup, so the difference is added back. For a
        // function at 0x1000 and a return address of 0x1005, lookup is 0x1004 and the sum is 4 + 1
        // = 5.
        frame.symbolOffset = offset + (address - lookup);
    }
    if (Dwfl_Line *line = dwfl_module_getsrc(module, lookup)) {
        int number = 0;
        if (const char *file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
            frame.file = QString::fromUtf8(file);
            frame.line = number;
        }
    }
    return frame;
}

int onFrame(Dwfl_Frame *state, void *argument)
{
    auto &capture = *static_cast<CaptureState *>(argument);
    KTCapturedThread &thread = capture.threads.back();
    Dwarf_Addr pc = 0;
    bool isActivation = false;
    if (!dwfl_frame_pc(state, &pc, &isActivation))
        return DWARF_CB_ABORT;
    // A return address points after the call: look the call itself up.
    const Dwarf_Addr lookup = isActivation || pc == 0 ? pc : pc - 1;
    thread.frames.push_back(describe(capture.dwfl, pc, lookup));
    // Aborting here ends this thread's walk and keeps the frames already stored. After the frame
    // limit the next thread is still read; after a timeout onThread() stops as well.
    if (int(thread.frames.size()) >= KTCrashCapturer::MaximumFrames || outOfTime(capture))
        return DWARF_CB_ABORT;
    return DWARF_CB_OK;
}

int onThread(Dwfl_Thread *thread, void *argument)
{
    auto &capture = *static_cast<CaptureState *>(argument);
    if (int(capture.threads.size()) >= KTCrashCapturer::MaximumThreads || outOfTime(capture))
        return DWARF_CB_ABORT;
    KTCapturedThread captured;
    captured.threadID = dwfl_thread_tid(thread);
    captured.name = threadName(dwfl_pid(dwfl_thread_dwfl(thread)), captured.threadID);
    // Stored before unwinding starts, because onFrame() appends to the last thread in the list.
    capture.threads.push_back(std::move(captured));
    // A thread that cannot be unwound keeps the frames read so far; the error is noted once.
    if (dwfl_thread_getframes(thread, onFrame, &capture) < 0 && capture.threads.back().frames.empty() && capture.threadFailure.isEmpty())
        capture.threadFailure = QString::fromUtf8(dwfl_errmsg(-1));
    // Going on even after a failed unwind gives the remaining threads their chance.
    return DWARF_CB_OK;
}

int onModule(Dwfl_Module *module, void **, const char *name, Dwarf_Addr start, void *argument)
{
    auto &modules = *static_cast<std::vector<KTCapturedModule> *>(argument);
    KTCapturedModule captured;
    captured.path = QString::fromUtf8(name ? name : "");
    captured.start = start;
    Dwarf_Addr end = 0;
    dwfl_module_info(module, nullptr, nullptr, &end, nullptr, nullptr, nullptr, nullptr);
    captured.end = end;
    // The build ID is read from the module's file, which the report of the mappings alone has not opened.
    GElf_Addr bias = 0;
    dwfl_module_getelf(module, &bias);
    const unsigned char *bits = nullptr;
    GElf_Addr where = 0;
    // A length of zero or less means no build ID was found, and the field stays empty. Otherwise
    // each byte becomes two hex digits, so 20 bytes give 40 characters.
    if (const int length = dwfl_module_build_id(module, &bits, &where); length > 0)
        captured.buildID = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bits), length).toHex());
    modules.push_back(std::move(captured));
    return DWARF_CB_OK;
}

struct Registry
{
    std::mutex mutex;
    std::map<qint64, KTCrashCapture> captures;
};

// A function-local static is built on first use, and C++ guarantees that this happens once even
// when threads race to it.
Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

// Failures are reported in the result's failure text. Whatever was gathered before the failure
// stays, so a refused attach still returns the signal, the modules and the fault location.
KTCrashCapture KTCrashCapturer::capture(qint64 pid, const KTCrashSignalFrame &signal)
{
    KTCrashCapture result;
    result.signal = signal;
    // Local files only: no debug information is ever looked up over the network.
    static char *debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &debuginfoPath};
    Dwfl *dwfl = dwfl_begin(&callbacks);
    if (!dwfl) {
        result.failure = u"the backtrace could not be taken: %1"_s.arg(QString::fromUtf8(dwfl_errmsg(-1)));
        return result;
    }
    CaptureState state;
    state.dwfl = dwfl;
    state.elapsed.start();
    // The report has to be closed with dwfl_report_end() before modules can be looked up.
    if (dwfl_linux_proc_report(dwfl, pid_t(pid)) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        result.failure = u"the backtrace could not be taken: the process's modules could not be read (%1)"_s.arg(QString::fromUtf8(dwfl_errmsg(-1)));
        dwfl_end(dwfl);
        return result;
    }
    dwfl_getmodules(dwfl, onModule, &result.modules, 0);
    std::sort(result.modules.begin(), result.modules.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    // A zero instruction pointer means there is no location to give. The address serves as its own
    // lookup because it is the faulting instruction, not a return address. Offset 6699 in
    // libfoo.so reads "libfoo.so + 0x1a2b".
    if (signal.instructionPointer != 0) {
        const KTCapturedFrame fault = describe(dwfl, signal.instructionPointer, signal.instructionPointer);
        if (!fault.module.isEmpty())
            result.faultLocation = u"%1 + 0x%2"_s.arg(fault.module, QString::number(fault.moduleOffset, 16));
    }
    // Passing false tells libdwfl that the threads are not already stopped under ptrace, so it
    // attaches to them itself.
    if (const int error = dwfl_linux_proc_attach(dwfl, pid_t(pid), false); error != 0) {
        result.failure = u"the backtrace could not be taken: tracing the process was refused (%1)"_s.arg(QString::fromLocal8Bit(std::strerror(error)));
        dwfl_end(dwfl);
        return result;
    }
    dwfl_getthreads(dwfl, onThread, &state);
    // Names and paths were copied into QStrings, so the frames remain valid after the handle is
    // gone.
    dwfl_end(dwfl);
    // True for an empty list too, so reading no thread at all also counts as failure and gets the
    // fallback text.
    if (std::all_of(state.threads.begin(), state.threads.end(), [](const KTCapturedThread &thread) { return thread.frames.empty(); })) {
        result.failure = u"the backtrace could not be taken: tracing the process was refused or failed (%1)"_s.arg(
            state.threadFailure.isEmpty() ? u"no thread could be read"_s : state.threadFailure);
        return result;
    }
    if (state.timedOut)
        qCWarning(lcKTCrashReporter) << "The capture of process" << pid << "stopped at its time limit";
    // Moves the signalled thread to the front and keeps the others in order: threads 10, 11 and 12
    // with 12 signalled become 12, 10, 11.
    std::stable_partition(state.threads.begin(), state.threads.end(), [&](const KTCapturedThread &thread) { return thread.threadID == signal.threadID; });
    for (KTCapturedThread &thread : state.threads)
        thread.crashed = thread.threadID == signal.threadID;
    result.threads = std::move(state.threads);
    return result;
}

// A second capture for the same process replaces the first.
void KTCrashCapturer::record(qint64 pid, KTCrashCapture capture)
{
    Registry &captures = registry();
    std::lock_guard lock(captures.mutex);
    captures.captures[pid] = std::move(capture);
}

// Hands a capture out once: the entry is moved out and erased under the lock, so a repeated call
// returns nothing.
std::optional<KTCrashCapture> KTCrashCapturer::take(qint64 pid)
{
    Registry &captures = registry();
    std::lock_guard lock(captures.mutex);
    const auto found = captures.captures.find(pid);
    if (found == captures.captures.end())
        return std::nullopt;
    KTCrashCapture capture = std::move(found->second);
    captures.captures.erase(found);
    return capture;
}

// Null when no port is found. The caller owns the port, and the handler keeps its own copy of the
// process ID.
std::unique_ptr<KTRemoteMessagePort> KTCrashCapturer::lookUpApplicationPort(qint64 pid)
{
    auto port = KTRemoteMessagePort::lookUp(KTMessagePort::applicationPortName(pid), pid);
    if (!port)
        return nullptr;
    port->setMessageHandler([pid](qint32 identifier, const QByteArray &data) -> QByteArray {
        if (identifier != KTCrashSignalFrameIdentifier)
            return {};
        const auto signal = ktDecodeCrashSignalFrame(data);
        if (!signal)
            return {};
        // Recording finishes before the reply is returned, so the one-byte answer means a result
        // is ready for take(). That result may still describe a failed capture.
        record(pid, capture(pid, *signal));
        return QByteArrayLiteral("\x01");
    });
    return port;
}
