/*
 * Defines the kit's exception, a helper that throws it for programming mistakes, and a runner that
 * catches it around a block.
 */
#include <KTFoundation/Errors/KTException.h>

#include <QCoreApplication>

using namespace Qt::StringLiterals;

const QString KTProgrammerErrorExceptionName = u"Application Logic Error"_s;

// what() is noexcept, so its UTF-8 text is built here, from members initialised before m_what.
KTException::KTException(QString name, QString reason, QVariantMap userInfo)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_userInfo(std::move(userInfo))
    , m_what(QString(m_name % u": "_s % m_reason).toUtf8())
{
}

const char *KTException::what() const noexcept
{
    return m_what.constData();
}

void ktRaiseProgrammerErrorExceptionWithDescription(const QString &description)
{
    // The kit's string table is keyed by the English text, which is also the fallback.
    throw KTException(QCoreApplication::translate("KTFoundation", "Application Logic Error"), description);
}

// Runs the block on the calling thread. Other exception types pass through to the caller, as does
// anything the handler throws.
void ktPerformSynchronously(const std::function<void()> &block, const std::function<void(const KTException &)> &exceptionHandler)
{
    try {
        block();
    } catch (const KTException &exception) {
        // Without a handler the KTException is dropped and the call returns normally.
        if (exceptionHandler)
            exceptionHandler(exception);
    }
}
