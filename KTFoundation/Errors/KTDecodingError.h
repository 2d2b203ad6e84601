#pragma once

#include <KTFoundation/ktfoundation_export.h>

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

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
    QByteArray m_what;
};
