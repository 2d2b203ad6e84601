/*
 * Checks the three kinds of call that post data: JSON, multipart forms and URL-encoded forms. Most
 * tests compare two views of the same call, the exact bytes of postData() and the text written to
 * the log, where placeholders hide chosen values. In the form calls, a body is built when it is
 * first read and then kept, so later changes show only after the stored body is cleared. The
 * remaining tests send calls to a loopback server, read the received request with separate parsers
 * and check how form fields are combined with the query.
 */
#include "CallsTestSupport.h"

#include <KTWebClientCore/Calls/KTJSONPostingCall.h>
#include <KTWebClientCore/Calls/KTWebFormPostingCall.h>
#include <KTWebClientCore/Calls/KTWebFormURLEncodedRequest.h>
#include <KTWebClientCore/Encodings/KTRequestParameters.h>
#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <KTFoundation/Encodings/KTDataUtilities.h>

#include <FormParsing.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

using namespace callstest;
using namespace Qt::StringLiterals;
using platform::Json;

namespace
{

// Used by calls that are built but never sent, so nothing has to answer at this address.
const QUrl FormURL(u"https://service.example/form"_s);

// Reads the byte list stored under a key. An absent key and a value held as another alternative of
// the variant, such as the text list of a query parameter, both give an empty list, so an
// unexpected type appears as a failed comparison.
QList<QByteArray> bytesOf(const KTCombinedRequestParameters &parameters, const QString &key)
{
    const KTRequestParameterValues values = parameters.value(key);
    const auto *list = std::get_if<QList<QByteArray>>(&values);
    return list ? *list : QList<QByteArray>();
}

} // namespace

// Each row sets an object, a ready body or both, and checks the body before and after the log is
// built. The log is strict: unless the body is an object whose values are all texts, it stays
// empty rather than show something that could not be redacted.
TEST(KTJSONPostingCall, BodyAndLoggedBody)
{
    struct Case
    {
        const char *name;
        std::optional<Json> object;
        // When present, it is set after the object and must take its place.
        std::optional<QByteArray> storedBody;
        // Holds nullopt when the call must have no body at all, which is not the same as an empty
        // one.
        std::optional<QByteArray> body;
        // An empty text means that the content is left out of the log.
        QString logged;
    };
    const Json texts = Json::parse(R"({"user":"ann","password":"s3cret","note":"é"})");
    // The placeholder for password replaces its value, while pin, which no row contains, is added
    // at the end with its own placeholder. A password nested in an object, inside an array or in a
    // body that is no JSON must not leak, so those logs are empty.
    const Case cases[] = {
        {"no object", std::nullopt, std::nullopt, std::nullopt, QString()},
        {"texts", texts, std::nullopt, QByteArray(R"({"user":"ann","password":"s3cret","note":"é"})"),
            uR"({"user":"ann","password":"[hidden]","note":"é","pin":"[none]"})"_s},
        {"a nested value", Json::parse(R"({"user":"ann","password":{"v":"s3cret"}})"), std::nullopt, QByteArray(R"({"user":"ann","password":{"v":"s3cret"}})"),
            QString()},
        {"a number", Json::parse(R"({"user":"ann","n":1})"), std::nullopt, QByteArray(R"({"user":"ann","n":1})"), QString()},
        {"an array", Json::parse(R"(["s3cret"])"), std::nullopt, QByteArray(R"(["s3cret"])"), QString()},
        {"an explicit body wins", texts, QByteArray(R"({"password":"other"})"), QByteArray(R"({"password":"other"})"),
            uR"({"password":"[hidden]","pin":"[none]"})"_s},
        {"a body that is no JSON", std::nullopt, QByteArray("password=s3cret"), QByteArray("password=s3cret"), QString()},
        // The writer cannot say these as asked: no body rather than a different one.
        {"a number that is not finite", Json::parse(R"({"a":[1]})"), std::nullopt, std::nullopt, QString()},
        {"a bare text", Json("s3cret"), std::nullopt, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        // A fresh call for each row keeps a stored body from reaching the next one.
        const auto call = KTHTTPRequest::make<KTJSONPostingCall>(FormURL);
        call->redactLoggingRequestParameter(u"password"_s, u"[hidden]"_s);
        call->redactLoggingRequestParameter(u"pin"_s, u"[none]"_s);
        std::optional<Json> object = c.object;
        // JSON text has no way to write infinity, so the number 1 parsed from the row is replaced
        // here. The row is found by its name, so a new name must be changed in both places.
        if (std::string(c.name) == "a number that is not finite")
            (*object)["a"][0] = std::numeric_limits<double>::infinity();
        call->setPostJSONObject(object);
        // Must come after the object is set, since the row checks that a body given explicitly
        // wins.
        if (c.storedBody)
            call->setPostData(c.storedBody);
        EXPECT_EQ(call->postData(), c.body) << c.name;
        EXPECT_EQ(call->stringForLoggingRequestContent(), c.logged) << c.name;
        // Building the log works with placeholders, and none of them may end up in the body that
        // is sent.
        EXPECT_EQ(call->postData(), c.body) << c.name << ": logging leaves the body as it was";
    }
}

TEST(KTJSONPostingCall, PostsToTheLoopbackServer)
{
    LoopbackHTTPServer server;
    server.setResponse("POST", "/json", ScriptedResponse::text(200, "{}", "application/json"));
    const auto call = KTHTTPRequest::make<KTJSONPostingCall>(server.url(u"/json"_s));
    call->setPostJSONObject(Json::parse(R"({"b":"2","a":"1"})"));
    EXPECT_EQ(call->requestContentType(), u"application/xml"_s);
    // Waits for the call to complete; before that, the server's list of requests and the result of
    // the call are not settled.
    ASSERT_TRUE(sendAndWait(call));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &received = server.requests().first();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // Parsing the received bytes first separates a body that is not valid JSON from one that
    // merely differs in form.
    const auto parsed = platform::parseJson(received.body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, Json::parse(R"({"b":"2","a":"1"})"));
    // The keys are deliberately not in alphabetical order, b before a, so a writer that sorts them
    // would fail here.
    EXPECT_EQ(received.body, R"({"b":"2","a":"1"})") << "key order kept";
    EXPECT_TRUE(call->succeeded());
}

// The boundary and the content type depend on each other: setting a new boundary rewrites the
// header value, as the steps with B show. Two calls must not share a boundary.
TEST(KTWebFormPostingCall, BoundaryAndContentType)
{
    const auto first = KTHTTPRequest::make<KTWebFormPostingCall>(FormURL);
    const auto second = KTHTTPRequest::make<KTWebFormPostingCall>(FormURL);
    // The fixed text is followed by a UUID in upper case, with one equals sign at each end.
    static const QRegularExpression shape(u"^=fenwary-party-time-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}=$"_s);
    EXPECT_TRUE(shape.match(first->boundaryString()).hasMatch()) << first->boundaryString().toStdString();
    EXPECT_NE(first->boundaryString(), second->boundaryString());
    // "=" is not a token character: the boundary is quoted, and a strict reader of the header finds it.
    EXPECT_EQ(first->requestContentType(), u"multipart/form-data; boundary=\""_s + first->boundaryString() + u"\""_s);
    const auto parameters = vantrel::test::strictContentTypeParameters(first->requestContentType()->toUtf8());
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->value("boundary"), first->boundaryString().toUtf8());
    EXPECT_FALSE(vantrel::test::strictContentTypeParameters("multipart/form-data; boundary=" + first->boundaryString().toUtf8()))
        << "the unquoted form a strict reader refuses";

    first->setBoundaryString(u"B"_s);
    EXPECT_EQ(first->requestContentType(), u"multipart/form-data; boundary=\"B\""_s);
    first->setRequestContentType(u"x/y"_s);
    // The boundary is already B, so this call must leave the content type that was set by hand.
    // With a different boundary it would be written anew.
    first->setBoundaryString(u"B"_s);
    EXPECT_EQ(first->requestContentType(), u"x/y"_s) << "an equal boundary changes nothing";
}

// Each row fills a call with sections and gives both forms in full, down to the line breaks. A
// fixed boundary makes this possible.
TEST(KTWebFormPostingCall, WireAndLogForms)
{
    // The length is given explicitly, so exactly eight bytes are taken. With 1100 more, the file
    // has 1108 bytes and passes the 1024 that the log shows, so that row also covers shortening.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray(1100, '\x01');
    struct Case
    {
        const char *name;
        // Adds the sections of the row to an otherwise prepared call.
        std::function<void(KTWebFormPostingCall &)> fill;
        QByteArray body;
        QString log;
    };
    // The log repeats the section headers but has no closing boundary line. In names, a quotation
    // mark becomes %22 and a line break %0D%0A, so a name cannot end its header early. A section's
    // own placeholder takes precedence over one set on the call. A text/plain file is sent without
    // a Content-Type line and with its bytes unchanged. It is logged as text only if it is valid
    // UTF-8, otherwise as a dump like any other file.
    const Case cases[] = {
        {"no sections", [](KTWebFormPostingCall &) {}, "--B--\r\n", QString()},
        {"one text section", [](KTWebFormPostingCall &call) { call.addStringFormSection(u"a"_s, u"1"_s); },
            "--B\r\nContent-Disposition: form-data; name=\"a\";\r\n\r\n1\r\n--B--\r\n", u"--B\r\nContent-Disposition: form-data; name=\"a\";\r\n\r\n1\r\n"_s},
        {"a file section", [&](KTWebFormPostingCall &call) { call.addFileFormSection(u"f"_s, u"x.png"_s, u"image/png"_s, png); },
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.png\"\r\nContent-Type: image/png\r\n\r\n" + png + "\r\n--B--\r\n",
            u"--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.png\"\r\nContent-Type: image/png\r\n\r\n[File data, 1108 bytes first 1K shown]\n"_s
                + ktDescriptionFromOffset(png, 0, 1024) + u"\r\n"_s},
        {"escaped names", [](KTWebFormPostingCall &call) { call.addFileFormSection(u"a\"b\r\nc"_s, u"q\".txt"_s, u"text/csv"_s, "x"); },
            "--B\r\nContent-Disposition: form-data; name=\"a%22b%0D%0Ac\"; filename=\"q%22.txt\"\r\nContent-Type: text/csv\r\n\r\nx\r\n--B--\r\n",
            u"--B\r\nContent-Disposition: form-data; name=\"a%22b%0D%0Ac\"; filename=\"q%22.txt\"\r\nContent-Type: text/csv\r\n\r\n[File data, 1 bytes first 1K shown]\n"_s
                + ktDescriptionFromOffset("x", 0, 1024) + u"\r\n"_s},
        {"a section's own placeholder", [](KTWebFormPostingCall &call) { call.addStringFormSection(u"pw"_s, u"s3cret"_s, u"***"_s); },
            "--B\r\nContent-Disposition: form-data; name=\"pw\";\r\n\r\ns3cret\r\n--B--\r\n",
            u"--B\r\nContent-Disposition: form-data; name=\"pw\";\r\n\r\n***\r\n"_s},
        {"a redacted name", [](KTWebFormPostingCall &call) { call.addStringFormSection(u"password"_s, u"s3cret"_s); },
            "--B\r\nContent-Disposition: form-data; name=\"password\";\r\n\r\ns3cret\r\n--B--\r\n",
            u"--B\r\nContent-Disposition: form-data; name=\"password\";\r\n\r\n[redacted]\r\n"_s},
        {"the section's placeholder wins", [](KTWebFormPostingCall &call) { call.addStringFormSection(u"password"_s, u"s3cret"_s, u"***"_s); },
            "--B\r\nContent-Disposition: form-data; name=\"password\";\r\n\r\ns3cret\r\n--B--\r\n",
            u"--B\r\nContent-Disposition: form-data; name=\"password\";\r\n\r\n***\r\n"_s},
        {"text that is not UTF-8",
            [](KTWebFormPostingCall &call) { call.addMultipartFormSection(std::make_shared<KTWebFormMultipartSection>(u"t"_s, "\xff")); },
            "--B\r\nContent-Disposition: form-data; name=\"t\";\r\n\r\n\r\n--B--\r\n", u"--B\r\nContent-Disposition: form-data; name=\"t\";\r\n\r\n\r\n"_s},
        {"a text file in Latin-1 goes as its bytes",
            [](KTWebFormPostingCall &call) { call.addFileFormSection(u"f"_s, u"caf\u00e9.txt"_s, u"text/plain"_s, "caf\xe9 cr\xe8me"); },
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"caf\xc3\xa9.txt\"\r\n\r\ncaf\xe9 cr\xe8me\r\n--B--\r\n",
            u"--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"caf\u00e9.txt\"\r\n\r\n[File data, 10 bytes first 1K shown]\n"_s
                + ktDescriptionFromOffset("caf\xe9 cr\xe8me", 0, 1024) + u"\r\n"_s},
        {"a text file in UTF-8 is logged as text",
            [](KTWebFormPostingCall &call) { call.addFileFormSection(u"f"_s, u"a.txt"_s, u"text/plain"_s, "caf\xc3\xa9"); },
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\ncaf\xc3\xa9\r\n--B--\r\n",
            u"--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\ncaf\u00e9\r\n"_s},
    };
    for (const Case &c : cases) {
        const auto call = KTHTTPRequest::make<KTWebFormPostingCall>(FormURL);
        // Replaces the random boundary, without which the expected bytes could not be written
        // down.
        call->setBoundaryString(u"B"_s);
        // Set for all rows, though it only matters for a section named password.
        call->redactLoggingRequestParameter(u"password"_s, u"[redacted]"_s);
        c.fill(*call);
        EXPECT_EQ(call->postData(), c.body) << c.name;
        EXPECT_EQ(call->stringForLoggingRequestContent(), c.log) << c.name;
    }
}

// Runs one call through a series of changes, so the order of the steps matters. It shows when
// sections, the stored body and the log follow a change and when they do not.
TEST(KTWebFormPostingCall, SectionsBodyAndLogOverTime)
{
    const auto call = KTHTTPRequest::make<KTWebFormPostingCall>(FormURL);
    call->setBoundaryString(u"B"_s);
    // One section object is added twice below, to check that removal finds both places.
    const auto twice = KTWebFormMultipartSection::stringSection(u"f"_s, u"1"_s);
    call->addMultipartFormSection(twice);
    call->addStringFormSection(u"g"_s, u"2"_s);
    call->addMultipartFormSection(twice);
    call->addFileFormSection(u"f"_s, u"f.bin"_s, u"application/octet-stream"_s, "3");
    // Values are grouped by name in the order in which they were added, and file content stands
    // beside plain text: f has 1, 1 and 3.
    EXPECT_EQ(call->formParametersAsKeyValueDictionary(), (QMap<QString, QList<QByteArray>> {{u"f"_s, {"1", "1", "3"}}, {u"g"_s, {"2"}}}));
    call->removeMultipartFormSection(twice);
    // This section has the same name and value as the one in the call but is a different object.
    // Removal goes by identity, so nothing is taken out.
    call->removeMultipartFormSection(KTWebFormMultipartSection::stringSection(u"g"_s, u"2"_s));
    ASSERT_EQ(call->multipartFormSections().size(), 2) << "both occurrences gone, an equal but other section stays";
    EXPECT_EQ(call->multipartFormSections().at(0)->name, u"g"_s);

    const QString log = call->stringForLoggingRequestContent();
    EXPECT_EQ(call->stringForLoggingRequestContent(), log) << "reading the log twice does not build it twice";
    // Kept for comparison: neither the section nor the boundary added afterwards may change a body
    // that is already stored.
    const auto body = call->postData();
    call->addStringFormSection(u"late"_s, u"x"_s);
    call->setBoundaryString(u"C"_s);
    EXPECT_EQ(call->postData(), body) << "a stored body stays";

    // Clearing the stored body is what makes the next read build it again from the current
    // sections and boundary.
    call->setPostData(std::nullopt);
    EXPECT_TRUE(call->postData()->contains("--C--\r\n")) << "a cleared body is built again";
    // The log of the first build is kept as a prefix, and the second build adds its own part,
    // which starts with the new boundary.
    EXPECT_TRUE(call->stringForLoggingRequestContent().startsWith(log + u"--C\r\n"_s)) << "and its log is appended";
}

// Covers one parameter in both directions, written for the body and the log and split from a
// string.
TEST(KTWebFormParameter, Forms)
{
    struct Case
    {
        const char *name;
        QString parameterName;
        QByteArray value;
        QString wire;
        QString log;
    };
    // Values are percent-encoded with a space as +, so "a b&c" gives a+b%26c. A parameter without
    // a name loses its value and leaves a lone equals sign. The log shows at most 500 bytes of a
    // value, counted before encoding: of 501 bytes, one is left out and reported, although it
    // would take three characters as %21.
    const Case cases[] = {
        {"reserved characters", u"q"_s, "a b&c", u"q=a+b%26c"_s, u"q=a+b%26c"_s},
        {"non-ASCII value", u"n"_s, QString(u"é(1)"_s).toUtf8(), u"n=%C3%A9%281%29"_s, u"n=%C3%A9%281%29"_s},
        {"non-ASCII name", u"é(1)"_s, "x", u"é(1)=x"_s, u"é(1)=x"_s},
        {"empty name", QString(), "anything", u"="_s, u"="_s},
        {"500 bytes", u"v"_s, QByteArray(500, 'a'), u"v="_s + QString(500, u'a'), u"v="_s + QString(500, u'a')},
        {"501 bytes", u"v"_s, QByteArray(500, ' ') + "!", u"v="_s + QString(500, u'+') + u"%21"_s, u"v="_s + QString(500, u'+') + u"[...1 more bytes...]"_s},
    };
    for (const Case &c : cases) {
        const auto parameter = KTWebFormParameter::parameterWithName(c.parameterName, c.value);
        EXPECT_EQ(parameter->keyValueStringForWebFormURLRequest(), c.wire) << c.name;
        EXPECT_EQ(parameter->keyValueStringForWebFormURLLogging(), c.log) << c.name;
        EXPECT_EQ(parameter->description(), c.log) << c.name;
    }

    // Splitting does not decode, so %41+ stays as it is. A piece without an equals sign gets an
    // empty value, and the gap between two ampersands gives a parameter with an empty name.
    const auto split = KTWebFormParameter::parametersWithKeyValueString(u"a=1&b&c=x=y&&d=%41+"_s);
    QList<QPair<QString, QByteArray>> pairs;
    for (const auto &parameter : split)
        pairs.append({parameter->parameterName, parameter->parameterValue});
    EXPECT_EQ(pairs, (QList<QPair<QString, QByteArray>> {{u"a"_s, "1"}, {u"b"_s, ""}, {u"c"_s, "x"}, {QString(), ""}, {u"d"_s, "%41+"}}));
}

// Follows a single request from no parameters to a rebuilt body. Removal, redaction and the stored
// body affect the list, the log and the bytes in different ways.
TEST(KTWebFormURLEncodedRequest, BodyLogAndParameters)
{
    const auto request = KTHTTPRequest::make<KTWebFormURLEncodedRequest>(FormURL);
    EXPECT_EQ(request->stringForLoggingRequestContent(), QString());
    {
        const auto empty = KTHTTPRequest::make<KTWebFormURLEncodedRequest>(FormURL);
        // A body must exist even without parameters; it is empty, not absent.
        ASSERT_TRUE(empty->postData());
        EXPECT_TRUE(empty->postData()->isEmpty()) << "no parameters: a zero-length body";
    }
    const auto twice = KTWebFormParameter::parameterWithName(u"t"_s, u"1"_s);
    request->addRequestParameters({KTWebFormParameter::parameterWithName(u"q"_s, u"a b&c"_s), twice, KTWebFormParameter::parameterWithName(u"n"_s, u"é(1)"_s)});
    request->addRequestParameter(twice);
    // The same object was added once in the list and once alone. Removing it takes out both, so no
    // t appears below.
    request->removeRequestParameter(twice);
    // A parameter without a name puts a lone equals sign into the body and is left out of the
    // dictionary. The text "lost" must appear nowhere.
    request->addRequestParameter(KTWebFormParameter::parameterWithName(QString(), u"lost"_s));
    request->addRequestParameter(KTWebFormParameter::parameterWithName(u"password"_s, u"p@ss word"_s));
    request->redactLoggingRequestParameter(u"password"_s, u"[redacted]"_s);

    EXPECT_EQ(request->postData(), QByteArray("q=a+b%26c&n=%C3%A9%281%29&=&password=p%40ss+word"));
    // The placeholder is written as it is, with its brackets not encoded.
    EXPECT_EQ(request->stringForLoggingRequestContent(), u"q=a+b%26c&n=%C3%A9%281%29&=&password=[redacted]"_s);
    // The dictionary holds the values before encoding and without redaction, so it is not meant
    // for the log.
    EXPECT_EQ(request->formParametersAsKeyValueDictionary(),
        (QMap<QString, QList<QByteArray>> {{u"q"_s, {"a b&c"}}, {u"n"_s, {QString(u"é(1)"_s).toUtf8()}}, {u"password"_s, {"p@ss word"}}}));

    // The body is kept; the log follows the list.
    request->addRequestParameter(KTWebFormParameter::parameterWithName(u"late"_s, u"1"_s));
    // The first read stored the body, so the late parameter is missing here, while the log is
    // built from the current list.
    EXPECT_EQ(request->postData(), QByteArray("q=a+b%26c&n=%C3%A9%281%29&=&password=p%40ss+word"));
    EXPECT_TRUE(request->stringForLoggingRequestContent().endsWith(u"&late=1"_s));
    request->setPostData(std::nullopt);
    EXPECT_TRUE(request->postData()->endsWith("&late=1"));
}

// Sends both kinds of form to a real socket and reads them back with parsers that do not belong to
// the calls. Each address also has a query that shares the key k with the form, which shows which
// side wins when they are combined.
TEST(KTPostingCalls, SentToTheLoopbackServerAndCombined)
{
    LoopbackHTTPServer server;
    server.setResponse("POST", "/form", ScriptedResponse::text(200, "ok"));

    const auto multipart = KTHTTPRequest::make<KTWebFormPostingCall>(server.url(u"/form?k=query"_s));
    multipart->addStringFormSection(u"user"_s, u"ann"_s);
    multipart->addStringFormSection(u"password"_s, u"p@ss word"_s, u"***"_s);
    // The content contains a line that starts with two hyphens, like a boundary. A reader must
    // match the whole boundary, or the file would be cut in two.
    multipart->addFileFormSection(u"k"_s, u"a\"b.txt"_s, u"text/csv"_s, "1,2\r\n--not-a-boundary\r\n");
    ASSERT_TRUE(sendAndWait(multipart));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &sent = server.requests().at(0);
    const auto parts = vantrel::test::parseMultipartFormData(sent.header("Content-Type").value_or(QByteArray()), sent.body);
    ASSERT_TRUE(parts) << sent.header("Content-Type").value_or(QByteArray()).toStdString();
    ASSERT_EQ(parts->size(), 3);
    EXPECT_EQ(parts->at(0).name, "user");
    EXPECT_EQ(parts->at(0).content, "ann");
    // A plain text field is sent without a content type, while the file below carries one.
    EXPECT_FALSE(parts->at(0).contentType);
    EXPECT_EQ(parts->at(1).content, "p@ss word") << "a placeholder hides the value in the log only";
    // The quotation mark arrives in its escaped form, since this parser does not turn %22 back.
    EXPECT_EQ(parts->at(2).filename, QByteArray("a%22b.txt"));
    EXPECT_EQ(parts->at(2).contentType, QByteArray("text/csv"));
    EXPECT_EQ(parts->at(2).content, "1,2\r\n--not-a-boundary\r\n");
    // The event written for the log must not contain the password, although the server received
    // it.
    EXPECT_FALSE(multipart->eventForLoggingRequest()->eventContent->contains(u"p@ss word"_s));

    const auto multipartCombined = ktKeyValueDictionaryFromCombinedRequestParameters(*multipart);
    EXPECT_EQ(bytesOf(multipartCombined, u"k"_s), QList<QByteArray> {"1,2\r\n--not-a-boundary\r\n"}) << "form fields replace the query's";
    EXPECT_EQ(bytesOf(multipartCombined, u"password"_s), QList<QByteArray> {"p@ss word"});

    const auto encoded = KTHTTPRequest::make<KTWebFormURLEncodedRequest>(server.url(u"/form?k=query&only=q"_s));
    encoded->addRequestParameter(KTWebFormParameter::parameterWithName(u"k"_s, u"a b&c"_s));
    encoded->addRequestParameter(KTWebFormParameter::parameterWithName(u"é"_s, u"é"_s));
    ASSERT_TRUE(sendAndWait(encoded));
    ASSERT_EQ(server.requests().size(), 2);
    const auto &posted = server.requests().at(1);
    EXPECT_EQ(posted.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Decoding what was posted must give the original texts, which checks the encoding without
    // pinning its spelling.
    const auto received = keyValueDictionaryFromURLEncodedString(QString::fromUtf8(posted.body));
    EXPECT_EQ(received.value(u"k"_s), QStringList {u"a b&c"_s});
    EXPECT_EQ(received.value(u"é"_s), QStringList {u"é"_s});

    const auto encodedCombined = ktKeyValueDictionaryFromCombinedRequestParameters(*encoded);
    EXPECT_EQ(bytesOf(encodedCombined, u"k"_s), QList<QByteArray> {"a b&c"});
    EXPECT_EQ(bytesOf(encodedCombined, u"é"_s), QList<QByteArray> {"é"});
    // A key that occurs only in the query keeps its value as a text list, whereas form fields are
    // byte lists. The alternative is checked first because std::get throws on the wrong one.
    ASSERT_TRUE(std::holds_alternative<QStringList>(encodedCombined.value(u"only"_s)));
    EXPECT_EQ(std::get<QStringList>(encodedCombined.value(u"only"_s)), QStringList {u"q"_s});
}
