#include "KTWebContentLabelImageClassifier.h"

#include "KTImage.h"
#include "KTNetworkImageFetcher.h"

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QThreadPool>

using namespace Qt::StringLiterals;

struct KTWebContentLabelImageClassifier::Classification
{
    std::optional<std::optional<bool>> value;
    QList<std::function<void(bool)>> waiters;
};

KTWebContentLabelImageClassifier &KTWebContentLabelImageClassifier::shared()
{
    static auto *classifier = new KTWebContentLabelImageClassifier(std::make_shared<KTNetworkImageFetcher>());
    return *classifier;
}

KTWebContentLabelImageClassifier::KTWebContentLabelImageClassifier(std::shared_ptr<KTImageFetcher> fetcher, Analyser analyser)
    : m_fetcher(std::move(fetcher))
    , m_analyser(analyser ? std::move(analyser) : Analyser(&KTImage::svgDataIsDarkLineArt))
    , m_alive(std::make_shared<bool>(true))
{
}

KTWebContentLabelImageClassifier::~KTWebContentLabelImageClassifier()
{
    *m_alive = false;
}

bool KTWebContentLabelImageClassifier::isCandidate(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == "http"_L1 || scheme == "https"_L1)
        return url.path().toLower().endsWith(".svg"_L1) && url.path().section(u'/', -1).size() > 4;
    if (scheme == "data"_L1)
        return url.toString().toLower().startsWith("data:image/svg+xml"_L1);
    return false;
}

void KTWebContentLabelImageClassifier::isDarkLineArt(const QUrl &url, std::function<void(bool)> completion)
{
    if (auto existing = m_classifications.value(url)) {
        if (existing->value)
            completion(existing->value->value_or(false));
        else
            existing->waiters.append(std::move(completion));
        return;
    }
    auto classification = std::make_shared<Classification>();
    classification->waiters.append(std::move(completion));
    m_classifications.insert(url, classification);
    classifyImage(url, classification);
}

void KTWebContentLabelImageClassifier::classifyImage(const QUrl &url, const std::shared_ptr<Classification> &classification)
{
    if (!isCandidate(url)) {
        settle(url, classification, false);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_fetcher->fetch(url, maximumImageBytes, [this, alive, url, classification](const KTImageFetchResult &result) {
        if (alive.expired())
            return;
        switch (result.status) {
        case KTImageFetchResult::Status::failed:
            settle(url, classification, std::nullopt);
            return;
        case KTImageFetchResult::Status::tooLarge:
            settle(url, classification, false);
            return;
        case KTImageFetchResult::Status::ok:
            break;
        }
        if (result.data.size() > maximumImageBytes) {
            settle(url, classification, false);
            return;
        }
        // The analysis runs off the main thread; its answer comes back to it.
        Analyser analyser = m_analyser;
        QThreadPool::globalInstance()->start([this, alive, url, classification, analyser, data = result.data] {
            const bool dark = analyser(data);
            platform::MainQueue::async([this, alive, url, classification, dark] {
                if (!alive.expired())
                    settle(url, classification, dark);
            });
        });
    });
}

void KTWebContentLabelImageClassifier::settle(const QUrl &url, const std::shared_ptr<Classification> &classification, std::optional<bool> value)
{
    classification->value = value;
    if (!value && m_classifications.value(url) == classification)
        m_classifications.remove(url);
    const auto waiters = std::exchange(classification->waiters, {});
    for (const auto &waiter : waiters)
        waiter(value.value_or(false));
}
