#include "KTFeedNewsPresenter.h"

#include <KTUIKit/Logging.h>

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/HTTP/KTHTTPSessionManager.h>

#include <KTWebClientCore/XML/KTXMLDocument.h>
#include <KTWebClientCore/XML/KTXMLItem.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/Network/URLOrigin.h>
#include <Platform/Network/URLRequest.h>
#include <Platform/Network/URLSessionDataTask.h>

using namespace Qt::StringLiterals;

namespace
{

/** The news check's request: its body is bounded (outside input, and a feed holds a few items). */
class KTNewsCheckRequest : public KTHTTPRequest
{
public:
    explicit KTNewsCheckRequest(const QUrl &url)
        : KTHTTPRequest(url)
    {
    }
    void setSessionDataTask(const std::shared_ptr<platform::URLSessionDataTask> &task) override
    {
        if (task) {
            task->setMaximumResponseBytes(KTFeedNewsPresenter::MaximumFeedBytes);
            m_lastTask = task;
        }
        KTHTTPRequest::setSessionDataTask(task);
    }
    /** Where the last exchange ended up after redirects (the request lets go of its task before completing). */
    QUrl answeredURL() const { return m_lastTask ? m_lastTask->currentRequest().url() : URL(); }

private:
    std::shared_ptr<platform::URLSessionDataTask> m_lastTask;
};

/** The text of an item's last child of that name, namespace prefix ignored; empty when there is none. */
QString childText(const KTXMLItem &item, const QString &name)
{
    QString text;
    for (const std::shared_ptr<KTXMLItem> &child : item.children()) {
        if (child && child->nameWithoutNamespace() == name)
            text = child->stringValue();
    }
    return text;
}

} // namespace

KTFeedNewsPresenter::KTFeedNewsPresenter(QUrl baseURL, KTPresentationContext context)
    : m_baseNewsURL(std::move(baseURL))
    , m_presentationContext(std::move(context))
{
}

KTFeedNewsPresenter::~KTFeedNewsPresenter() = default;

bool KTFeedNewsPresenter::isAllowedEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https"_s || (scheme == u"http"_s && platform::isLoopbackHost(url.host()));
}

std::shared_ptr<KTFeedNewsPresenter> KTFeedNewsPresenter::make(const QUrl &baseURL, const KTPresentationContext &context)
{
    if (!isAllowedEndpoint(baseURL)) {
        qCInfo(lcKTUIKit) << "No news check: the news address is not https";
        return nullptr;
    }
    return std::shared_ptr<KTFeedNewsPresenter>(new KTFeedNewsPresenter(baseURL, context));
}

void KTFeedNewsPresenter::install()
{
    KTNewsPresenter::setFactory(
        [](const QUrl &baseURL, const KTPresentationContext &context) -> std::shared_ptr<KTNewsPresenter> { return make(baseURL, context); });
}

QString KTFeedNewsPresenter::previouslyPresentedNewsItemsKey()
{
    return u"KTPreviouslyPresentedNewsItems"_s;
}

QString KTFeedNewsPresenter::newsPageHTML(const QString &description)
{
    // The description is text from the network: the policy comes first, so it holds for all that follows.
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src http: https: data:; style-src 'unsafe-inline'\">\n"
           "<style>body { font-family: sans-serif; }</style>\n</head><body>"_s
        + description + u"</body></html>\n"_s;
}

void KTFeedNewsPresenter::checkForNews()
{
    // Reading the profile and making the first request of the session cost tens of milliseconds: at launch
    // they come after did-finish-launching, on the main queue's next turn.
    platform::MainQueue::async([weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock())
            self->sendNewsCheck();
    });
}

void KTFeedNewsPresenter::sendNewsCheck()
{
    const QVariantList appRecords = m_appSpecificRecords ? m_appSpecificRecords() : QVariantList();
    const QVariantList profile = KTSystemProfile::systemProfileParametersForBundle(platform::Bundle::mainBundle(), m_hardwareSource, appRecords);
    // The query is appended as it stands: its parts are already encoded, and an empty profile still ends in "?".
    const QString address = m_baseNewsURL.toString(QUrl::FullyEncoded) + u'?' + KTSystemProfile::queryString(profile);
    m_lastCheckURL = QUrl(address, QUrl::StrictMode);
    const auto request = KTHTTPRequest::make<KTNewsCheckRequest>(m_lastCheckURL);
    if (m_sessionManager)
        request->setHttpSessionManager(m_sessionManager);
    std::weak_ptr<KTFeedNewsPresenter> weakSelf = shared_from_this();
    std::weak_ptr<KTHTTPRequest> weakRequest = request;
    request->sendRequestWithCompletionHandler([weakSelf, weakRequest] {
        const auto self = weakSelf.lock();
        const auto finished = weakRequest.lock();
        if (self && finished)
            self->newsCheckRequestDidFinish(finished);
    });
}

void KTFeedNewsPresenter::newsCheckRequestDidFinish(const std::shared_ptr<KTHTTPRequest> &request)
{
    m_pendingNewsItems.clear();
    // A redirect may not lead away from https (plain http stays allowed only for a loopback endpoint).
    bool stayedSecure = true;
    if (const auto *check = dynamic_cast<const KTNewsCheckRequest *>(request.get())) {
        const QUrl answered = check->answeredURL();
        m_lastAnsweredURL = answered;
        const bool plainLoopback = m_baseNewsURL.scheme().toLower() == u"http"_s && platform::isLoopbackHost(answered.host());
        stayedSecure = answered.scheme().toLower() == u"https"_s || plainLoopback;
    }
    if (request && stayedSecure && request->responseStatusCode() == 200 && request->succeeded()) {
        const std::optional<QString> body = request->responseAsString();
        m_pendingNewsDocument = body ? KTXMLDocument::makeWithXMLString(*body) : nullptr;
        if (m_pendingNewsDocument) {
            for (const std::shared_ptr<KTXMLItem> &item : m_pendingNewsDocument->xmlItemsForXPath(u"/rss/channel/item"_s))
                addPendingNewsItem(item);
        }
    }
    finished();
}

void KTFeedNewsPresenter::presentPendingNews()
{
    auto &defaults = platform::UserDefaults::standard();
    for (qsizetype i = 0; i < m_pendingNewsItems.size(); ++i) {
        const std::shared_ptr<KTXMLItem> item = m_pendingNewsItems.at(i);
        if (!item || childText(*item, u"priority"_s) != u"high"_s)
            continue;
        const QString guid = childText(*item, u"guid"_s);
        QVariantList presented = defaults.arrayForKey(previouslyPresentedNewsItemsKey()).value_or(QVariantList());
        if (presented.contains(QVariant(guid)))
            continue;
        presented.append(guid);
        defaults.setValue(previouslyPresentedNewsItemsKey(), presented);
        const QString description = childText(*item, u"description"_s);
        m_pendingNewsItems.removeAt(i);
        m_newsWindowController = KTWebWindowFactories::current().news(KTWebContent::htmlContent(newsPageHTML(description)));
        if (m_newsWindowController)
            m_newsWindowController->centerAndShowWindow();
        return;
    }
}
