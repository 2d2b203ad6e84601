/*
 * Holds what a task will send and keeps its header fields in an ordered list searched without
 * regard to case. Setting replaces and adding joins, so neither creates a second field of the same
 * name.
 */
#include "URLRequest.h"

using namespace Qt::StringLiterals;

namespace platform
{

URLRequest::URLRequest(QUrl url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : m_url(std::move(url))
    , m_timeoutInterval(timeoutInterval)
    , m_cachePolicy(cachePolicy)
{
}

std::optional<QString> URLRequest::valueForHTTPHeaderField(const QString &name) const
{
    for (const auto &[fieldName, value] : m_headerFields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Walks the whole list: the first match takes the new name and value in place, later matches are
// erased. With A:1, B:2, a:3, setting "a" to 9 leaves a:9, B:2; passing no value leaves only B:2.
void URLRequest::setValueForHTTPHeaderField(const std::optional<QString> &value, const QString &name)
{
    auto it = m_headerFields.begin();
    bool replaced = false;
    while (it != m_headerFields.end()) {
        if (it->first.compare(name, Qt::CaseInsensitive) != 0) {
            ++it;
        } else if (value && !replaced) {
            *it = {name, *value};
            replaced = true;
            ++it;
        } else {
            it = m_headerFields.erase(it);
        }
    }
    if (value && !replaced)
        m_headerFields.append({name, *value});
}

void URLRequest::addValueForHTTPHeaderField(const QString &value, const QString &name)
{
    for (auto &field : m_headerFields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            // The stored spelling of the name stays; only the value grows.
            field.second += u", "_s + value;
            return;
        }
    }
    m_headerFields.append({name, value});
}

} // namespace platform
