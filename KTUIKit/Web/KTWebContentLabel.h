#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Web/KTStyledLabelText.h>
#include <KTUIKit/Web/KTWebContentLabelMessageHandler.h>

#include <Platform/Core/Dispatch/WorkItem.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QFont>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class KTWebContentLabelWebView;
class KTStyledLabelView;

/**
 * A view that shows a short piece of HTML (a clue) the way a label would: no scrolling, selection or focus,
 * clicks passing through, its plain text read by accessibility and shown as its tool tip. In fitted-text mode
 * (the default) the font shrinks between a minimum and a maximum until the text fits; sized to content, the
 * label takes the size its page measures. Main thread only.
 *
 * Content that is plain styled text (KTStyledLabelText::canShowWithoutWebPage(): text and inline formatting,
 * no pictures or layout that needs a page) is laid out and drawn by the label itself, as its page would show
 * it: the same font fitting, colours, excluded band and appearance. Anything else, a label sized to content and
 * a label told to (setRendering()) draw through a web view that loads one fixed page once; every later change
 * is applied by one script call. The page's own scripts never run: the kit's scripts work in an isolated world
 * and the page forbids inline script.
 *
 * The web view is made only for content that needs it, and not at once: the first one starts the web engine,
 * which holds the main thread for a second or more and brings its processes. A label inside a window makes its
 * view on the turn after the label paints, so the window is on the screen first; a label on its own (no parent)
 * makes it on the next turn. Until the page shows the content, the label draws it as styled text (a picture as
 * its alternative text).
 */
class KTUIKITWEB_EXPORT KTWebContentLabel : public QWidget
{
    Q_OBJECT
public:
    using Band = std::pair<double, double>;
    /** How the label draws its content: as styled text where that shows it as the page would, or always through a web page. */
    enum class Rendering { automatic, webPage };

    explicit KTWebContentLabel(QWidget *parent = nullptr);
    explicit KTWebContentLabel(const QRect &frame, QWidget *parent = nullptr);
    ~KTWebContentLabel() override;

    /** Builds a label that draws through its page ahead of need (its web view made and its page loading at once), kept for preparedLabel(). */
    static void prepareLabel();
    /** The label built ahead, or a new one; the caller owns it. */
    static KTWebContentLabel *preparedLabel();

    /** The page: the content element holding htmlString, styles by sizing mode, and a policy forbidding scripts. */
    virtual QString pageHTML() const;

    QString plainTextString() const { return m_plainTextString; }
    void setPlainTextString(const QString &text);
    QString htmlString() const { return m_htmlString; }
    virtual void setHtmlString(const QString &html);
    QFont labelFont() const { return m_font; }
    void setLabelFont(const QFont &font);
    std::optional<double> minFontSize() const { return m_minFontSize; }
    void setMinFontSize(std::optional<double> size);
    std::optional<double> maxFontSize() const { return m_maxFontSize; }
    void setMaxFontSize(std::optional<double> size);
    std::optional<Band> excludedBand() const { return m_excludedBand; }
    void setExcludedBand(std::optional<Band> band);
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool highlighted);
    bool fadesInFirstContent() const { return m_fadesInFirstContent; }
    void setFadesInFirstContent(bool fades);
    bool autosizesToFitContent() const { return m_autosizesToFitContent; }
    void setAutosizesToFitContent(bool autosizes);
    /** Where the text runs and images lie, in the web view's coordinates; none before content or for blank text. */
    std::optional<QRectF> contentBounds() const { return m_contentBounds; }
    std::function<void()> contentBoundsDidChange() const { return m_contentBoundsDidChange; }
    void setContentBoundsDidChange(std::function<void()> block) { m_contentBoundsDidChange = std::move(block); }

    Rendering rendering() const { return m_rendering; }
    /** Choosing the web page makes the web view (see the class description) even for plain styled text. */
    void setRendering(Rendering rendering);
    /** Whether the current content is drawn through the web page (else as styled text by the label itself). */
    bool usesWebPage() const;
    /** Whether the web view shows the current content (else the label draws it as styled text). */
    bool showsWebContent() const { return m_showsWebContent; }
    /** The styled text drawn while the page does not show the content, as last laid out. */
    const KTStyledLabelLayout &styledLayout() const { return m_styledLayout; }

    /** The web view, or nullptr while the label has not made it yet (see the class description). */
    KTWebContentLabelWebView *webView() const { return m_webView; }
    bool didFinishLoading() const { return m_didFinishLoading; }
    bool hasShownContent() const { return m_hasShownContent; }
    /** The width and height of the area the web view fills, which a label sized to content takes from its page. */
    const platform::LayoutConstraintPtr &widthConstraint() const { return m_widthConstraint; }
    const platform::LayoutConstraintPtr &heightConstraint() const { return m_heightConstraint; }
    /** The minimum and maximum font sizes the next update uses. */
    double effectiveMinFontSize() const;
    double effectiveMaxFontSize() const;

    /** The script of the next content update (exposed for tests of its escaping and numbers). */
    QString contentUpdateScript() const;

    virtual void revealContentIfNeeded();
    virtual void reloadPage();
    /** Coalesces changes: one update runs a millisecond after the last. */
    virtual void setNeedsContentUpdate();
    virtual void performContentUpdate();
    virtual void requestExcludedBandMove(bool animated);
    virtual void updateContentBounds(const QVariantMap &result);

    /** Text written for a script: shortest exact decimal with at least one digit after the point. */
    static QString scriptNumber(double value);
    /** Text escaped for a template literal: backslash, backquote and "${". */
    static QString escapedForTemplateLiteral(const QString &text);

Q_SIGNALS:
    /** A content update completed and was applied; \a result is what the page measured. */
    void contentUpdated(const QVariantMap &result);
    /** The page (re)loaded. */
    void pageLoaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    /** Makes the web view (once) and loads the page into it. */
    void makeWebView();
    /** Makes the web view on a later turn of the main queue, unless one is made or asked for already. */
    void makeWebViewLater();
    /** The content needs the web view: made as the class description says. */
    void requestWebView();
    /** Lays out and shows the content as styled text; \a report says whether the update completes with it. */
    void performStyledUpdate(bool report);
    /** Shows the web view (the page has the content) or the styled text. */
    void setShowsWebContent(bool shows);
    /** The font of styled text without a family of its own. */
    QFont styledFont() const;
    /** The text colour, resolved in the label's appearance. */
    QColor resolvedTextColor() const;
    friend class KTStyledLabelView;
    void applyUpdateResult(const QVariantMap &result, QSizeF keptSize);
    QString bandScript(const std::optional<Band> &band) const;

    QString m_plainTextString;
    QString m_htmlString;
    QFont m_font;
    std::optional<double> m_minFontSize;
    std::optional<double> m_maxFontSize;
    std::optional<Band> m_excludedBand;
    bool m_isHighlighted = false;
    bool m_fadesInFirstContent = false;
    bool m_hasShownContent = false;
    std::optional<QRectF> m_contentBounds;
    std::function<void()> m_contentBoundsDidChange;
    // The area below the paddings that the web view fills: it carries the size constraints and the fade-in's
    // visibility from the start, before the view exists.
    QWidget *m_contentArea = nullptr;
    KTWebContentLabelWebView *m_webView = nullptr;
    bool m_webViewRequested = false;
    // The content needs the web view, which is made once the label has painted (or at once on its own).
    bool m_webViewWanted = false;
    bool m_showsWebContent = false;
    Rendering m_rendering = Rendering::automatic;
    // Whether m_htmlString needs the page, decided when it is set.
    bool m_htmlNeedsWebPage = false;
    KTStyledLabelText m_styledText;
    QString m_styledTextSource;
    KTStyledLabelLayout m_styledLayout;
    // Draws the styled text in the content area (so the fade-in hides it as it hides the web view).
    KTStyledLabelView *m_styledView = nullptr;
    bool m_didFinishLoading = false;
    platform::LayoutConstraintPtr m_heightConstraint;
    platform::LayoutConstraintPtr m_widthConstraint;
    bool m_autosizesToFitContent = false;
    KTWebContentLabelMessageHandler m_messageHandler;
    std::optional<platform::WorkItem> m_pendingUpdateWorkItem;
    platform::Color m_labelColor;
    platform::Color m_selectedLabelColor;
    platform::ObserverToken m_appearanceObserver;
};
