/*
 * Holds an error as a domain, a code and a map of details, and wraps it in an exception where
 * failures are thrown. The readers look up fixed keys in the map and fall back when a value is
 * missing. The with... functions build new errors, so an existing one keeps its contents.
 */
#include "Error.h"

#include <QMetaType>

namespace platform
{

Error::Error(QString domain, long code, QVariantMap userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(std::move(userInfo))
{
}

Error Error::withDescription(QString domain, long code, const QString &description, const QString &failureReason)
{
    QVariantMap info;
    if (!description.isEmpty())
        info.insert(LocalizedDescriptionKey, description);
    if (!failureReason.isEmpty())
        info.insert(LocalizedFailureReasonKey, failureReason);
    return Error(std::move(domain), code, std::move(info));
}

QString Error::localizedDescription() const
{
    const QString description = m_userInfo.value(LocalizedDescriptionKey).toString();
    // An empty description counts as missing. Domain "Net" with code 7 then ends in "(Net error
    // 7.)".
    if (!description.isEmpty())
        return description;
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString Error::localizedFailureReason() const
{
    return m_userInfo.value(LocalizedFailureReasonKey).toString();
}

QString Error::localizedRecoverySuggestion() const
{
    return m_userInfo.value(LocalizedRecoverySuggestionKey).toString();
}

std::optional<Error> Error::underlyingError() const
{
    const QVariant value = m_userInfo.value(UnderlyingErrorKey);
    if (value.canConvert<Error>()) {
        Error underlying = value.value<Error>();
        // A stored error with an empty domain is null and is reported as no underlying error.
        if (!underlying.isNull())
            return underlying;
    }
    return std::nullopt;
}

Error Error::withUserInfoValue(const QString &key, const QVariant &value) const
{
    Error copy = *this;
    copy.m_userInfo.insert(key, value);
    return copy;
}

Error Error::withUnderlyingError(const Error &underlying) const
{
    return withUserInfoValue(UnderlyingErrorKey, QVariant::fromValue(underlying));
}

bool Error::operator==(const Error &other) const
{
    return m_domain == other.m_domain && m_code == other.m_code && m_userInfo == other.m_userInfo;
}

// m_what is built from m_error, as the parameter has been moved from by then; this relies on
// m_error being declared first.
ErrorException::ErrorException(Error error)
    : m_error(std::move(error))
    , m_what(m_error.localizedDescription().toUtf8())
{
}

// The UTF-8 text is a member, so the returned pointer does not refer to a temporary.
const char *ErrorException::what() const noexcept
{
    return m_what.constData();
}

} // namespace platform
