/*
 * Holds an HTTP answer whose header names are brought to one spelling while it is built, so
 * repeated fields can be found by plain comparison and merged.
 */
#include "HTTPURLResponse.h"

using namespace Qt::StringLiterals;

namespace platform
{

HTTPURLResponse::HTTPURLResponse(QUrl url, int statusCode, const QList<HTTPHeaderField> &headerFields)
    : m_url(std::move(url))
    , m_statusCode(statusCode)
{
    for (const auto &[name, value] : headerFields) {
        const QString normalized = normalizedHeaderName(name);
        // Both sides are normalised, so "set-cookie" and "Set-Cookie" meet here and the later
        // value joins the field at the place the first one took.
        auto existing = std::find_if(m_headerFields.begin(), m_headerFields.end(), [&](const HTTPHeaderField &field) { return field.first == normalized; });
        if (existing == m_headerFields.end())
            m_headerFields.append({normalized, value});
        else
            existing->second += u", "_s + value;
    }
}

std::optional<QString> HTTPURLResponse::valueForHTTPHeaderField(const QString &name) const
{
    for (const auto &[fieldName, value] : m_headerFields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QString HTTPURLResponse::normalizedHeaderName(const QString &name)
{
    QString result = name.toLower();
    bool wordStart = true;
    // The first character and each one after a hyphen is raised: "x--id" becomes "X--Id".
    for (QChar &character : result) {
        if (wordStart)
            character = character.toUpper();
        wordStart = character == u'-';
    }
    return result;
}

} // namespace platform
