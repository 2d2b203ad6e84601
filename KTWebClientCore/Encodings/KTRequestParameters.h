#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class KTHTTPRequest;
namespace platform
{
class URLRequest;
}

/** What a request that posts form fields offers: each field's values as bytes. The posting calls implement it. */
class KTWEBCLIENTCORE_EXPORT KTFormParametersProviding
{
public:
    virtual ~KTFormParametersProviding();
    virtual QMap<QString, QList<QByteArray>> formParametersAsKeyValueDictionary() const = 0;
};

/** One parameter's values: texts from a URL query or a URL-encoded body, or bytes of a posted form. */
using KTRequestParameterValues = std::variant<QStringList, QList<QByteArray>>;
using KTCombinedRequestParameters = QMap<QString, KTRequestParameterValues>;

/** The body as text parsed as URL-encoded pairs; nothing without a body or with one that is not UTF-8. */
KTWEBCLIENTCORE_EXPORT std::optional<KTURLEncodedParameters> postDataAsDictionaryFromURLEncodedParameters(const KTHTTPRequest &request);
/** The same of a platform request, whose missing body reads as empty text (an empty result). */
KTWEBCLIENTCORE_EXPORT std::optional<KTURLEncodedParameters> postDataAsDictionaryFromURLEncodedParameters(const platform::URLRequest &request);
/** The response text parsed as URL-encoded pairs; nothing without response text. */
KTWEBCLIENTCORE_EXPORT std::optional<KTURLEncodedParameters> responseAsDictionaryFromURLEncodedParameters(const KTHTTPRequest &request);

/**
 * Every parameter of the request, later steps replacing a key's whole list: the URL's query, then a URL-encoded
 * body (when the content type is exactly the form type), then the form fields of a request that provides them.
 */
KTWEBCLIENTCORE_EXPORT KTCombinedRequestParameters ktKeyValueDictionaryFromCombinedRequestParameters(const KTHTTPRequest &request);
KTWEBCLIENTCORE_EXPORT KTCombinedRequestParameters ktKeyValueDictionaryFromCombinedRequestParameters(const platform::URLRequest &request);
