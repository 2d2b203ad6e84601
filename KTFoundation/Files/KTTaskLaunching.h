#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

class QProcess;

/** The domain of errors from ktLaunch. */
KTFOUNDATION_EXPORT extern const QString KTFoundationTaskLaunchingDomain;
/** The program path is missing, names no executable file, or may not be run. */
inline constexpr qint64 KTFoundationTaskLaunchingInvalidArgumentError = 1;
/** The process could not be started for another reason. */
inline constexpr qint64 KTFoundationTaskLaunchingUnknownExceptionError = 2;

/**
 * Starts \a task (program and argument list as set on it; no shell is involved) and waits until it has
 * started. Returns true once it runs. On failure returns false and, when \a error is given, stores an error
 * of KTFoundationTaskLaunchingDomain whose user info holds only the failure reason; a program that is not an
 * executable file gives KTFoundationTaskLaunchingInvalidArgumentError with a sentence about paths and
 * permissions. Call on the thread that owns \a task.
 */
KTFOUNDATION_EXPORT bool ktLaunch(QProcess &task, platform::Error *error = nullptr);
