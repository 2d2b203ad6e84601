#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>

/**
 * A named exception with a reason, raised by the kit for programmer errors and broken data assumptions
 * (never for user input). Catch it at a boundary; no KTException may leave a slot or queued task.
 */
class KTFOUNDATION_EXPORT KTException : public std::exception
{
public:
    KTException(QString name, QString reason, QVariantMap userInfo = {});

    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    /** "name: reason" in UTF-8. */
    const char *what() const noexcept override;

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    QByteArray m_what;
};

/** The name of the exception raised by ktRaiseProgrammerErrorExceptionWithDescription (before localisation). */
KTFOUNDATION_EXPORT extern const QString KTProgrammerErrorExceptionName;

/**
 * Throws a KTException named "Application Logic Error" (localised) whose reason is `description`.
 * For broken internal assumptions only: a subclass that misses a required override, an impossible state.
 */
[[noreturn]] KTFOUNDATION_EXPORT void ktRaiseProgrammerErrorExceptionWithDescription(const QString &description);

/**
 * Runs `block` on the calling thread. A KTException it throws is handed to `exceptionHandler` and this
 * function then returns normally; exceptions of any other type pass through unchanged.
 */
KTFOUNDATION_EXPORT void ktPerformSynchronously(const std::function<void()> &block, const std::function<void(const KTException &)> &exceptionHandler);
