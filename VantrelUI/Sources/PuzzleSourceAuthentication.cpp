/*
 * Adds sign-in data to an outgoing request. The general version copies the current credential into
 * its stored user name and password, fills the source's POST template with them and turns the
 * request into a form post. The New York Times version replaces that path altogether and sends a
 * stored token as a cookie header. Both return true only when they have changed the request.
 */
#include <VantrelUI/Sources/PuzzleSourceAuthentication.h>

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSourceAuthentication, "vantrel.ui.sourceauthentication")

std::shared_ptr<PuzzleSourceAuthentication> PuzzleSourceAuthentication::make()
{
    // The constructor is protected, which std::make_shared could not reach, hence the plain new.
    return std::shared_ptr<PuzzleSourceAuthentication>(new PuzzleSourceAuthentication());
}

std::optional<QString> PuzzleSourceAuthentication::formBody(const QString &postTemplate, const QString &username, const QString &password)
{
    // Values are encoded before they are inserted and the scan covers only the template, so a
    // percent sign in a password is not taken for a conversion.
    const QString values[] = {stringEncodedForURLParameterValue(username), stringEncodedForURLParameterValue(password)};
    QString body;
    // Counts both kinds of conversion, whereas nextValue moves only for "%@". In "%2$@-%@" the
    // password comes first and then the user name, because the positional form leaves nextValue at
    // 0.
    int conversions = 0;
    int nextValue = 0;
    for (qsizetype i = 0; i < postTemplate.size(); ++i) {
        const QChar c = postTemplate.at(i);
        if (c != u'%') {
            body += c;
            continue;
        }
        const QStringView rest = QStringView(postTemplate).mid(i + 1);
        // Tested before the count, so "%%" does not use up one of the two conversions.
        if (rest.startsWith(u'%')) {
            body += u'%';
            i += 1;
            continue;
        }
        // Only the two strings exist: a third conversion, or one of another kind, would read what is not there.
        if (++conversions > 2)
            return std::nullopt;
        if (rest.startsWith(u'@')) {
            if (nextValue > 1)
                return std::nullopt;
            body += values[nextValue++];
            i += 1;
        } else if (rest.startsWith(u"1$@") || rest.startsWith(u"2$@")) {
            body += values[rest.at(0) == u'1' ? 0 : 1];
            // Skips the three characters after the percent sign; the loop's own increment passes
            // the sign itself.
            i += 3;
        } else {
            // A lone percent sign at the end of the template lands here too, since nothing follows
            // it.
            return std::nullopt;
        }
    }
    return body;
}

bool PuzzleSourceAuthentication::applyAuthentication(KTHTTPRequest &request)
{
    // Without a credential, the user name and password already stored stay in use.
    if (const auto credential = currentCredential()) {
        setAuthenticationUsername(credential->username());
        setAuthenticationPassword(credential->password());
    }
    // The locked pointer keeps the downloader alive until this method returns.
    const auto downloader = puzzleDownloader();
    if (!downloader)
        return false;
    const QString postTemplate = downloader->puzzleSource()->authenticationPOSTTemplate().value_or(QString());
    if (postTemplate.isEmpty())
        return false;
    const auto body = formBody(postTemplate, authenticationUsername().value_or(QString()), authenticationPassword().value_or(QString()));
    if (!body) {
        qCWarning(lcSourceAuthentication, "The sign-in form of %ls is not used: its template fills something other than a user name and a password",
            qUtf16Printable(downloader->puzzleSource()->displayName()));
        return false;
    }
    // The request is first touched here, so each earlier return leaves it as it came.
    request.setHttpMethod(u"POST"_s);
    request.setRequestHeaderValue(kApplicationWWWFormURLEncodedType, u"Content-Type"_s);
    request.setPostDataFromString(*body);
    return true;
}

std::shared_ptr<NewYorkTimesAuthentication> NewYorkTimesAuthentication::make()
{
    return std::shared_ptr<NewYorkTimesAuthentication>(new NewYorkTimesAuthentication());
}

bool NewYorkTimesAuthentication::applyAuthentication(KTHTTPRequest &request)
{
    // The web sign-in hands its cookie over as a credential's password.
    if (const auto credential = currentCredential(); credential && credential->password())
        setAuthenticationPersistenceToken(*credential->password());
    // A missing credential, or one without a password, leaves the earlier token in force.
    const QString token = authenticationPersistenceToken();
    if (token.isEmpty())
        return false;
    request.setRequestHeaderValue(token, u"Cookie"_s);
    return true;
}
