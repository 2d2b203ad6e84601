/*
 * Exercises the RPC, REST and posting calls: their state when new, the error they derive from
 * status and fault members, the diagnostics they add to log events, and the replacement of values
 * in logged JSON replies. Most tests set a call's state through its setters or hand it a canned
 * reply with answer(), then read the results back. The last test sends calls to a
 * LoopbackHTTPServer, where the same error and redaction rules must hold after a real exchange. A
 * failing status counts as an error once the response is also marked as read.
 */
#include "CallsTestSupport.h"

#include <KTWebClientCore/Calls/KTJSONPostingCall.h>
#include <KTWebClientCore/Calls/KTRESTCall.h>
#include <KTWebClientCore/Calls/KTRPCCall.h>
#include <KTWebClientCore/Calls/KTWebFormPostingCall.h>
#include <KTWebClientCore/Calls/KTWebFormURLEncodedRequest.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>

#include <gtest/gtest.h>

using namespace callstest;
using namespace Qt::StringLiterals;

namespace
{

// Used by the tests that send nothing; the exchange test takes its URLs from the running server.
const QUrl ServiceURL(u"https://service.example/api"_s);

/** A call whose fault members say what the test asks. */
class FaultyCall : public KTRPCCall
{
public:
    explicit FaultyCall(const QUrl &url)
        : KTRPCCall(url)
    {
    }
    // True whatever the status, so the legacy dictionary has entries even before a response has
    // arrived.
    bool isFault() const override { return true; }
    std::optional<QString> faultString() const override { return u"no such post"_s; }
    qint64 faultCode() const override { return 7; }
};

// Keeps the order of the event's diagnostics, because the caller checks which ones come last.
QStringList diagnosticIdentifiers(const KTNetworkLoggingEvent &event)
{
    QStringList identifiers;
    for (const auto &diagnostic : event.diagnostics)
        identifiers.append(diagnostic->identifier);
    return identifiers;
}

} // namespace

// All five kinds convert to a KTRPCCall pointer, so one loop can check the shared starting state:
// endpoint equal to the URL, no method name, nothing redacted, no fault and no error. The rows
// differ in HTTP method and content type.
TEST(KTRPCCall, NewCallsOfEveryKind)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<KTRPCCall> call;
        QString method;
        // A prefix rather than the full value: the multipart row stops inside the quoted boundary,
        // so the rest of the boundary may vary without failing the test.
        QString contentTypePrefix;
    };
    const Case cases[] = {
        {"RPC", KTHTTPRequest::make<KTRPCCall>(ServiceURL), u"GET"_s, QString()},
        {"REST", KTHTTPRequest::make<KTRESTCall>(ServiceURL), u"GET"_s, u"application/xml"_s},
        {"JSON posting", KTHTTPRequest::make<KTJSONPostingCall>(ServiceURL), u"POST"_s, u"application/xml"_s},
        {"multipart", KTHTTPRequest::make<KTWebFormPostingCall>(ServiceURL), u"POST"_s, u"multipart/form-data; boundary=\"=fenwary-party-time-"_s},
        {"URL-encoded", KTHTTPRequest::make<KTWebFormURLEncodedRequest>(ServiceURL), u"POST"_s, u"application/x-www-form-urlencoded"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call->endpointURL(), ServiceURL) << c.name;
        EXPECT_EQ(c.call->methodName(), QString()) << c.name;
        EXPECT_TRUE(c.call->redactedRequestParameters().isEmpty()) << c.name;
        EXPECT_TRUE(c.call->redactedResponseParameters().isEmpty()) << c.name;
        EXPECT_EQ(c.call->httpMethod(), c.method) << c.name;
        // A call may have no content type at all; value_or gives the comparison a string to work
        // on instead of dereferencing an empty optional.
        EXPECT_TRUE(c.call->requestContentType().value_or(QString()).startsWith(c.contentTypePrefix)) << c.name;
        EXPECT_FALSE(c.call->isFault()) << c.name;
        EXPECT_FALSE(c.call->networkingError()) << c.name;
        EXPECT_TRUE(c.call->legacyErrorDictionary().isEmpty()) << c.name;
    }
    // The endpoint starts as the URL and goes its own way afterwards.
    const auto call = KTHTTPRequest::make<KTRPCCall>(ServiceURL);
    call->setEndpointURL(QUrl(u"https://other.example/rpc"_s));
    // The request URL must survive a change of the endpoint, since the log events report the two
    // separately.
    EXPECT_EQ(call->URL(), ServiceURL);
}

// A status is a failure when it lies outside 200 to 299 and the response has been read. The rows
// sit on both edges: 199 and 300 fail, 200 and 299 do not, and a 404 that is not yet read leaves
// the dictionary empty.
TEST(KTRPCCall, LegacyDictionaryAndTheDerivedError)
{
    struct Case
    {
        const char *name;
        qint64 status;
        // Stands for the finished-reading flag; while it is false the status is not judged, which
        // is what leaves room for a retry.
        bool finished;
        bool fails;
    };
    const Case cases[] = {
        {"404 read", 404, true, true},
        {"199 read", 199, true, true},
        {"300 read", 300, true, true},
        {"200 read", 200, true, false},
        {"299 read", 299, true, false},
        {"404 not yet read", 404, false, false},
    };
    for (const Case &c : cases) {
        const auto call = KTHTTPRequest::make<KTRPCCall>(ServiceURL);
        call->setResponseStatusCode(c.status);
        call->setFinishedReading(c.finished);
        // Taken once and compared again below with the dictionary inside the derived error, so
        // both views of the failure must agree.
        const QVariantMap dictionary = call->legacyErrorDictionary();
        if (!c.fails) {
            EXPECT_TRUE(dictionary.isEmpty()) << c.name;
            EXPECT_FALSE(call->networkingError()) << c.name;
            continue;
        }
        // The map comparison is exact: a plain call with a failing status has these two keys and
        // no fault string or fault code.
        EXPECT_EQ(dictionary, (QVariantMap {{QKErrorFault, true}, {QKErrorStatusCode, qlonglong(c.status)}})) << c.name;
        const auto error = call->networkingError();
        // Fatal on purpose, because the next lines dereference the optional.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), KTNetworkingErrorCodeLegacyDictionary) << c.name;
        EXPECT_EQ(error->legacyErrorDictionary(), dictionary) << c.name;
        // The qualified name bypasses the override and reads what the base class has stored. It
        // stays empty because KTRPCCall works the error out when asked.
        EXPECT_FALSE(call->KTHTTPRequest::networkingError()) << c.name << ": the derived error is never stored";
    }

    // Faults of a subclass; a failing status then replaces the text flag with the Boolean.
    const auto faulty = KTHTTPRequest::make<FaultyCall>(ServiceURL);
    // No status has been set here, so the entries come from the fault members alone, and the flag
    // is the text "1" instead of a Boolean.
    EXPECT_EQ(
        faulty->legacyErrorDictionary(), (QVariantMap {{QKErrorFaultString, u"no such post"_s}, {QKErrorFault, u"1"_s}, {QKErrorFaultCode, qlonglong(7)}}));
    // Both setters are needed: a 500 that is not marked as read would leave the dictionary as it
    // was above.
    faulty->setResponseStatusCode(500);
    faulty->setFinishedReading(true);
    // The fault string and code stay, the flag under the same key turns from text to true, and the
    // status joins them, so three entries become four.
    EXPECT_EQ(faulty->legacyErrorDictionary(),
        (QVariantMap {{QKErrorFaultString, u"no such post"_s}, {QKErrorFault, true}, {QKErrorFaultCode, qlonglong(7)}, {QKErrorStatusCode, qlonglong(500)}}));

    // A stored error wins over the dictionary; writing none brings the derived one back.
    faulty->setNetworkingError(KTNetworkingError::userCancelledError());
    EXPECT_TRUE(ktIsUserCancelledError(*faulty->networkingError()));
    // The 500 and the fault members are still in place, so clearing the stored error is enough for
    // the derived one to show again.
    faulty->setNetworkingError(std::nullopt);
    EXPECT_EQ(faulty->networkingError()->code(), KTNetworkingErrorCodeLegacyDictionary);
}

TEST(KTRPCCall, DiagnosticsOfBothPhases)
{
    // Differs from ServiceURL so that a mix-up of the endpoint and request URL diagnostics would
    // be noticed.
    const QUrl endpoint(u"https://service.example/xmlrpc.php"_s);
    for (const QString &methodName : {u"blogger.getPost"_s, QString()}) {
        const auto call = KTHTTPRequest::make<KTRPCCall>(ServiceURL);
        call->setEndpointURL(endpoint);
        call->setMethodName(methodName);
        // Both events are built from a call that was never sent, so the RPC diagnostics must not
        // depend on a response being there.
        for (const auto &event : {call->eventForLoggingRequest(), call->eventForLoggingResponse()}) {
            const QStringList identifiers = diagnosticIdentifiers(*event);
            // At least two general diagnostics must precede the two RPC ones. Stopping here also
            // keeps the start index of mid() from going negative.
            ASSERT_GE(identifiers.size(), 4) << methodName.toStdString();
            // With four identifiers this takes indexes 2 and 3; comparing the list also fixes
            // their order, endpoint before method.
            EXPECT_EQ(identifiers.mid(identifiers.size() - 2),
                (QStringList {ktRawValue(KTNetworkLoggingDiagnosticName::rpcEndpointURL), ktRawValue(KTNetworkLoggingDiagnosticName::rpcMethodName)}))
                << "the RPC diagnostics come last";
            const auto endpointDiagnostic = event->diagnostic(KTNetworkLoggingDiagnosticName::rpcEndpointURL);
            EXPECT_EQ(endpointDiagnostic->localizedName, u"API Endpoint URL"_s);
            EXPECT_EQ(endpointDiagnostic->value.toUrl(), endpoint);
            const auto methodDiagnostic = event->diagnostic(KTNetworkLoggingDiagnosticName::rpcMethodName);
            EXPECT_EQ(methodDiagnostic->localizedName, u"Method"_s);
            EXPECT_EQ(methodDiagnostic->value.toString(), methodName) << "an empty name is still a diagnostic";
            // The request URL is still the one the call was made with, although the endpoint was
            // replaced.
            EXPECT_EQ(event->diagnostic(KTNetworkLoggingDiagnosticName::requestURL)->value.toUrl(), ServiceURL);
        }
    }
}

// Redaction rewrites the quoted value after a matching name, provided the content type is JSON.
// Each row gives the names with their placeholders, the reply, and the text expected in the log.
TEST(KTRPCCall, ResponseRedaction)
{
    struct Case
    {
        const char *name;
        QList<QPair<QString, QString>> redacted;
        QString contentType;
        QString body;
        QString logged;
    };
    // The match is greedy up to the last quote on a line, so in the first row the "user" member
    // disappears along with the password, while in the second row each line is handled by itself.
    // For the name "pass.*rd" the log shows "password": the name is written back as found in the
    // reply. Read purely as a pattern, "key[0]" would match "key0", so the literal reading is what
    // makes the brackets row work.
    const Case cases[] = {
        {"greedy on one line", {{u"password"_s, u"[hidden]"_s}}, u"application/json"_s, uR"({"password":"s3cret","user":"ann"})"_s,
            uR"({"password":"[hidden]"})"_s},
        {"a name on two lines", {{u"token"_s, u"-"_s}}, u"application/json; charset=utf-8"_s, u"{\n\"token\": \"abcdefghijkl\",\n\"token\":\"x\"\n}"_s,
            u"{\n\"token\": \"-\",\n\"token\":\"-\"\n}"_s},
        {"an XML reply is untouched", {{u"password"_s, u"[hidden]"_s}}, u"application/xml"_s, u"<p>\"password\":\"s3cret\"</p>"_s,
            u"<p>\"password\":\"s3cret\"</p>"_s},
        {"no redacted names", {}, u"application/json"_s, uR"({"password":"s3cret"})"_s, uR"({"password":"s3cret"})"_s},
        {"a name that is a pattern", {{u"pass.*rd"_s, u"*"_s}}, u"application/json"_s, uR"({"password":"s3cret"})"_s, uR"({"password":"*"})"_s},
        // A name that makes no valid pattern is matched as it stands; so is one that is a pattern.
        {"a name with an opening parenthesis", {{u"pin(1"_s, u"*"_s}}, u"application/json"_s, uR"({"pin(1":"4711"})"_s, uR"({"pin(1":"*"})"_s},
        {"a name with brackets", {{u"key[0]"_s, u"*"_s}}, u"application/json"_s, uR"({"key[0]":"abc"})"_s, uR"({"key[0]":"*"})"_s},
        // Media types are case-insensitive; structured "+json" types are JSON.
        {"upper-case JSON type", {{u"password"_s, u"*"_s}}, u"Application/JSON"_s, uR"({"password":"s3cret"})"_s, uR"({"password":"*"})"_s},
        {"a problem report", {{u"password"_s, u"*"_s}}, u"application/problem+json"_s, uR"({"password":"s3cret"})"_s, uR"({"password":"*"})"_s},
        {"a JSON-looking text type", {{u"password"_s, u"*"_s}}, u"text/plain"_s, uR"({"password":"s3cret"})"_s, uR"({"password":"s3cret"})"_s},
    };
    for (const Case &c : cases) {
        const auto call = KTHTTPRequest::make<Answered<KTRPCCall>>(ServiceURL);
        for (const auto &[name, placeholder] : c.redacted)
            call->redactLoggingResponseParameter(name, placeholder);
        call->answer(200, c.body.toUtf8(), c.contentType);
        EXPECT_EQ(call->stringForLoggingResponseContent(), c.logged) << c.name;
        // The event must carry the redacted text too, not the raw body.
        EXPECT_EQ(call->eventForLoggingResponse()->eventContent, c.logged) << c.name;
    }
    // Without response headers nothing is known to be JSON.
    const auto call = KTHTTPRequest::make<KTRPCCall>(ServiceURL);
    call->redactLoggingResponseParameter(u"password"_s, u"*"_s);
    EXPECT_EQ(call->stringForLoggingResponseContent(), QString());
}

// Setting a name again replaces its placeholder in place: b=1, a=2, b=3 ends as b=3, a=2. Neither
// a sorted map nor removing and appending would give that order.
TEST(KTRPCCall, RedactedParametersKeepTheirFirstPlace)
{
    const auto call = KTHTTPRequest::make<KTRPCCall>(ServiceURL);
    call->redactLoggingRequestParameter(u"b"_s, u"1"_s);
    call->redactLoggingRequestParameter(u"a"_s, u"2"_s);
    call->redactLoggingRequestParameter(u"b"_s, u"3"_s);
    EXPECT_EQ(call->redactedRequestParameters().entries(), (QList<QPair<QString, QString>> {{u"b"_s, u"3"_s}, {u"a"_s, u"2"_s}}));
    // Request and response parameters are kept apart, so the three calls above leave this list
    // empty.
    EXPECT_TRUE(call->redactedResponseParameters().isEmpty());
}

TEST(KTRESTCall, SucceededAndReturnedObject)
{
    const auto call = KTHTTPRequest::make<Answered<KTRESTCall>>(ServiceURL);
    EXPECT_FALSE(call->succeeded()) << "before a response";
    // Before an answer the variant is invalid; the 204 row below shows that an answered call
    // without a body returns an empty string instead.
    EXPECT_FALSE(call->returnedObject().isValid());
    struct Case
    {
        const char *name;
        qint64 status;
        QByteArray body;
        // Independent of the returned object: the 500 row fails, yet its body is still returned as
        // text.
        bool succeeded;
        QVariant returned;
    };
    const Case cases[] = {
        {"500", 500, "broken", false, u"broken"_s},
        {"204", 204, QByteArray(), true, QString()},
        {"200", 200, "<ok/>", true, u"<ok/>"_s},
    };
    for (const Case &c : cases) {
        const auto answered = KTHTTPRequest::make<Answered<KTRESTCall>>(ServiceURL);
        answered->answer(c.status, c.body, u"application/xml"_s);
        EXPECT_EQ(answered->succeeded(), c.succeeded) << c.name;
        EXPECT_EQ(answered->returnedObject(), c.returned) << c.name;
    }
}

TEST(KTRPCCall, ExchangesWithTheLoopbackServer)
{
    LoopbackHTTPServer server;
    ASSERT_TRUE(server.isListening());
    // The responses are served in order, so the first request gets the 408 and the retry gets the
    // 200.
    server.setResponses("GET", "/busy", {ScriptedResponse::text(408, "wait"), ScriptedResponse::text(200, "<ok/>", "application/xml")});
    server.setResponse("GET", "/gone", ScriptedResponse::text(404, "not here"));
    // The token contains an escaped quote, which a match ending at the first quote would cut in
    // two.
    server.setResponse("GET", "/login", ScriptedResponse::text(200, R"({"token":"t0k\"en","user":"ann"})", "application/json"));

    // A 408 is retried as for any request: while the retry is decided the response is not read yet.
    const auto busy = KTHTTPRequest::make<KTRESTCall>(server.url(u"/busy"_s));
    ASSERT_TRUE(sendAndWait(busy));
    // One request for the 408 and one for the retry.
    EXPECT_EQ(server.requestsFor("/busy").size(), 2);
    EXPECT_EQ(busy->responseStatusCode(), 200);
    EXPECT_TRUE(busy->succeeded());
    EXPECT_EQ(busy->returnedObject(), QVariant(u"<ok/>"_s));

    // A 404 completes with the dictionary's error, not the request's HTTP-status error.
    const auto gone = KTHTTPRequest::make<KTRESTCall>(server.url(u"/gone"_s));
    // True here means that the exchange completed, not that it succeeded; the failure is read from
    // the call's error.
    ASSERT_TRUE(sendAndWait(gone));
    ASSERT_TRUE(gone->networkingError());
    EXPECT_EQ(gone->networkingError()->code(), KTNetworkingErrorCodeLegacyDictionary);
    EXPECT_EQ(gone->networkingError()->legacyErrorDictionary()->value(QKErrorStatusCode).toLongLong(), 404);
    // Even after a real exchange the base class holds no error, so the 404 is reported through the
    // derived one alone.
    EXPECT_FALSE(gone->KTHTTPRequest::networkingError());
    EXPECT_FALSE(gone->succeeded());
    EXPECT_EQ(gone->eventForLoggingResponse()->networkingError->code(), KTNetworkingErrorCodeLegacyDictionary);

    const auto login = KTHTTPRequest::make<KTRESTCall>(server.url(u"/login"_s));
    login->redactLoggingResponseParameter(u"token"_s, u"[redacted]"_s);
    ASSERT_TRUE(sendAndWait(login));
    // The greedy match runs past the escaped quote and on to the last quote of the line, taking
    // the "user" member with it.
    EXPECT_EQ(login->stringForLoggingResponseContent(), uR"({"token":"[redacted]"})"_s);
}
