#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QString>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>

namespace platform
{

/**
 * An error as reported across library boundaries: a domain, a code within it and a user-info map.
 *
 * The user-info keys below carry the sentence a person reads, the reason behind it and, where one
 * error wraps another, the underlying error (stored as a platform::Error in a QVariant).
 */
class PLATFORMCORE_EXPORT Error
{
public:
    static inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
    static inline const QString LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
    static inline const QString LocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
    static inline const QString UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
    static inline const QString FilePathKey = QStringLiteral("NSFilePath");
    static inline const QString URLKey = QStringLiteral("NSURL");

    Error() = default;
    Error(QString domain, long code, QVariantMap userInfo = {});

    /** Convenience for the common case of a domain, a code and a sentence for people. */
    static Error withDescription(QString domain, long code, const QString &description, const QString &failureReason = {});

    const QString &domain() const { return m_domain; }
    long code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    /** The sentence for people: the user-info description, else a generic sentence naming the domain and code. */
    QString localizedDescription() const;
    /** The failure reason from the user info, or an empty string. */
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    /** The wrapped error, if the user info holds one. */
    std::optional<Error> underlyingError() const;

    Error withUserInfoValue(const QString &key, const QVariant &value) const;
    Error withUnderlyingError(const Error &underlying) const;

    bool isNull() const { return m_domain.isEmpty(); }
    bool operator==(const Error &other) const;

private:
    QString m_domain;
    long m_code = 0;
    QVariantMap m_userInfo;
};

/** An exception carrying a platform::Error, for code that reports failures by throwing across a boundary. */
class PLATFORMCORE_EXPORT ErrorException : public std::exception
{
public:
    explicit ErrorException(Error error);
    const Error &error() const { return m_error; }
    const char *what() const noexcept override;

private:
    Error m_error;
    QByteArray m_what;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Error)
