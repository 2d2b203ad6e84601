#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Web/KTWebContentViewController.h>

#include <QMap>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <QLabel>

/**
 * The contents of the About window: the application's icon, name, version line and copyright line above its
 * credits page ("Credits.html" of the application's resources, its "{{key}}" placeholders filled from
 * creditsLocalizedStrings()), shown as web content that the controller sizes to fit once it has loaded.
 * The credits' web content is made when the view first shows: the application makes its About window at
 * launch, and a web view there would start the web engine, with its processes, for a window rarely opened.
 * The view is the layout "KTAboutBox" of the kit. Main thread only.
 */
class KTUIKITWEB_EXPORT KTAboutBoxViewController : public KTViewController
{
    Q_OBJECT
public:
    explicit KTAboutBoxViewController(QMap<QString, QString> creditsLocalizedStrings = {}, QObject *parent = nullptr);
    ~KTAboutBoxViewController() override;

    QString nibName() const override;
    QString nibLibrary() const override;

    const QMap<QString, QString> &creditsLocalizedStrings() const { return m_creditsLocalizedStrings; }
    /** The credits' web content: none until the view first shows. */
    KTWebContentViewController *webContentViewController() const { return m_webContentViewController; }

    /** @name The layout's parts (null until the view is loaded)
     * @{ */
    QLabel *iconImageView() const { return m_iconImageView; }
    QLabel *appNameTextField() const { return m_appNameTextField; }
    QLabel *appVersionTextField() const { return m_appVersionTextField; }
    QLabel *copyrightTextField() const { return m_copyrightTextField; }
    /** Holds the credits' web view, between a line above and one below. */
    QWidget *webContentContainerView() const { return m_webContentContainerView; }
    /** The credits area's width and height, borders included, as last set by the sizing after a load. */
    double webContentWidthConstraint() const { return m_webContentWidth; }
    double webContentHeightConstraint() const { return m_webContentHeight; }
    /** @} */

    /** Decides the credits content and creates the web content controller showing it (done when the view first shows). */
    void loadCreditsWebContent();
    /** The application's "Credits.html": the main bundle's own, else its development localisation's, else English's. */
    static std::optional<QUrl> creditsURL();
    /**
     * What the credits area shows for \a creditsURL: a sentence saying it is missing without one; the file
     * itself when it is not UTF-8 text or has no placeholder; else the text with its placeholders filled in,
     * with the file as base URL.
     */
    static KTWebContent creditsWebContent(const std::optional<QUrl> &creditsURL, const QMap<QString, QString> &strings);
    /**
     * Replaces every "{{key}}" (a key may span lines) by the value for the key, or the key itself without
     * one, escaped for HTML, with "[title](address)" in it turned into a link.
     */
    static QString stringBySubstitutingPlaceholders(const QString &text, const QMap<QString, QString> &strings);
    /** The style sheet put before the page's own rules, so that the page's rules win. */
    static QString defaultStyleSheet();
    /** The script that inserts defaultStyleSheet() at the top of the page's head. */
    static QString defaultStylesScript();
    /** The copyright line shown when the application has none. */
    static QString fallbackCopyrightLine();

    /** Escape: closes the window. */
    void cancelOperation();

    /** @name As the delegate of the credits' web content
     * @{ */
    /** Adds the default styles to the web view before the page loads. */
    void webContentWillBeginLoading(KTWebContentViewController *controller);
    /**
     * Sizes the credits area to the content (at least 360 × 200, at most the screen's width and the smaller
     * of its height and 400, plus the placard's borders) and turns scrolling off when everything fits.
     */
    void webContentDidFinishLoading(KTWebContentViewController *controller, const QString &title, QSizeF contentSize);
    /** @} */

Q_SIGNALS:
    /** After the credits area was sized for a finished load. */
    void creditsSized();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class CreditsDelegate;
    static QWidget *buildLayout(QObject *owner);
    void setWebContentSize(double width, double height);
    /** Puts the credits' view in its area (when both exist). */
    void placeCreditsView();

    QMap<QString, QString> m_creditsLocalizedStrings;
    QPointer<KTWebContentViewController> m_webContentViewController;
    std::shared_ptr<CreditsDelegate> m_creditsDelegate;
    QPointer<QLabel> m_iconImageView;
    QPointer<QLabel> m_appNameTextField;
    QPointer<QLabel> m_appVersionTextField;
    QPointer<QLabel> m_copyrightTextField;
    QPointer<QWidget> m_webContentContainerView;
    double m_webContentWidth = 360;
    double m_webContentHeight = 200;
    bool m_measureAgainWhenShown = false;
};
