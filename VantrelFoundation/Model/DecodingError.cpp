/*
 * Composes the message once, in the constructor, so what() only hands out stored bytes; nestedIn()
 * goes through that constructor again to rebuild it.
 */
#include "DecodingError.h"

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
{
    // The components "clues" and "Index 2" read "clues.Index 2".
    const QString path = m_codingPath.isEmpty() ? QStringLiteral("<root>") : m_codingPath.join(QLatin1Char('.'));
    m_what = (path + QStringLiteral(": ") + m_debugDescription).toUtf8();
}

DecodingError DecodingError::nestedIn(const QString &component) const
{
    QStringList path = m_codingPath;
    path.prepend(component);
    return DecodingError(m_kind, std::move(path), m_debugDescription);
}
