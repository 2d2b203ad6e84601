#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

/**
 * A failure to decode one of the model's JSON forms.
 *
 * It names what went wrong, where (the coding path: member keys and "Index n" for array elements, outermost
 * first) and a short description for logs. Decoding a larger document lets the innermost error through,
 * with the path of the enclosing members added in front.
 */
class VANTRELFOUNDATION_EXPORT DecodingError : public std::exception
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

    DecodingError(Kind kind, QStringList codingPath, QString debugDescription);

    Kind kind() const noexcept { return m_kind; }
    const QStringList &codingPath() const noexcept { return m_codingPath; }
    const QString &debugDescription() const noexcept { return m_debugDescription; }
    const char *what() const noexcept override { return m_what.constData(); }

    /** The same error one level further in: `component` goes in front of the coding path. */
    DecodingError nestedIn(const QString &component) const;

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
    QByteArray m_what;
};
