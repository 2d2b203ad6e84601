/*
 * Checks how the parameters of a request's query, URL-encoded body and form fields are merged into
 * one dictionary, for KTHTTPRequest and platform::URLRequest alike. A key's value is either a list
 * of texts or a list of byte arrays, and a later source replaces the whole list of an earlier one.
 * Bodies are also decoded on their own, including missing ones and ones that are not UTF-8. The
 * tests change one request step by step, so the order of setters and expectations matters.
 */
#include <KTWebClientCore/Encodings/KTRequestParameters.h>

#include <KTFoundation/HTTP/KTHTTPRequest.h>

#include <Platform/Network/URLRequest.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class FormRequest : public KTHTTPRequest, public KTFormParametersProviding
{
public:
    explicit FormRequest(const QUrl &url)
        : KTHTTPRequest(url)
    {
    }
    // The explicit length keeps the zero byte from ending the literal, and 0xFF never occurs in
    // UTF-8, so this value cannot pass as text.
    QMap<QString, QList<QByteArray>> formParametersAsKeyValueDictionary() const override { return {{u"b"_s, {QByteArray("\x00\xFF", 2)}}, {u"f"_s, {"file"}}}; }
};

// A value held as bytes gives an empty list, so the comparison fails instead of std::get throwing.
QStringList texts(const KTCombinedRequestParameters &parameters, const QString &key)
{
    const KTRequestParameterValues values = parameters.value(key);
    const auto *list = std::get_if<QStringList>(&values);
    return list ? *list : QStringList();
}
} // namespace

TEST(KTRequestParameters, CombinedParameters)
{
    const auto request = KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/post?a=1&q=x"_s));
    request->setHTTPMethod(u"POST"_s);
    request->setRequestContentType(u"application/x-www-form-urlencoded; charset=utf-8"_s);
    request->setPostDataFromString(u"a=2&b=3"_s);
    const auto combined = ktKeyValueDictionaryFromCombinedRequestParameters(*request);
    EXPECT_EQ(texts(combined, u"a"_s), QStringList {u"2"_s}) << "the body's list replaces the query's";
    EXPECT_EQ(texts(combined, u"b"_s), QStringList {u"3"_s});
    EXPECT_EQ(texts(combined, u"q"_s), QStringList {u"x"_s});

    // Another content type: the body is not read.
    request->setRequestContentType(u"text/plain"_s);
    // "b" occurs only in the body, so its absence shows that the body was skipped.
    EXPECT_FALSE(ktKeyValueDictionaryFromCombinedRequestParameters(*request).contains(u"b"_s));

    // Form fields come last, as bytes, and replace a key's texts.
    const auto form = KTHTTPRequest::make<FormRequest>(QUrl(u"https://example.org/post?b=query"_s));
    const auto withForm = ktKeyValueDictionaryFromCombinedRequestParameters(*form);
    // Asserted, because std::get on the next line throws for the other alternative.
    ASSERT_TRUE(std::holds_alternative<QList<QByteArray>>(withForm.value(u"b"_s)));
    EXPECT_EQ(std::get<QList<QByteArray>>(withForm.value(u"b"_s)), QList<QByteArray> {QByteArray("\x00\xFF", 2)});
    EXPECT_TRUE(ktKeyValueDictionaryFromCombinedRequestParameters(*KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/"_s))).isEmpty());
}

TEST(KTRequestParameters, BodiesOfBothRequestKinds)
{
    const auto request = KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/"_s));
    EXPECT_FALSE(postDataAsDictionaryFromURLEncodedParameters(*request)) << "no body, no dictionary";
    request->setPostData(QByteArray("k=\xFF"));
    EXPECT_FALSE(postDataAsDictionaryFromURLEncodedParameters(*request)) << "a body that is not UTF-8";
    request->setPostDataFromString(u"k=v&k=w"_s);
    // A repeated key collects its values in order.
    EXPECT_EQ(postDataAsDictionaryFromURLEncodedParameters(*request)->value(u"k"_s), (QStringList {u"v"_s, u"w"_s}));
    EXPECT_FALSE(responseAsDictionaryFromURLEncodedParameters(*request));

    platform::URLRequest platformRequest(QUrl(u"https://example.org/?a=1"_s));
    // Differs from KTHTTPRequest above, where a missing body gives no dictionary at all.
    EXPECT_TRUE(postDataAsDictionaryFromURLEncodedParameters(platformRequest)->isEmpty()) << "a missing body reads as empty text";
    platformRequest.setHTTPBody(QByteArray("a=2"));
    // The value comes first here, then the field name.
    platformRequest.setValueForHTTPHeaderField(u"application/x-www-form-urlencoded"_s, u"Content-Type"_s);
    EXPECT_EQ(texts(ktKeyValueDictionaryFromCombinedRequestParameters(platformRequest), u"a"_s), QStringList {u"2"_s});
    platformRequest.setHTTPBody(QByteArray("a=\xFF"));
    EXPECT_FALSE(postDataAsDictionaryFromURLEncodedParameters(platformRequest));
    // The unreadable body adds nothing, so the query's "1" remains.
    EXPECT_EQ(texts(ktKeyValueDictionaryFromCombinedRequestParameters(platformRequest), u"a"_s), QStringList {u"1"_s});
}
