#pragma once

#include <KTUIKit/Images/KTImageFetcher.h>
#include <KTUIKit/ktuikit_export.h>

#include <QHash>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

/**
 * Answers whether the image at a URL is dark line art (an SVG drawn only in near-black), so that clue text
 * can show it inverted on a dark background. Each URL is fetched and analysed at most once for the life of
 * the process: askers of a URL being classified share the one classification; an undecided answer (the fetch
 * failed) is forgotten so that a later request tries again. Main thread only; fetching and analysis never
 * block it.
 */
class KTUIKIT_EXPORT KTWebContentLabelImageClassifier
{
public:
    /** The largest image that is analysed: 2 MiB. */
    static constexpr qint64 maximumImageBytes = 2'097'152;

    using Analyser = std::function<bool(const QByteArray &)>;

    /** The process's classifier, over the network. */
    static KTWebContentLabelImageClassifier &shared();

    /** A classifier over \a fetcher; \a analyser defaults to the SVG line-art test. */
    explicit KTWebContentLabelImageClassifier(std::shared_ptr<KTImageFetcher> fetcher, Analyser analyser = {});
    ~KTWebContentLabelImageClassifier();

    /** Whether a URL can be dark line art at all: an http(s) URL of an .svg path, or a data URL of SVG. */
    static bool isCandidate(const QUrl &url);

    /** Calls \a completion on the main thread with true only when the image is known to be dark line art. */
    void isDarkLineArt(const QUrl &url, std::function<void(bool)> completion);

private:
    struct Classification;
    void classifyImage(const QUrl &url, const std::shared_ptr<Classification> &classification);
    void settle(const QUrl &url, const std::shared_ptr<Classification> &classification, std::optional<bool> value);

    std::shared_ptr<KTImageFetcher> m_fetcher;
    Analyser m_analyser;
    QHash<QUrl, std::shared_ptr<Classification>> m_classifications;
    std::shared_ptr<bool> m_alive;
};
