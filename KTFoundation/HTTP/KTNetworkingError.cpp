/*
 * Describes failed requests as errors with a domain, a code and a user-info map, and turns them
 * into text for display and for logs. Factories choose the code and fill the map; the description
 * methods later read the same keys back, so writer and reader must agree on key and value type. An
 * older dictionary form of error travels as the user info of one dedicated code, and the accessors
 * for its parts answer only for that code. Errors of other domains can be wrapped too and are
 * described by the platform's text.
 */
#include "KTNetworkingError.h"

#include <KTFoundation/Errors/KTErrorUtilities.h>
#include <KTFoundation/HTTP/KTHTTPText_p.h>
#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTFoundation/System/KTFoundationBundle.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/Network/URLError.h>

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

const QString KTNetworkingDomain = u"KTNetworkingDomain"_s;
// Written by the HTTP status factories and read back when an HTTP status error is described.
const QString KTNetworkingErrorUserInfoStatusCodeKey = u"HTTPStatusCode"_s;
// Holds a number of seconds, which may have a fraction; the description drops it.
const QString KTNetworkingErrorTimeoutDurationKey = u"TimeoutDuration"_s;

const QString QKErrorTitle = u"QKErrorTitle"_s;
const QString QKErrorTitleGetPost = u"Get Post Error"_s;
const QString QKErrorTitleGetCategories = u"Get Weblog Categories Error"_s;
const QString QKErrorTitleDeletePost = u"Delete Post Error"_s;
const QString QKErrorTitleDeletePage = u"Delete Post Error"_s;
const QString QKErrorTitleUploadFile = u"Upload File Error"_s;
const QString QKErrorTitlePostToWeblog = u"Post to Weblog Error"_s;
const QString QKErrorTitleAddCategory = u"Add Category Error"_s;
// This key, like those for no data, parse and fault, marks a kind of error by being present with a
// valid value. The value is not looked at, so even a stored false counts.
const QString QKErrorDownload = u"QKDownloadError"_s;
const QString QKErrorNoData = u"QKNoDataError"_s;
const QString QKErrorParse = u"QKParseError"_s;
const QString QKErrorParseTitle = u"QKParseErrorTitle"_s;
const QString QKErrorParseMessage = u"QKParseErrorMessage"_s;
const QString QKErrorLearnMoreWebLink = u"QKErrorLearnMoreWebLink"_s;
const QString QKErrorFault = u"QKFault"_s;
const QString QKErrorFaultString = u"QKFaultString"_s;
const QString QKErrorFaultCode = u"QKFaultCode"_s;
const QString QKErrorStatusCode = u"QKStatusCode"_s;
const QString QKErrorBaseMessage = u"QKErrorBaseMessage"_s;
const QString QKErrorMessage = u"QKErrorMessage"_s;
const QString QKErrorNoAPIForWeblogTitle = u"Weblog API Error"_s;
const QString QKErrorWindow = u"QKErrorWindow"_s;

namespace
{

QString kitText(const QString &key)
{
    return KTFoundationLocalizedString(key);
}

// The legacy labels come from the application's own table.
QString mainText(const QString &key)
{
    return platform::Bundle::mainBundle().localizedString(key);
}

// Accepts only a value stored as a string; a number is not converted. A stored empty string is
// returned as such, which keeps it apart from a missing one.
std::optional<QString> stringValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// A value of the wrong kind or a missing one reads as 0.
long integerValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // The conversion also succeeds for numeric text, hence the type check: the number 404 gives
    // 404, the string "404" gives 0.
    return ok && value.typeId() != QMetaType::QString ? long(number) : 0;
}

bool isURLLoadingDomain(const QString &domain)
{
    return domain == platform::URLErrorDomain;
}

// The platform's own sentence: the user-info description, else the URL session's fixed text for its codes.
QString platformDescription(const platform::Error &error)
{
    if (!error.userInfo().contains(platform::Error::LocalizedDescriptionKey) && isURLLoadingDomain(error.domain()))
        return platform::urlErrorDescription(static_cast<platform::URLErrorCode>(error.code()));
    // The qualified call reaches the base implementation even when `error` is a KTNetworkingError,
    // whose own localizedDescription() leads back to this function.
    return error.platform::Error::localizedDescription();
}

} // namespace

KTNetworkingError::KTNetworkingError(QString domain, long code, QVariantMap userInfo)
    : platform::Error(std::move(domain), code, std::move(userInfo))
{
}

// Takes over domain, code and user info as they are. An error from a foreign domain keeps it and
// is therefore described by platformDescription().
KTNetworkingError::KTNetworkingError(const platform::Error &error)
    : platform::Error(error)
{
}

KTNetworkingError KTNetworkingError::networkingErrorWithCode(long code, const QVariantMap &userInfo)
{
    return KTNetworkingError(KTNetworkingDomain, code, userInfo);
}

KTNetworkingError KTNetworkingError::authenticationError()
{
    return networkingErrorWithCode(KTNetworkingErrorCodeAuthenticationFailed);
}

// The stored text, such as "HTTP Error 401", is for readers of the user info.
// localizedDescription() goes by the code and gives the authentication sentence instead.
KTNetworkingError KTNetworkingError::authenticationErrorWithStatusCode(long statusCode)
{
    return networkingErrorWithCode(KTNetworkingErrorCodeAuthenticationFailed,
        {{KTNetworkingErrorUserInfoStatusCodeKey, qlonglong(statusCode)}, {platform::Error::LocalizedDescriptionKey, u"HTTP Error %1"_s.arg(statusCode)}});
}

// A 401 or 403 becomes an authentication error and `errorString` is dropped. A 500 with "Oops"
// becomes an HTTP status error that holds both, yet localizedDescription() builds its sentence
// from the number: "Unexpected response code 500" before translation.
KTNetworkingError KTNetworkingError::httpErrorWithStatusCode(long statusCode, const std::optional<QString> &errorString)
{
    if (statusCodeRepresentsAuthenticationError(statusCode))
        return authenticationErrorWithStatusCode(statusCode);
    QVariantMap userInfo {{KTNetworkingErrorUserInfoStatusCodeKey, qlonglong(statusCode)}};
    if (errorString)
        userInfo.insert(platform::Error::LocalizedDescriptionKey, *errorString);
    return networkingErrorWithCode(KTNetworkingErrorCodeHTTPStatus, userInfo);
}

KTNetworkingError KTNetworkingError::networkingErrorWithSessionDataTaskError(const platform::Error &error)
{
    // Both ends of the range count: -1200 and -1206 become a secure connection error, -1199 and
    // -1207 do not. The domain test comes first because the same numbers may mean something else
    // in another domain. The original error stays reachable as the underlying one.
    if (isURLLoadingDomain(error.domain()) && error.code() <= -1200 && error.code() >= -1206)
        return networkingErrorWithCode(KTNetworkingErrorCodeSecureConnectionFailed, {{platform::Error::UnderlyingErrorKey, QVariant::fromValue(error)}});
    // Only domain and code are carried over. Without a description in the user info, a URL loading
    // error is then described by the fixed text for its code.
    return KTNetworkingError(error.domain(), error.code());
}

KTNetworkingError KTNetworkingError::userCancelledError()
{
    return KTNetworkingError(ktUserCancelledError());
}

// The factory for HTTP errors and the status description both ask this method, so a status is
// treated as an authentication failure in both or in neither.
bool KTNetworkingError::statusCodeRepresentsAuthenticationError(long statusCode)
{
    return statusCode == 401 || statusCode == 403;
}

QString KTNetworkingError::localizedDescriptionForAuthenticationFailed()
{
    return kitText(u"Authentication failed."_s);
}

QString KTNetworkingError::localizedDescriptionForStatusCodeError(long statusCode)
{
    if (statusCodeRepresentsAuthenticationError(statusCode))
        return localizedDescriptionForAuthenticationFailed();
    if (statusCode == 404)
        return kitText(u"The specified URL could not be found (HTTP status 404)."_s);
    // The digits are written without grouping, so 1234 stays "1234". An error whose status is
    // missing or not numeric arrives here as 0.
    return kthttp::fillFormat(kitText(u"Unexpected response code %d"_s), {QString::number(statusCode)});
}

std::optional<QString> KTNetworkingError::localizedDescriptionForModernError() const
{
    // Has to come before the switch: a foreign domain's code may equal one of the codes below and
    // would get an unrelated sentence.
    if (domain() != KTNetworkingDomain)
        return platformDescription(*this);
    switch (code()) {
    case KTNetworkingErrorCodeNoHost:
        return kitText(u"Error getting the host from the URL"_s);
    case KTNetworkingErrorCodeAuthenticationFailed:
        return localizedDescriptionForAuthenticationFailed();
    case KTNetworkingErrorCodeSecureConnectionFailed:
        return kitText(
            u"A secure connection could not be established. Your site may be configured with an encryption certificate that is not trusted by this device."_s);
    case KTNetworkingErrorCodeHTTPStatus:
        return localizedDescriptionForStatusCodeError(integerValue(userInfo(), KTNetworkingErrorUserInfoStatusCodeKey));
    case KTNetworkingErrorCodeLegacyDictionary:
        return localizedDescriptionForLoggingFromLegacyDictionary();
    case KTNetworkingErrorCodeTimedOut: {
        bool ok = false;
        const double seconds = userInfo().value(KTNetworkingErrorTimeoutDurationKey).toDouble(&ok);
        // Cuts toward zero, so 59.9 gives 59. A missing, non-numeric or infinite value gives 0;
        // the finite check matters because converting infinity or NaN to an integer is undefined.
        const long whole = ok && std::isfinite(seconds) ? long(std::trunc(seconds)) : 0;
        // Unlike the status code, the duration is formatted by the default locale, so 1200 may
        // show a group separator.
        return kthttp::fillFormat(kitText(u"timed out after %ld seconds"_s), {QLocale().toString(qlonglong(whole))});
    }
    default:
        return kthttp::fillFormat(kitText(u"Unknown request error, code: %ld"_s), {QString::number(code())});
    }
}

QString KTNetworkingError::localizedDescription() const
{
    if (const auto modern = localizedDescriptionForModernError())
        return *modern;
    const QString legacy = localizedDescriptionFromLegacyDictionary();
    return legacy.isEmpty() ? platformDescription(*this) : legacy;
}

// Puts a prefix before the same text that localizedDescription() shows. A legacy dictionary with
// only the download marker gives "Networking error: --Download Error--" when no translation
// applies.
std::optional<QString> KTNetworkingError::localizedDescriptionForLoggingFromModernError() const
{
    const auto modern = localizedDescriptionForModernError();
    if (!modern)
        return std::nullopt;
    return kthttp::fillFormat(kitText(u"Networking error: %@"_s), {*modern});
}

QString KTNetworkingError::localizedDescriptionForLogging() const
{
    if (const auto modern = localizedDescriptionForLoggingFromModernError())
        return *modern;
    if (domain() == KTNetworkingDomain && code() == KTNetworkingErrorCodeLegacyDictionary)
        return localizedDescriptionForLoggingFromLegacyDictionary();
    return localizedDescription();
}

// A missing or empty dictionary means there was no error, so the caller gets nothing rather than
// an error without details.
std::optional<KTNetworkingError> KTNetworkingError::errorWithLegacyErrorDictionary(const std::optional<QVariantMap> &dictionary)
{
    if (!dictionary || dictionary->isEmpty())
        return std::nullopt;
    return networkingErrorWithCode(KTNetworkingErrorCodeLegacyDictionary, *dictionary);
}

// The gate for the instance accessors below. Other errors give nothing even if their user info
// happens to hold one of the legacy keys.
std::optional<QVariantMap> KTNetworkingError::legacyErrorDictionary() const
{
    if (domain() == KTNetworkingDomain && code() == KTNetworkingErrorCodeLegacyDictionary)
        return userInfo();
    return std::nullopt;
}

bool KTNetworkingError::errorIsDownloadError(const QVariantMap &dictionary)
{
    return dictionary.value(QKErrorDownload).isValid();
}

bool KTNetworkingError::errorIsNoDataError(const QVariantMap &dictionary)
{
    return dictionary.value(QKErrorNoData).isValid();
}

bool KTNetworkingError::errorIsParseError(const QVariantMap &dictionary)
{
    return dictionary.value(QKErrorParse).isValid();
}

bool KTNetworkingError::errorIsFaultError(const QVariantMap &dictionary)
{
    return dictionary.value(QKErrorFault).isValid();
}

// Pairs the gate with the static marker test. The static form works on a bare dictionary, so it
// can be used before an error has been made from it.
bool KTNetworkingError::isDownloadError() const
{
    const auto legacy = legacyErrorDictionary();
    return legacy && errorIsDownloadError(*legacy);
}

bool KTNetworkingError::isNoDataError() const
{
    const auto legacy = legacyErrorDictionary();
    return legacy && errorIsNoDataError(*legacy);
}

bool KTNetworkingError::isParseError() const
{
    const auto legacy = legacyErrorDictionary();
    return legacy && errorIsParseError(*legacy);
}

bool KTNetworkingError::isFaultError() const
{
    const auto legacy = legacyErrorDictionary();
    return legacy && errorIsFaultError(*legacy);
}

std::optional<QString> KTNetworkingError::parseErrorTitle() const
{
    // An error that is not a legacy one is read as an empty map, so it gives nothing, just like a
    // legacy error without a title.
    return stringValue(legacyErrorDictionary().value_or(QVariantMap()), QKErrorParseTitle);
}

std::optional<QString> KTNetworkingError::parseErrorMessage() const
{
    return stringValue(legacyErrorDictionary().value_or(QVariantMap()), QKErrorParseMessage);
}

std::optional<QString> KTNetworkingError::faultString() const
{
    return stringValue(legacyErrorDictionary().value_or(QVariantMap()), QKErrorFaultString);
}

// Gives 0 for an error that is not a legacy one, a missing code and a code stored as text, so 0
// alone does not prove that a fault code was there.
long KTNetworkingError::faultCode() const
{
    return integerValue(legacyErrorDictionary().value_or(QVariantMap()), QKErrorFaultCode);
}

long KTNetworkingError::statusCodeForError(const QVariantMap &dictionary)
{
    // An absent status gives -1, while one present but not numeric gives 0. For download errors
    // both lead to the message that the server did not respond.
    if (!dictionary.value(QKErrorStatusCode).isValid())
        return -1;
    return integerValue(dictionary, QKErrorStatusCode);
}

// The code is tested before the no-data flag, so the flag counts only once a status has arrived.
// With the flag set, -1 gives "the server did not respond." and 200 gives "empty response.";
// without it, 500 gives "unexpected response code 500."
QString KTNetworkingError::errorMessageForDownloadErrorCode(long code, bool isNoDataError)
{
    if (code < 1)
        return kitText(u"the server did not respond."_s);
    if (isNoDataError)
        return kitText(u"empty response."_s);
    return kthttp::fillFormat(kitText(u"unexpected response code %ld."_s), {QString::number(code)});
}

// The order of the tests decides when several markers are present: download wins over parse, and
// parse over fault. An empty result means that there is no specific message, so callers must be
// ready for it.
QString KTNetworkingError::errorMessageForSpecifiedErrorType(const QVariantMap &dictionary)
{
    if (errorIsDownloadError(dictionary))
        return errorMessageForDownloadErrorCode(statusCodeForError(dictionary), errorIsNoDataError(dictionary));
    if (errorIsParseError(dictionary)) {
        const auto title = stringValue(dictionary, QKErrorParseTitle);
        const auto message = stringValue(dictionary, QKErrorParseMessage);
        // Both parts are needed, since one alone would leave a stray colon. Empty strings still
        // pass, because only missing or non-string values give nothing.
        if (!title || !message)
            return QString();
        return kthttp::fillFormat(kitText(u"%@: %@"_s), {*title, *message});
    }
    if (errorIsFaultError(dictionary))
        return stringValue(dictionary, QKErrorFaultString).value_or(QString());
    return QString();
}

QString KTNetworkingError::legacyErrorTitle() const
{
    const auto title = stringValue(legacyErrorDictionary().value_or(QVariantMap()), QKErrorTitle);
    // A missing title, an empty one and an error that is not a legacy one all fall back to the
    // failure reason.
    if (title && !title->isEmpty())
        return *title;
    return localizedFailureReason();
}

QString KTNetworkingError::localizedDescriptionFromLegacyDictionary() const
{
    // Reads the user info directly rather than through legacyErrorDictionary(), so the fault
    // string is found whatever the domain and code are.
    const auto fault = stringValue(userInfo(), QKErrorFaultString);
    if (fault && !fault->isEmpty())
        return *fault;
    return kitText(u"Unknown Error."_s);
}

// The sections are independent and add up, unlike the single choice in
// errorMessageForSpecifiedErrorType(). A dictionary marked as both download and no-data error
// gives two lines, in that order. Without any marker the result is empty.
QString KTNetworkingError::localizedDescriptionForLoggingFromLegacyDictionary() const
{
    QString text;
    if (isDownloadError())
        text += mainText(u"--Download Error--"_s) + u'\n';
    if (isNoDataError())
        text += mainText(u"--No Data Error--"_s) + u'\n';
    if (isParseError()) {
        text += mainText(u"--Parse Error--"_s) + u'\n';
        // A missing title or message leaves its label with nothing after it, so the log still
        // shows that the part was absent.
        text += mainText(u"Parse Error Title: "_s) + parseErrorTitle().value_or(QString()) + u'\n';
        text += mainText(u"Parse Error Message: "_s) + parseErrorMessage().value_or(QString()) + u'\n';
    }
    if (isFaultError()) {
        text += mainText(u"--Fault Error--"_s) + u'\n';
        text += kthttp::fillFormat(mainText(u"Fault code: %ld"_s), {QString::number(faultCode())}) + u'\n';
        text += mainText(u"Fault string: "_s) + faultString().value_or(QString()) + u'\n';
    }
    // Each section ends its lines with a newline; trimming removes the last one.
    return ktStringByTrimmingWhitespaceAndNewlines(text);
}

// Only a negative code in KTNetworkingDomain chooses the wording that blames the server; zero,
// positive codes and other domains get the general one. Both texts still hold the placeholders
// that errorMessageFromTemplate() fills, and end in a space so that details can follow.
QString KTNetworkingError::baseTemplateForPresentingError(const platform::Error &error)
{
    if (error.domain() == KTNetworkingDomain && error.code() < 0)
        return kitText(u"Can\\U2019t %command% for %weblog% because the server reported an error: "_s);
    return kitText(u"Can\\U2019t %command% for %weblog% because an error occurred: "_s);
}

QString KTNetworkingError::errorMessageFromTemplate(
    const QString &templateText, const std::optional<QString> &weblogName, const std::optional<QString> &commandName)
{
    QString text = ktStringByReplacingOccurrencesOfString(templateText, u"%weblog%"_s, weblogName);
    // Only the command is lowered, to sit inside a sentence; the weblog keeps its spelling.
    // "%command% for %weblog%" with "Edit Post" and "My Blog" gives "edit post for My Blog". A
    // missing command is passed on as missing, not as empty text.
    return ktStringByReplacingOccurrencesOfString(text, u"%command%"_s, commandName ? std::optional<QString>(commandName->toLower()) : std::nullopt);
}
