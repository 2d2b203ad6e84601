#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>
#include <QVariantMap>

#include <optional>

/** The domain of the errors the networking layer makes. */
KTFOUNDATION_EXPORT extern const QString KTNetworkingDomain;
/** User-info key of an HTTP status code (a number). */
KTFOUNDATION_EXPORT extern const QString KTNetworkingErrorUserInfoStatusCodeKey;
/** User-info key of a request's time-out in seconds (a number). */
KTFOUNDATION_EXPORT extern const QString KTNetworkingErrorTimeoutDurationKey;

/** The codes of KTNetworkingDomain. */
enum KTNetworkingErrorCode : long {
    KTNetworkingErrorCodeLegacyDictionary = -2,
    KTNetworkingErrorCodeNoHost = 103,
    KTNetworkingErrorCodeAuthenticationFailed = 200,
    KTNetworkingErrorCodeSecureConnectionFailed = 201,
    KTNetworkingErrorCodeHTTPStatus = 202,
    KTNetworkingErrorCodeTimedOut = 204,
};

// Keys of the web-call layer's older error dictionary. The values, not the names, are what other code stores.
KTFOUNDATION_EXPORT extern const QString QKErrorTitle;
KTFOUNDATION_EXPORT extern const QString QKErrorTitleGetPost;
KTFOUNDATION_EXPORT extern const QString QKErrorTitleGetCategories;
KTFOUNDATION_EXPORT extern const QString QKErrorTitleDeletePost;
KTFOUNDATION_EXPORT extern const QString QKErrorTitleDeletePage;
KTFOUNDATION_EXPORT extern const QString QKErrorTitleUploadFile;
KTFOUNDATION_EXPORT extern const QString QKErrorTitlePostToWeblog;
KTFOUNDATION_EXPORT extern const QString QKErrorTitleAddCategory;
KTFOUNDATION_EXPORT extern const QString QKErrorDownload;
KTFOUNDATION_EXPORT extern const QString QKErrorNoData;
KTFOUNDATION_EXPORT extern const QString QKErrorParse;
KTFOUNDATION_EXPORT extern const QString QKErrorParseTitle;
KTFOUNDATION_EXPORT extern const QString QKErrorParseMessage;
KTFOUNDATION_EXPORT extern const QString QKErrorLearnMoreWebLink;
KTFOUNDATION_EXPORT extern const QString QKErrorFault;
KTFOUNDATION_EXPORT extern const QString QKErrorFaultString;
KTFOUNDATION_EXPORT extern const QString QKErrorFaultCode;
KTFOUNDATION_EXPORT extern const QString QKErrorStatusCode;
KTFOUNDATION_EXPORT extern const QString QKErrorBaseMessage;
KTFOUNDATION_EXPORT extern const QString QKErrorMessage;
KTFOUNDATION_EXPORT extern const QString QKErrorNoAPIForWeblogTitle;
KTFOUNDATION_EXPORT extern const QString QKErrorWindow;

/**
 * The one error type of the networking layer: a platform error with the descriptions worked out from its domain,
 * code and user info, and the wrapper of the web-call layer's older error dictionary (code -2).
 *
 * Its descriptions are fixed texts of the kit's string table; outside text (a URL, a server's message) is only
 * ever an argument or a user-info value.
 */
class KTFOUNDATION_EXPORT KTNetworkingError : public platform::Error
{
public:
    KTNetworkingError() = default;
    KTNetworkingError(QString domain, long code, QVariantMap userInfo = {});
    /** Any platform error seen as a networking error (domain, code and user info kept). */
    explicit KTNetworkingError(const platform::Error &error);

    static KTNetworkingError networkingErrorWithCode(long code, const QVariantMap &userInfo = {});
    static KTNetworkingError authenticationError();
    static KTNetworkingError authenticationErrorWithStatusCode(long statusCode);
    /** 401 and 403 give the authentication error; any other status code 202 with `errorString` as its description. */
    static KTNetworkingError httpErrorWithStatusCode(long statusCode, const std::optional<QString> &errorString);
    /** A transport error of a URL session: certificate and TLS failures become code 201, others keep domain and code only. */
    static KTNetworkingError networkingErrorWithSessionDataTaskError(const platform::Error &error);
    /** The user-cancelled error (the platform's general domain, code 3072). */
    static KTNetworkingError userCancelledError();
    static bool statusCodeRepresentsAuthenticationError(long statusCode);

    QString localizedDescription() const;
    std::optional<QString> localizedDescriptionForModernError() const;
    QString localizedDescriptionForLogging() const;
    std::optional<QString> localizedDescriptionForLoggingFromModernError() const;
    static QString localizedDescriptionForAuthenticationFailed();
    static QString localizedDescriptionForStatusCodeError(long statusCode);

    // The older error dictionary.
    static std::optional<KTNetworkingError> errorWithLegacyErrorDictionary(const std::optional<QVariantMap> &dictionary);
    std::optional<QVariantMap> legacyErrorDictionary() const;
    static bool errorIsDownloadError(const QVariantMap &dictionary);
    static bool errorIsNoDataError(const QVariantMap &dictionary);
    static bool errorIsParseError(const QVariantMap &dictionary);
    static bool errorIsFaultError(const QVariantMap &dictionary);
    bool isDownloadError() const;
    bool isNoDataError() const;
    bool isParseError() const;
    bool isFaultError() const;
    std::optional<QString> parseErrorTitle() const;
    std::optional<QString> parseErrorMessage() const;
    std::optional<QString> faultString() const;
    long faultCode() const;
    static long statusCodeForError(const QVariantMap &dictionary);
    static QString errorMessageForDownloadErrorCode(long code, bool isNoDataError);
    static QString errorMessageForSpecifiedErrorType(const QVariantMap &dictionary);
    QString legacyErrorTitle() const;
    std::optional<QString> legacyErrorExplanation() const { return std::nullopt; }
    QString localizedDescriptionFromLegacyDictionary() const;
    QString localizedDescriptionForLoggingFromLegacyDictionary() const;
    static QString baseTemplateForPresentingError(const platform::Error &error);
    static QString errorMessageFromTemplate(const QString &templateText, const std::optional<QString> &weblogName, const std::optional<QString> &commandName);
};
