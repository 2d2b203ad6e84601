#include "KTWebContentLabel.h"

#include "KTWebContentLabelWebView.h"
#include "KTWebResources.h"
#include "Logging.h"

#include <KTUIKit/Extensions/KTColorExtensions.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Views/KTAppearanceExtensions.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <QColorSpace>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QQuickWidget>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace
{
QPointer<KTWebContentLabel> &preparedSlot()
{
    static QPointer<KTWebContentLabel> slot;
    return slot;
}

// Paddings of the web view inside the label: left, top, right, bottom.
constexpr int topPadding = 2;
constexpr int bottomPadding = 1;
} // namespace

// Draws the label's styled text; fills the content area, under the web view, and lets clicks through.
class KTStyledLabelView : public QWidget
{
public:
    KTStyledLabelView(const KTWebContentLabel &label, QWidget *parent)
        : QWidget(parent)
        , m_label(label)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        m_label.m_styledLayout.draw(painter, QPointF(0, 0), m_label.resolvedTextColor());
    }

private:
    const KTWebContentLabel &m_label;
};

KTWebContentLabel::KTWebContentLabel(QWidget *parent)
    : KTWebContentLabel(QRect(), parent)
{
}

KTWebContentLabel::KTWebContentLabel(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_font(QFont(QString(), 9))
    , m_contentArea(new QWidget(this))
    , m_labelColor(platform::Color::system(platform::Color::SystemColor::ControlText))
    , m_selectedLabelColor(platform::Color::white())
{
    m_contentArea->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_contentArea->setFocusPolicy(Qt::NoFocus);
    m_styledView = new KTStyledLabelView(*this, m_contentArea);
    m_heightConstraint
        = platform::LayoutConstraint::create(m_contentArea, platform::LayoutAttribute::Height, platform::LayoutRelation::Equal, double(frame.height()));
    m_widthConstraint
        = platform::LayoutConstraint::create(m_contentArea, platform::LayoutAttribute::Width, platform::LayoutRelation::Equal, double(frame.width()));
    setGeometry(frame);
    m_contentArea->setGeometry(0, topPadding, width(), std::max(0, height() - topPadding - bottomPadding));
    m_styledView->setGeometry(m_contentArea->rect());

    QPointer<KTWebContentLabel> self(this);
    m_appearanceObserver = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        platform::Appearance::EffectiveAppearanceDidChangeNotification, nullptr, [self](const platform::Notification &) {
            if (self)
                self->reloadPage();
        });
    setFocusPolicy(Qt::NoFocus);
}

KTWebContentLabel::~KTWebContentLabel()
{
    if (m_pendingUpdateWorkItem)
        m_pendingUpdateWorkItem->cancel();
}

void KTWebContentLabel::makeWebView()
{
    if (m_webView)
        return;
    using platform::WebViewConfiguration;
    WebViewConfiguration configuration;
    // The page shows data: its own scripts never run, and only the kit's scripts (isolated) reach the handlers.
    configuration.javaScriptEnabled = false;
    const KTWebContentLabelMessageHandler *handler = &m_messageHandler;
    configuration.addScriptMessageHandler(
        u"filterText"_s, [handler](const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) { handler->filterText(body, reply); });
    configuration.addScriptMessageHandler(u"imageIsDarkLineArt"_s,
        [handler](const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) { handler->imageIsDarkLineArt(body, reply); });
    if (!KTAppearanceSensitiveWKWebView::isDebuggingEnabled()) {
        configuration.addUserScript(
            WebViewConfiguration::userScript(u"ktLabelContextMenu"_s, ktWebResourceText(u"labelContextMenu.js"_s), QWebEngineScript::DocumentCreation, true));
    }
    configuration.addUserScript(
        WebViewConfiguration::userScript(u"ktLabelFontFitting"_s, ktWebResourceText(u"labelFontFitting.js"_s), QWebEngineScript::DocumentCreation));
    configuration.addUserScript(
        WebViewConfiguration::userScript(u"ktLabelSmartening"_s, ktWebResourceText(u"labelSmartening.js"_s), QWebEngineScript::DocumentCreation));
    configuration.addUserScript(WebViewConfiguration::userScript(u"ktLabelMain"_s, ktWebResourceText(u"labelMain.js"_s), QWebEngineScript::DocumentCreation));

    m_webViewWanted = true;
    m_webView = new KTWebContentLabelWebView(configuration, m_contentArea);
    m_webView->setGeometry(m_contentArea->rect());
    m_webView->setScrollEnabled(false);
    // A child made after its parent was shown stays hidden until shown; it shows with the area (the fade-in
    // keeps the area hidden until the first content). It lies above the styled text, which draws the content
    // until the page has it.
    m_webView->show();
    m_webView->raise();
    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool) {
        m_didFinishLoading = true;
        setNeedsContentUpdate();
        Q_EMIT pageLoaded();
    });
    connect(m_webView, &KTAppearanceSensitiveWKWebView::webContentProcessDidTerminate, this, &KTWebContentLabel::reloadPage);
    // The colours of the content are written into the page: an appearance change loads it again.
    connect(m_webView, &KTAppearanceSensitiveWKWebView::effectiveAppearanceChanged, this, &KTWebContentLabel::reloadPage);
    reloadPage();
}

void KTWebContentLabel::makeWebViewLater()
{
    if (m_webView || m_webViewRequested)
        return;
    m_webViewRequested = true;
    QPointer<KTWebContentLabel> self(this);
    platform::MainQueue::async([self] {
        if (self)
            self->makeWebView();
    });
}

void KTWebContentLabel::requestWebView()
{
    if (m_webView || m_webViewWanted)
        return;
    m_webViewWanted = true;
    // The web view draws through a texture, which the window must be made for: a window already on the screen
    // is made again when the view arrives, and flashes. This hidden stand-in of that kind, never drawn, tells a
    // window that is not on the screen yet. Only labels that need the page bring it, with its graphics memory.
    auto *textureStandIn = new QQuickWidget(m_contentArea);
    textureStandIn->hide();
    // A label placed in a window by the end of this turn waits for its next paint, so the window is on the
    // screen first; one on its own has no paint to wait for.
    QPointer<KTWebContentLabel> self(this);
    platform::MainQueue::async([self] {
        if (self && !self->parentWidget())
            self->makeWebView();
    });
    update();
}

void KTWebContentLabel::setRendering(Rendering rendering)
{
    if (m_rendering == rendering)
        return;
    m_rendering = rendering;
    if (usesWebPage())
        requestWebView();
    setNeedsContentUpdate();
}

bool KTWebContentLabel::usesWebPage() const
{
    return m_rendering == Rendering::webPage || m_autosizesToFitContent || m_htmlNeedsWebPage;
}

void KTWebContentLabel::prepareLabel()
{
    if (!preparedSlot()) {
        auto *label = new KTWebContentLabel(QRect());
        label->m_rendering = Rendering::webPage;
        label->makeWebView();
        preparedSlot() = label;
    }
}

KTWebContentLabel *KTWebContentLabel::preparedLabel()
{
    if (KTWebContentLabel *label = preparedSlot()) {
        preparedSlot() = nullptr;
        return label;
    }
    return new KTWebContentLabel(QRect());
}

QString KTWebContentLabel::pageHTML() const
{
    const QString sizingRules = m_autosizesToFitContent
        ? u"img { min-height: 36px; width: 90%; padding: 0.25em; padding-top: 0; padding-bottom: 0; }\n#labelText { padding: 0; }\n"_s
        : u"img { min-height: 30px; max-height: 100vh; vertical-align: middle; padding: 0 0.25em; }\n#labelText { padding: 0; line-height: 1.1em; }\n"_s;
    return u"<html style=\"margin: 0; padding: 0; height: 100vh; overflow: hidden; display:inline-block;\" aria-hidden=\"true\">\n<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src http: https: data:; style-src 'unsafe-inline'\">\n"
           "<style>\n"
           "body { -webkit-user-select: none; -webkit-touch-callout: none; -webkit-user-drag: none; }\n"
           "#labelText { display: flex; align-items: center; height: 100%; }\n"
           ".labelWord { display: inline-block; }\n"_s
        + sizingRules
        + u".clueText img.inverted { filter: invert(1) !important; }\n</style>\n</head>\n"
          "<body style=\"margin: 0; padding: 0;\"><div id=\"labelText\">"_s
        + m_htmlString + u"</div></body>\n</html>\n"_s;
}

void KTWebContentLabel::setPlainTextString(const QString &text)
{
    m_plainTextString = text;
    setToolTip(text);
    setAccessibleName(text);
}

void KTWebContentLabel::setHtmlString(const QString &html)
{
    m_htmlString = html;
    m_htmlNeedsWebPage = !KTStyledLabelText::canShowWithoutWebPage(html);
    if (usesWebPage())
        requestWebView();
    // Styled text shows at once; before the page has loaded, its load brings the update.
    if (m_didFinishLoading || !m_showsWebContent)
        setNeedsContentUpdate();
}

void KTWebContentLabel::setLabelFont(const QFont &font)
{
    m_font = font;
    if (m_didFinishLoading || !usesWebPage())
        setNeedsContentUpdate();
}

void KTWebContentLabel::setHighlighted(bool highlighted)
{
    m_isHighlighted = highlighted;
    if (m_didFinishLoading || !usesWebPage())
        setNeedsContentUpdate();
}

double KTWebContentLabel::effectiveMinFontSize() const
{
    return m_minFontSize.value_or(9.0);
}

double KTWebContentLabel::effectiveMaxFontSize() const
{
    return m_maxFontSize.value_or(height() / 1.7);
}

void KTWebContentLabel::setMinFontSize(std::optional<double> size)
{
    m_minFontSize = size;
    if (!usesWebPage())
        setNeedsContentUpdate();
    if (!m_webView)
        return; // the first update brings the size
    // The page re-fits from its largest size down to the new minimum (a search starting at the minimum itself
    // could only ever give the minimum).
    m_webView->page()->runJavaScript(
        u"minFontSize = %1; adjustFontSize(null, maxFontSize);"_s.arg(scriptNumber(effectiveMinFontSize())), QWebEngineScript::ApplicationWorld);
}

void KTWebContentLabel::setMaxFontSize(std::optional<double> size)
{
    m_maxFontSize = size;
    if (!usesWebPage())
        setNeedsContentUpdate();
    if (!m_webView)
        return;
    m_webView->page()->runJavaScript(u"adjustFontSize(null, %1);"_s.arg(scriptNumber(effectiveMaxFontSize())), QWebEngineScript::ApplicationWorld);
}

void KTWebContentLabel::setExcludedBand(std::optional<Band> band)
{
    const std::optional<Band> old = std::exchange(m_excludedBand, band);
    if (old == band)
        return;
    if (!m_showsWebContent) {
        // Styled text is laid out again around the band.
        setNeedsContentUpdate();
        return;
    }
    if (!old) {
        if (m_didFinishLoading)
            setNeedsContentUpdate();
        return;
    }
    if (m_didFinishLoading)
        requestExcludedBandMove(!band.has_value());
}

void KTWebContentLabel::setFadesInFirstContent(bool fades)
{
    m_fadesInFirstContent = fades;
    if (!m_hasShownContent)
        m_contentArea->setVisible(!fades);
}

void KTWebContentLabel::setAutosizesToFitContent(bool autosizes)
{
    m_autosizesToFitContent = autosizes;
    m_widthConstraint->setActive(autosizes);
    m_heightConstraint->setActive(autosizes);
    updateGeometry();
    if (usesWebPage())
        requestWebView();
    reloadPage();
}

void KTWebContentLabel::revealContentIfNeeded()
{
    if (m_hasShownContent || m_htmlString.isEmpty())
        return;
    m_hasShownContent = true;
    if (m_fadesInFirstContent)
        m_contentArea->setVisible(true);
}

void KTWebContentLabel::reloadPage()
{
    if (m_pendingUpdateWorkItem) {
        m_pendingUpdateWorkItem->cancel();
        m_pendingUpdateWorkItem.reset();
    }
    m_didFinishLoading = false;
    if (m_webView)
        m_webView->setHtml(pageHTML(), QUrl());
    // Styled text takes its colours at once; the page's load brings its own update.
    if (!m_webView || !usesWebPage())
        setNeedsContentUpdate();
    m_styledView->update();
}

void KTWebContentLabel::setNeedsContentUpdate()
{
    if (m_pendingUpdateWorkItem)
        m_pendingUpdateWorkItem->cancel();
    QPointer<KTWebContentLabel> self(this);
    m_pendingUpdateWorkItem = platform::MainQueue::asyncAfter(0.001, [self] {
        if (self) {
            self->m_pendingUpdateWorkItem.reset();
            self->performContentUpdate();
        }
    });
}

QString KTWebContentLabel::scriptNumber(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += ".0"_L1;
    return text;
}

QString KTWebContentLabel::escapedForTemplateLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"`"_s, u"\\`"_s);
    escaped.replace(u"${"_s, u"\\${"_s);
    return escaped;
}

QString KTWebContentLabel::bandScript(const std::optional<Band> &band) const
{
    if (!band)
        return u"null"_s;
    return u'[' + scriptNumber(band->first) + ", "_L1 + scriptNumber(band->second) + u']';
}

QString KTWebContentLabel::contentUpdateScript() const
{
    platform::DrawingAppearanceScope scope(this);
    const platform::Color &color = m_isHighlighted ? m_selectedLabelColor : m_labelColor;
    const QString colorString
        = ktHexStringRepresentationWithRGBColorSpace(color, QColorSpace(QColorSpace::SRgb)).value_or(m_isHighlighted ? u"#FFFFFFEE"_s : u"#000000"_s);
    const bool invert = m_isHighlighted || ktIsDarkMode(platform::Appearance::effectiveAppearance(this));
    return "const invertDarkLineArt = "_L1 + (invert ? "true"_L1 : "false"_L1) + ";\nconst newAutosizeText = "_L1
        + (m_autosizesToFitContent ? "false"_L1 : "true"_L1) + ";\nconst excludedBand = "_L1 + bandScript(m_excludedBand) + ";\nreturn updateContent("_L1
        + scriptNumber(effectiveMinFontSize()) + ", "_L1 + scriptNumber(effectiveMaxFontSize()) + ", `"_L1 + escapedForTemplateLiteral(m_htmlString)
        + "`, \""_L1 + colorString + "\", invertDarkLineArt, newAutosizeText, excludedBand);"_L1;
}

QFont KTWebContentLabel::styledFont() const
{
    // Text without a family of its own (a clue names the interface font by a name the engine does not know)
    // shows in the page's standard font, the default serif family, at its normal width: a family with a
    // condensed face of the same name would otherwise be free to give that one.
    QFont serif;
    serif.setStyleHint(QFont::Serif);
    QFont font(m_font);
    font.setFamilies({serif.defaultFamily()});
    font.setStretch(QFont::Unstretched);
    return font;
}

QColor KTWebContentLabel::resolvedTextColor() const
{
    platform::DrawingAppearanceScope scope(this);
    const platform::Color &color = m_isHighlighted ? m_selectedLabelColor : m_labelColor;
    return color.toQColor(platform::Appearance::effectiveAppearance(this));
}

void KTWebContentLabel::setShowsWebContent(bool shows)
{
    m_showsWebContent = shows && m_webView;
    m_styledView->setVisible(!m_showsWebContent);
    if (!m_webView)
        return;
    m_webView->setVisible(m_showsWebContent);
    if (!m_showsWebContent && m_didFinishLoading) {
        // What the page held goes, so that it never shows a stale clue when it is needed again.
        m_webView->page()->runJavaScript(
            u"{ const e = document.getElementById('labelText'); if (e) e.textContent = ''; }"_s, QWebEngineScript::ApplicationWorld);
    }
}

void KTWebContentLabel::performStyledUpdate(bool report)
{
    if (m_styledTextSource != m_htmlString) {
        m_styledText = KTStyledLabelText::fromHTML(m_htmlString);
        m_styledTextSource = m_htmlString;
    }
    m_styledLayout = KTStyledLabelLayout::fitted(
        m_styledText, styledFont(), QSizeF(m_contentArea->size()), effectiveMinFontSize(), effectiveMaxFontSize(), m_excludedBand, this);
    m_styledView->update();
    if (!report)
        return;
    setShowsWebContent(false);
    // What the page would report: the size, where the text runs, and the plain text (no pictures here).
    QVariantMap result;
    const QSizeF used = m_styledLayout.size();
    result.insert(u"size"_s, QVariantMap {{u"width"_s, used.width()}, {u"height"_s, used.height()}});
    if (const std::optional<QRectF> bounds = m_styledLayout.contentBounds()) {
        result.insert(
            u"contentBounds"_s, QVariantMap {{u"x"_s, bounds->x()}, {u"y"_s, bounds->y()}, {u"width"_s, bounds->width()}, {u"height"_s, bounds->height()}});
    }
    result.insert(u"plainText"_s, m_styledText.plainText().trimmed());
    result.insert(u"imageDescriptions"_s, QVariantList());
    applyUpdateResult(result, QSizeF(size()));
}

void KTWebContentLabel::performContentUpdate()
{
    if (!usesWebPage()) {
        performStyledUpdate(true);
        return;
    }
    // Until the page shows this content, the label draws it as styled text.
    if (!m_showsWebContent)
        performStyledUpdate(false);
    if (!m_didFinishLoading || !m_webView)
        return;
    // A page that was put aside for styled text comes back, empty, above it: it measures only while shown.
    if (m_webView->isHidden()) {
        m_webView->show();
        m_webView->raise();
    }
    const QSizeF keptSize = size();
    QPointer<KTWebContentLabel> self(this);
    m_webView->ktInvokeAsyncJavaScriptFunction(
        contentUpdateScript(), [self, keptSize](const std::optional<QVariant> &result, const std::optional<KTAsyncJavaScriptError> &error) {
            if (!self)
                return;
            if (error) {
                qCDebug(lcKTUIKitWeb) << "Label content update failed:" << error->description();
                return;
            }
            if (!result || result->typeId() != QMetaType::QVariantMap)
                return;
            // Content that no longer needs the page has been shown as styled text meanwhile.
            if (!self->usesWebPage())
                return;
            self->setShowsWebContent(true);
            self->applyUpdateResult(result->toMap(), keptSize);
        });
}

void KTWebContentLabel::applyUpdateResult(const QVariantMap &result, QSizeF keptSize)
{
    QSizeF measured = keptSize;
    const QVariantMap sizeEntry = result.value(u"size"_s).toMap();
    if (sizeEntry.contains(u"width"_s))
        measured.setWidth(sizeEntry.value(u"width"_s).toDouble());
    if (sizeEntry.contains(u"height"_s))
        measured.setHeight(sizeEntry.value(u"height"_s).toDouble());
    if (measured != keptSize) {
        m_widthConstraint->setConstant(measured.width());
        m_heightConstraint->setConstant(measured.height());
        if (m_autosizesToFitContent)
            updateGeometry();
    }
    updateContentBounds(result);

    const QVariant plain = result.value(u"plainText"_s);
    if (plain.typeId() == QMetaType::QString) {
        QStringList pieces {plain.toString()};
        const QString format = KTUIKitBundle().localizedString(u"Image description: %@"_s);
        for (const QVariant &description : result.value(u"imageDescriptions"_s).toList())
            pieces.append(QString(format).replace("%@"_L1, description.toString()));
        static const QRegularExpression whiteSpace(u"\\s+"_s);
        setPlainTextString(pieces.join(u' ').split(whiteSpace, Qt::SkipEmptyParts).join(u' '));
    }
    revealContentIfNeeded();
    Q_EMIT contentUpdated(result);
}

void KTWebContentLabel::requestExcludedBandMove(bool animated)
{
    if (!m_webView)
        return;
    const QString script = "return moveExcludedBand("_L1 + bandScript(m_excludedBand) + ", "_L1 + (m_autosizesToFitContent ? "false"_L1 : "true"_L1) + ", "_L1
        + (animated ? "true"_L1 : "false"_L1) + ");"_L1;
    QPointer<KTWebContentLabel> self(this);
    m_webView->ktInvokeAsyncJavaScriptFunction(script, [self](const std::optional<QVariant> &result, const std::optional<KTAsyncJavaScriptError> &error) {
        if (self && !error && result && result->typeId() == QMetaType::QVariantMap)
            self->updateContentBounds(result->toMap());
    });
}

void KTWebContentLabel::updateContentBounds(const QVariantMap &result)
{
    std::optional<QRectF> bounds;
    const QVariantMap entry = result.value(u"contentBounds"_s).toMap();
    const QStringList keys {u"x"_s, u"y"_s, u"width"_s, u"height"_s};
    if (std::all_of(keys.begin(), keys.end(), [&](const QString &key) { return entry.value(key).canConvert<double>() && entry.contains(key); })) {
        bounds
            = QRectF(entry.value(u"x"_s).toDouble(), entry.value(u"y"_s).toDouble(), entry.value(u"width"_s).toDouble(), entry.value(u"height"_s).toDouble());
    }
    if (bounds == m_contentBounds)
        return;
    m_contentBounds = bounds;
    if (m_contentBoundsDidChange)
        m_contentBoundsDidChange();
}

void KTWebContentLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_contentArea->setGeometry(0, topPadding, width(), std::max(0, height() - topPadding - bottomPadding));
    m_styledView->setGeometry(m_contentArea->rect());
    if (m_webView)
        m_webView->setGeometry(m_contentArea->rect());
    setNeedsContentUpdate();
}

void KTWebContentLabel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setNeedsContentUpdate();
}

void KTWebContentLabel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The window is drawn without the web view; the engine starts once that picture has reached the screen.
    if (m_webViewWanted)
        makeWebViewLater();
}

void KTWebContentLabel::mousePressEvent(QMouseEvent *event)
{
    // Only a Control-click reaches the page (its context menu); every other click goes to what lies behind.
    if ((event->modifiers() & Qt::ControlModifier) && m_webView) {
        m_webView->openContextMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    event->ignore();
}
