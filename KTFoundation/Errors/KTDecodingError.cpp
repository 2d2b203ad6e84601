/*
 * Builds the what() text up front: path "a", "b" with "missing" gives "a.b: missing".
 */
#include <KTFoundation/Errors/KTDecodingError.h>

using namespace Qt::StringLiterals;

// The text is built from the members because the parameters have already been moved from; m_what
// must therefore stay declared after them.
KTDecodingError::KTDecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
    , m_what(QString(m_codingPath.join(u'.') % u": "_s % m_debugDescription).toUtf8())
{
}
