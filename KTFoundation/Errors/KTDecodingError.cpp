#include <KTFoundation/Errors/KTDecodingError.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>

using namespace Qt::StringLiterals;

KTDecodingError::KTDecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
    , m_what(QString(m_codingPath.join(u'.') % u": "_s % m_debugDescription).toUtf8())
{
}

const QString KTDecodingError::DebugDescriptionKey = u"NSDebugDescription"_s;
const QString KTDecodingError::CodingPathKey = u"NSCodingPath"_s;

platform::Error KTDecodingError::toPlatformError() const
{
    const bool missing = m_kind == Kind::keyNotFound || m_kind == Kind::valueNotFound;
    return platform::Error(KTCocoaErrorDomain, missing ? CoderValueNotFoundErrorCode : CoderReadCorruptErrorCode,
        QVariantMap {{DebugDescriptionKey, m_debugDescription}, {CodingPathKey, m_codingPath}});
}
