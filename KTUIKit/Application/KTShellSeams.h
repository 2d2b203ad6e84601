#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Alerts/KTPresentationContext.h>
#include <KTUIKit/Controllers/KTWebContent.h>

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

/*
 * The small interfaces through which the application delegate reaches subsystems built elsewhere: the news
 * check and the two web windows (the about box and the acknowledgements window). Each comes with a clearly
 * named null implementation that the real one replaces through its factory. The real web windows live in
 * the kit's web library, which only programs that show web content link; such a program installs them with
 * KTInstallWebWindowFactories() (KTUIKit/Web/KTWebWindowFactories.h) before it finishes launching.
 */

/** A window the delegate keeps and shows: the about box or the acknowledgements window. */
class KTUIKIT_EXPORT KTShellWindowController
{
public:
    virtual ~KTShellWindowController();
    /** Builds the window without showing it. */
    virtual void preloadWindow() = 0;
    /** Centres the window on its screen and shows it. */
    virtual void centerAndShowWindow() = 0;
    virtual bool isWindowVisible() const = 0;
};

/** Stands in for a web window where none can be shown (no web library installed): it records what it was asked and shows nothing. */
class KTUIKIT_EXPORT KTNullWebWindowController : public KTShellWindowController
{
public:
    explicit KTNullWebWindowController(KTWebContent content = {});
    void preloadWindow() override { ++m_loads; }
    void centerAndShowWindow() override { ++m_showings; }
    bool isWindowVisible() const override { return false; }
    const KTWebContent &content() const { return m_content; }
    int loads() const { return m_loads; }
    int showings() const { return m_showings; }

private:
    KTWebContent m_content;
    int m_loads = 0;
    int m_showings = 0;
};

/** Makes the acknowledgements window for a page, and the about box for its credits strings. */
struct KTUIKIT_EXPORT KTWebWindowFactories
{
    std::function<std::unique_ptr<KTShellWindowController>(const KTWebContent &content)> acknowledgements;
    std::function<std::unique_ptr<KTShellWindowController>(const QMap<QString, QString> &creditsStrings)> aboutBox;
    /** The news window ("KTNewsWindowController"), also used for a puzzle source's suspension notice. */
    std::function<std::unique_ptr<KTShellWindowController>(const KTWebContent &content)> news;

    /** The factories in use; until the web library installs its own, each makes a KTNullWebWindowController. */
    static KTWebWindowFactories &current();
};

class KTNewsPresenter;

/** The check for the maker's news: asks a server, remembers what it showed, presents news in a window. */
class KTUIKIT_EXPORT KTNewsPresenter
{
public:
    using FinishedHandler = std::function<void(KTNewsPresenter &presenter)>;
    virtual ~KTNewsPresenter();
    /** Starts a check; the finished handler runs when it ends (never inside this call). */
    virtual void checkForNews() = 0;
    virtual bool hasPendingNews() const = 0;
    virtual void presentPendingNews() = 0;
    void setFinishedHandler(FinishedHandler handler) { m_finished = std::move(handler); }

    using Factory = std::function<std::shared_ptr<KTNewsPresenter>(const QUrl &baseURL, const KTPresentationContext &context)>;
    /** Installs the factory the delegate uses (empty: the null presenter). */
    static void setFactory(Factory factory);
    static std::shared_ptr<KTNewsPresenter> make(const QUrl &baseURL, const KTPresentationContext &context);

protected:
    void finished();

private:
    FinishedHandler m_finished;
};

/** Fetches nothing: each check finishes with no news on the main queue's next turn. */
class KTUIKIT_EXPORT KTNullNewsPresenter : public KTNewsPresenter, public std::enable_shared_from_this<KTNullNewsPresenter>
{
public:
    KTNullNewsPresenter(QUrl baseURL, KTPresentationContext context);
    void checkForNews() override;
    bool hasPendingNews() const override { return false; }
    void presentPendingNews() override { }
    QUrl baseURL() const { return m_baseURL; }
    int checks() const { return m_checks; }

private:
    QUrl m_baseURL;
    KTPresentationContext m_context;
    int m_checks = 0;
};
