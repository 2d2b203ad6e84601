#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Application/KTShellSeams.h>
#include <KTUIKit/News/KTSystemProfile.h>

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class KTHTTPRequest;
class KTHTTPSessionManager;
class KTXMLDocument;
class KTXMLItem;

/**
 * The news check: asks the news endpoint for an RSS feed with a query describing the system and the
 * application, keeps the items of the last successful check, and shows each unseen high-priority item once
 * (by its guid, remembered under "KTPreviouslyPresentedNewsItems") in the news window.
 *
 * Only an https endpoint is asked (plain http only to a loopback host, for tests); an answer that was
 * redirected away from https, is not status 200, does not parse or is larger than 1 MiB leaves no news. The
 * finished handler runs after every check, whatever its outcome. Held by std::shared_ptr; a check whose
 * presenter is gone ends quietly. Main thread only.
 */
class KTUIKIT_EXPORT KTFeedNewsPresenter : public KTNewsPresenter, public std::enable_shared_from_this<KTFeedNewsPresenter>
{
public:
    static constexpr qint64 MaximumFeedBytes = 1024 * 1024;

    /** None when \a baseURL is not an endpoint that may be asked (see isAllowedEndpoint()). */
    [[nodiscard]] static std::shared_ptr<KTFeedNewsPresenter> make(const QUrl &baseURL, const KTPresentationContext &context);
    /** https with a host, or http to a loopback address. */
    static bool isAllowedEndpoint(const QUrl &url);
    /** Makes the delegate's presenter this class from now on. */
    static void install();

    ~KTFeedNewsPresenter() override;

    /** Starts a check on the main queue's next turn and returns at once. */
    void checkForNews() override;
    bool hasPendingNews() const override { return !m_pendingNewsItems.isEmpty(); }
    void presentPendingNews() override;

    /** Takes a finished check in: replaces the pending items and runs the finished handler. */
    void newsCheckRequestDidFinish(const std::shared_ptr<KTHTTPRequest> &request);
    void addPendingNewsItem(const std::shared_ptr<KTXMLItem> &item) { m_pendingNewsItems.append(item); }
    const QList<std::shared_ptr<KTXMLItem>> &pendingNewsItems() const { return m_pendingNewsItems; }
    const QUrl &baseNewsURL() const { return m_baseNewsURL; }
    const KTPresentationContext &presentationContext() const { return m_presentationContext; }
    /** The window of the item shown last. */
    KTShellWindowController *newsWindowController() const { return m_newsWindowController.get(); }
    /** The address the last check asked. */
    const QUrl &lastCheckURL() const { return m_lastCheckURL; }
    /** The address that answered the last check, after any redirects. */
    const QUrl &lastAnsweredURL() const { return m_lastAnsweredURL; }

    /** Where the system profile is read (tests use a fake tree). */
    void setHardwareSource(const KTSystemHardwareSource &source) { m_hardwareSource = source; }
    /** The session the checks use (the requests' shared one unless set; tests trust their own authority). */
    void setHTTPSessionManager(std::shared_ptr<KTHTTPSessionManager> manager) { m_sessionManager = std::move(manager); }
    /** The application's own records, appended to the system profile. */
    void setAppSpecificRecordsProvider(std::function<QVariantList()> provider) { m_appSpecificRecords = std::move(provider); }

    static QString previouslyPresentedNewsItemsKey();
    /**
     * The page shown for an item's description: the description under a content policy that lets the page
     * fetch nothing but images and run no script, whatever the description holds.
     */
    static QString newsPageHTML(const QString &description);

protected:
    KTFeedNewsPresenter(QUrl baseURL, KTPresentationContext context);

private:
    void sendNewsCheck();

    QUrl m_baseNewsURL;
    KTPresentationContext m_presentationContext;
    QList<std::shared_ptr<KTXMLItem>> m_pendingNewsItems;
    std::shared_ptr<KTXMLDocument> m_pendingNewsDocument;
    std::unique_ptr<KTShellWindowController> m_newsWindowController;
    KTSystemHardwareSource m_hardwareSource;
    std::function<QVariantList()> m_appSpecificRecords;
    QUrl m_lastCheckURL;
    QUrl m_lastAnsweredURL;
    std::shared_ptr<KTHTTPSessionManager> m_sessionManager;
};
