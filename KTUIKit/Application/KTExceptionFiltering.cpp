/*
 * Turns a C++ exception into a name, a reason and, where known, a stack, tests it against a fixed
 * table of text rules, and writes it to the log. ktReportException() asks
 * ktShouldIgnoreException(), logs at a level that depends on the answer and returns it. The
 * handler set by ktInstallTerminateHandler() takes the other path: it adds the current stack, logs
 * and aborts without consulting the rules. Both paths get their text from
 * exceptionDescriptionForLog().
 */
#include "KTExceptionFiltering.h"

#include "KTApplicationInfo.h"
#include <KTUIKit/Logging.h>

#include <KTFoundation/System/KTSystemInformation.h>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <mutex>
#include <typeinfo>

using namespace Qt::Literals::StringLiterals;

namespace
{

// The demangler allocates the readable name with malloc, so it is copied into the result before
// being freed. On failure the pointer is null, which free() accepts, and the raw name is returned
// instead.
QString demangled(const char *name)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return result;
}

struct IgnoreRule
{
    enum class Kind { ReasonBeginsWith, NameEquals, ReasonContains, RangeWithSymbolsContaining, RemoteViewAssertion };
    Kind kind;
    QString text;
};

// Checked in order; the first match ignores the exception.
const QList<IgnoreRule> &ignoreRules()
{
    using Kind = IgnoreRule::Kind;
    static const QList<IgnoreRule> rules = {
        {Kind::ReasonBeginsWith, u"Failed to get KeyCode from EventRef"_s},
        {Kind::NameEquals, u"NSAccessibilityException"_s},
        {Kind::ReasonBeginsWith, u"Invalid message sent to event \"NSEvent: type="_s},
        {Kind::NameEquals, u"NSPortTimeoutException"_s},
        {Kind::RangeWithSymbolsContaining, u"MLTE"_s},
        {Kind::ReasonContains, u"-[_NSDocumentBasicAsyncOperation start]"_s},
        {Kind::ReasonContains, u"NSCountableTextLocation compare:"_s},
        {Kind::RemoteViewAssertion, {}},
    };
    return rules;
}

// An exception without a reason matches no reason rule. The range rule needs call stack symbols as
// well as the name, and fromException() leaves those unset. Comparisons are case-sensitive.
bool matches(const IgnoreRule &rule, const KTExceptionInfo &exception)
{
    using Kind = IgnoreRule::Kind;
    switch (rule.kind) {
    case Kind::ReasonBeginsWith:
        return exception.reason && exception.reason->startsWith(rule.text);
    case Kind::ReasonContains:
        return exception.reason && exception.reason->contains(rule.text);
    case Kind::NameEquals:
        return exception.name == rule.text;
    case Kind::RangeWithSymbolsContaining:
        return exception.name == u"NSRangeException"_s && exception.callStackSymbols && exception.callStackSymbols->join(u'\n').contains(rule.text);
    case Kind::RemoteViewAssertion:
        return KTExceptionIsRemoteViewOrderingAssertion(exception);
    }
    return false;
}

// A terminate handler must not return, hence the abort() at the end. At most 64 frames are kept.
// backtrace_symbols() gives one malloc'ed block holding both the array and its strings, so a
// single free() releases it, and only after the lines were copied; if it gives null, the text is
// logged without a stack.
void logTerminatingException()
{
    KTExceptionInfo info = KTExceptionInfo::fromCurrentException();
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    if (char **symbols = ::backtrace_symbols(frames, count)) {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QString::fromLocal8Bit(symbols[i]);
        std::free(symbols);
        info.callStackSymbols = lines;
    }
    qCCritical(lcKTUIKit, "%ls", qUtf16Printable(exceptionDescriptionForLog(info)));
    std::abort();
}

} // namespace

KTExceptionInfo KTExceptionInfo::fromException(const std::exception &exception)
{
    // typeid on a reference to a polymorphic class gives the object's own type, so a
    // std::runtime_error("disk full") seen as a std::exception still yields the name
    // "std::runtime_error" and the reason "disk full".
    return {demangled(typeid(exception).name()), QString::fromUtf8(exception.what()), std::nullopt, std::nullopt};
}

KTExceptionInfo KTExceptionInfo::fromCurrentException()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return {u"no exception"_s, std::nullopt, std::nullopt, std::nullopt};
    // Rethrowing makes the object behind the exception_ptr available to typed handlers. A thrown
    // int lands in the second one and gives the name "int" without a reason, since only
    // std::exception offers what().
    try {
        std::rethrow_exception(current);
    } catch (const std::exception &exception) {
        return fromException(exception);
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return {type ? demangled(type->name()) : u"unknown exception"_s, std::nullopt, std::nullopt, std::nullopt};
    }
}

QString KTExceptionInfo::description() const
{
    return reason ? name + u": "_s + *reason : name;
}

bool KTExceptionIsRemoteViewOrderingAssertion(const KTExceptionInfo &exception)
{
    return exception.reason && exception.reason->startsWith(u"assertion failed:"_s)
        && exception.reason->contains(u"-[NSRemoteView containingWindowWillOrderOnScreen:]"_s);
}

void KTInstallRemoteViewPatches() { }

bool ktShouldIgnoreException(const KTExceptionInfo &exception)
{
    for (const IgnoreRule &rule : ignoreRules()) {
        if (matches(rule, exception))
            return true;
    }
    return false;
}

QString ktSystemVersionInfoForLog()
{
    return KTSystemInformation::platformIdentifier() + u' ' + KTSystemInformation::userFriendlySystemVersion().value_or(QString());
}

QString ktExceptionDetailsForLogAndAlert(const KTExceptionInfo &exception)
{
    return u"System: "_s + ktSystemVersionInfoForLog() + u"\nApplication: "_s + ktVerboseVersionString() + u'\n' + exception.reason.value_or(QString());
}

QString exceptionDescriptionForLog(const KTExceptionInfo &exception)
{
    const QString head = ktExceptionDetailsForLogAndAlert(exception) + u"\nTerminating application because of exception "_s + exception.description();
    // Symbols win over raw addresses when both are present. An address of 4096 is written as
    // "0x1000".
    if (exception.callStackSymbols)
        return head + u" with stack addresses ("_s + exception.callStackSymbols->join(u",\n"_s) + u')';
    if (exception.callStackReturnAddresses) {
        QStringList addresses;
        for (quintptr address : *exception.callStackReturnAddresses)
            addresses << u"0x"_s + QString::number(address, 16);
        return head + u" with stack addresses ("_s + addresses.join(u", "_s) + u')';
    }
    return head;
}

bool ktReportException(const KTExceptionInfo &exception)
{
    const bool ignore = ktShouldIgnoreException(exception);
    const QString description = exceptionDescriptionForLog(exception);
    if (ignore)
        qCWarning(lcKTUIKit, "Ignoring uncaught exception: %ls", qUtf16Printable(description));
    else
        qCCritical(lcKTUIKit, "Reporting exception: %ls", qUtf16Printable(description));
    return ignore;
}

void ktInstallTerminateHandler()
{
    // Since only the first call sets the handler, one that other code installs afterwards stays in
    // place.
    static std::once_flag once;
    std::call_once(once, [] { std::set_terminate(logTerminatingException); });
}
