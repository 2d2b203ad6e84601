#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Application/KTShellSeams.h>
#include <KTUIKit/Web/KTWebContentViewController.h>

#include <Platform/UI/Windows/WindowController.h>

#include <QPointer>
#include <QSizeF>

#include <memory>
#include <optional>

class QProgressBar;

/**
 * Shows one web content view controller in a window of its own: a loading indicator while the first load
 * runs, the page's title as the window's, and the window sized to the measured content between a minimum
 * (360 x 200 by default) and a maximum (three quarters of the screen by default), its top edge kept.
 * showWindow() waits up to a second for the first load, so that the window appears titled and sized. The
 * application delegate keeps one as its acknowledgements window (the shell-window interface).
 * Main thread only.
 */
class KTUIKITWEB_EXPORT KTWebWindowController : public platform::WindowController, public KTWebContentViewControllerDelegate, public KTShellWindowController
{
    Q_OBJECT
public:
    KTWebWindowController(KTWebContentViewController *webContentViewController, std::optional<QSizeF> minimumContentSize,
        std::optional<QSizeF> maximumContentSize, QObject *parent = nullptr);
    KTWebWindowController(
        const KTWebContent &content, std::optional<QSizeF> minimumContentSize, std::optional<QSizeF> maximumContentSize, QObject *parent = nullptr);
    static KTWebWindowController *withRemoteWebURL(const QUrl &url);
    static KTWebWindowController *withLocalFileURL(const QUrl &url);
    static KTWebWindowController *withWebContentString(const QString &html);
    ~KTWebWindowController() override;

    /** The text of the loading indicator. */
    static QString contentLoadingString();

    bool appliesWebContentTitleToWindow() const { return m_appliesWebContentTitleToWindow; }
    void setAppliesWebContentTitleToWindow(bool applies) { m_appliesWebContentTitleToWindow = applies; }
    std::optional<QSizeF> minimumContentSize() const { return m_minimumContentSize; }
    void setMinimumContentSize(std::optional<QSizeF> size) { m_minimumContentSize = size; }
    std::optional<QSizeF> maximumContentSize() const { return m_maximumContentSize; }
    void setMaximumContentSize(std::optional<QSizeF> size) { m_maximumContentSize = size; }
    QWidget *webContentContainerView() const { return m_webContentContainerView; }
    QWidget *loadingProgressContainerView() const { return m_loadingProgressContainerView; }
    KTWebContentViewController *webContentViewController() const { return m_webContentViewController; }
    /** Whether the first load has not finished yet (showWindow() then waits). */
    bool isWaitingForFirstLoad() const { return m_waitingForFirstLoad; }

    /** Shows the window, first waiting up to a second for the first load. */
    void showWindow();

    void preloadWindow() override;
    /** Centres the window on its screen, then showWindow(). */
    void centerAndShowWindow() override;
    bool isWindowVisible() const override;

    void webContentDidFinishLoading(KTWebContentViewController *controller, const QString &title, QSizeF contentSize) override;

Q_SIGNALS:
    void firstLoadFinished();

protected:
    /** The content controller made for content given by value; subclasses make their own kind. */
    virtual KTWebContentViewController *createWebContentViewController(const KTWebContent &content, std::weak_ptr<KTWebContentViewControllerDelegate> delegate);
    /** The frame of the screen the window is on (its full geometry), or none. */
    virtual std::optional<QRect> screenFrame() const;
    void loadWindow() override;

private:
    class ContentViewDelegate;
    void adoptContentController(KTWebContentViewController *controller);

    bool m_appliesWebContentTitleToWindow = true;
    std::optional<QSizeF> m_minimumContentSize;
    std::optional<QSizeF> m_maximumContentSize;
    QPointer<QWidget> m_webContentContainerView;
    QPointer<QWidget> m_loadingProgressContainerView;
    QPointer<QProgressBar> m_loadingProgressIndicator;
    QPointer<KTWebContentViewController> m_webContentViewController;
    /** The forwarding delegate the content controller refers to weakly: kept alive here. */
    std::shared_ptr<KTWebContentViewControllerDelegate> m_contentViewDelegate;
    bool m_waitingForFirstLoad = true;
    bool m_measuredWhileHidden = false;
};
