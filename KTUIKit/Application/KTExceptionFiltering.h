#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

/**
 * An exception as the application's exception filter sees it: a name, an optional reason and, when known,
 * the call stack. C++ exceptions give their type name and what(); the platform exceptions that the ignore
 * rules name never occur here, so those rules never match, but the table stays as it is.
 */
struct KTUIKIT_EXPORT KTExceptionInfo
{
    QString name;
    std::optional<QString> reason;
    std::optional<QStringList> callStackSymbols;
    std::optional<QList<quintptr>> callStackReturnAddresses;

    /** The exception's type name (demangled) and its what(). */
    static KTExceptionInfo fromException(const std::exception &exception);
    /** The exception currently being handled (inside a catch block or std::terminate), or "unknown exception". */
    static KTExceptionInfo fromCurrentException();

    /** "name: reason", or the name alone without a reason. */
    QString description() const;

    bool operator==(const KTExceptionInfo &) const = default;
};

/** Whether \a exception is the known remote-view assertion when ordering a window on screen (a text test). */
KTUIKIT_EXPORT bool KTExceptionIsRemoteViewOrderingAssertion(const KTExceptionInfo &exception);
/**
 * Nothing to do here: the window class whose assertion the patch silences does not exist on this platform.
 * Kept so that start-up runs the same steps everywhere.
 */
KTUIKIT_EXPORT void KTInstallRemoteViewPatches();

/** Whether \a exception is one the application ignores (the first matching rule of the ignore table). */
KTUIKIT_EXPORT bool ktShouldIgnoreException(const KTExceptionInfo &exception);
/** "Linux" and the system's user-visible version. */
KTUIKIT_EXPORT QString ktSystemVersionInfoForLog();
/** "System: …\nApplication: …\n<reason>". */
KTUIKIT_EXPORT QString ktExceptionDetailsForLogAndAlert(const KTExceptionInfo &exception);
/** The details, then "Terminating application because of exception …" with the stack when known. */
KTUIKIT_EXPORT QString exceptionDescriptionForLog(const KTExceptionInfo &exception);
/**
 * Logs \a exception: "Ignoring uncaught exception: …" for an ignored one, else "Reporting exception: …".
 * Answers whether it was ignored.
 */
KTUIKIT_EXPORT bool ktReportException(const KTExceptionInfo &exception);

/**
 * Installs a std::terminate handler that logs the description of the exception that ends the process
 * (with the stack at that point) before aborting. Installed once; later calls do nothing.
 */
KTUIKIT_EXPORT void ktInstallTerminateHandler();
