#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

/**
 * A failure to decode one of the kit's JSON forms: what went wrong, where (member keys, outermost first)
 * and a short description for logs. Decoders of larger documents catch it and add their own path.
 */
class KTFOUNDATION_EXPORT KTDecodingError : public std::exception
{
public:
    enum class Kind {
        /** A value of the wrong JSON type. */
        typeMismatch,
        /** A required value that is null. */
        valueNotFound,
        /** A required member that is absent. */
        keyNotFound,
        /** A value of the right type whose content cannot be used. */
        dataCorrupted,
    };

    KTDecodingError(Kind kind, QStringList codingPath, QString debugDescription);

    Kind kind() const noexcept { return m_kind; }
    const QStringList &codingPath() const noexcept { return m_codingPath; }
    const QString &debugDescription() const noexcept { return m_debugDescription; }
    const char *what() const noexcept override { return m_what.constData(); }

    /** Code of KTCocoaErrorDomain for damaged or mistyped data (typeMismatch, dataCorrupted). */
    static constexpr long CoderReadCorruptErrorCode = 4864;
    /** Code of KTCocoaErrorDomain for missing data (keyNotFound, valueNotFound). */
    static constexpr long CoderValueNotFoundErrorCode = 4865;
    /** User-info key of the description for logs. */
    static const QString DebugDescriptionKey;
    /** User-info key of the coding path, a QStringList. */
    static const QString CodingPathKey;

    /**
     * This error for a boundary that reports platform errors, with the domain and codes the platform's coders
     * report (KTCocoaErrorDomain, CoderReadCorruptErrorCode or CoderValueNotFoundErrorCode), the debug
     * description and the coding path in the user info.
     */
    platform::Error toPlatformError() const;

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
    QByteArray m_what;
};
