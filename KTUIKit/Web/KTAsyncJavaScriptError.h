#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <QString>

#include <stdexcept>

/**
 * Why an asynchronous script call gave no result: the page's function threw (description is the page's
 * String() of what it threw), or the script could not be evaluated at all (a syntax error, or no page).
 */
class KTUIKITWEB_EXPORT KTAsyncJavaScriptError : public std::runtime_error
{
public:
    enum class Kind { javaScriptThrew, evaluationFailed };

    KTAsyncJavaScriptError(Kind kind, const QString &description);

    static KTAsyncJavaScriptError javaScriptThrew(const QString &description) { return {Kind::javaScriptThrew, description}; }

    Kind kind() const { return m_kind; }
    /** The localized description: what the page threw, as its string form. */
    const QString &description() const { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};
