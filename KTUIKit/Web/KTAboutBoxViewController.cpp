#include "KTAboutBoxViewController.h"

#include "KTAppearanceSensitiveWKWebView.h"

#include <KTFoundation/Markup/KTMarkupUtilities.h>
#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Views/KTPlacard.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/Core/Text/Regex.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineScriptCollection>

#include <cmath>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString LayoutName = u"KTAboutBox"_s;
const QString FallbackCopyrightKey = u"KTAboutBoxFallbackCopyright"_s;
constexpr int IconSize = 64;

const platform::Regex &placeholderPattern()
{
    // Lazy matching keeps two placeholders on one line apart, and the option lets a key run over a
    // line break.
    static const platform::Regex pattern = *platform::Regex::make(u"\\{\\{(.+?)\\}\\}"_s, platform::Regex::Option::DotMatchesLineSeparators);
    return pattern;
}

const platform::Regex &linkPattern()
{
    // Matches a bracketed label followed directly by a target in parentheses. The target ends at
    // the first closing parenthesis and may hold no white space.
    static const platform::Regex pattern = *platform::Regex::make(u"\\[([^\\]]+)\\]\\(([^)\\s]+)\\)"_s);
    return pattern;
}

/** The bytes of a "qrc:" or "file:" resource, or none. */
std::optional<QByteArray> readResource(const QUrl &url)
{
    // A qrc URL with the path /a.html becomes the resource path :/a.html. A URL that is neither
    // qrc nor a local file gives an empty path and so no bytes, whereas an empty file still yields
    // an empty array.
    const QString path = url.scheme() == "qrc"_L1 ? u':' + url.path() : url.toLocalFile();
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

/** Passes the credits controller's calls on to the about box while it exists. */
class KTAboutBoxViewController::CreditsDelegate final : public KTWebContentViewControllerDelegate
{
public:
    // Set in the about box's constructor and cleared first thing in its destructor. The weak
    // pointer alone would turn null only in the QObject destructor, after the about box's own
    // members are gone.
    QPointer<KTAboutBoxViewController> aboutBox;

    void webContentWillBeginLoading(KTWebContentViewController *controller) override
    {
        if (aboutBox)
            aboutBox->webContentWillBeginLoading(controller);
    }
    void webContentDidFinishLoading(KTWebContentViewController *controller, const QString &title, QSizeF contentSize) override
    {
        if (aboutBox)
            aboutBox->webContentDidFinishLoading(controller, title, contentSize);
    }
};

KTAboutBoxViewController::KTAboutBoxViewController(QMap<QString, QString> creditsLocalizedStrings, QObject *parent)
    : KTViewController(LayoutName, KTUIKitBundleName(), parent)
    , m_creditsLocalizedStrings(std::move(creditsLocalizedStrings))
    , m_creditsDelegate(std::make_shared<CreditsDelegate>())
{
    static std::once_flag once;
    // Registration is global, so it runs once per process however many about boxes are made. It
    // happens in the constructor so that the layout is known before a view is asked for.
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), LayoutName, &KTAboutBoxViewController::buildLayout);
    });
    m_creditsDelegate->aboutBox = this;
}

KTAboutBoxViewController::~KTAboutBoxViewController()
{
    // Cut the link before deleting the credits controller, so that a call it makes while going
    // away, or a later one through the shared delegate, can't reach a half-destroyed about box.
    m_creditsDelegate->aboutBox = nullptr;
    // The credits' view belongs to this controller's view once placed; the controller itself goes here.
    delete m_webContentViewController.data();
}

// This name and the library below must stay the same pair that the constructor registers the
// layout under.
QString KTAboutBoxViewController::nibName() const
{
    return LayoutName;
}

QString KTAboutBoxViewController::nibLibrary() const
{
    return KTUIKitBundleName();
}

// Tries an unlocalized Credits.html first, then the one in the development region's folder, then
// the English one. With the region "fr" that means fr.lproj and then en.lproj; without a region
// only en.lproj is tried. When nothing is found, creditsWebContent() puts a message in the page's
// place.
std::optional<QUrl> KTAboutBoxViewController::creditsURL()
{
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    if (std::optional<QUrl> url = bundle.urlForResource(u"Credits"_s, u"html"_s))
        return url;
    QStringList localizations;
    const QString development = bundle.infoValue(u"CFBundleDevelopmentRegion"_s).toString();
    if (!development.isEmpty())
        localizations << development;
    localizations << u"en"_s;
    for (const QString &localization : std::as_const(localizations)) {
        if (std::optional<QUrl> url = bundle.urlForResource(localization + u".lproj/Credits"_s, u"html"_s))
            return url;
    }
    return std::nullopt;
}

// Replaces each {{key}} with its string, or with the key itself when the map has none, so an
// untranslated page still reads properly. In "{{a}}-{{b}}" the matches start at 0 and 6; replacing
// the second first leaves the first at 0, while the other order would shift the second whenever
// the new text isn't five characters long.
QString KTAboutBoxViewController::stringBySubstitutingPlaceholders(const QString &text, const QMap<QString, QString> &strings)
{
    QString result = text;
    const std::vector<platform::RegexMatch> matches = placeholderPattern().matches(text);
    // From the last to the first, so that the ranges still to come stay where they were.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        const QString key = match->captured(text, 1);
        // Escaping comes before the links are made: the string's own special characters turn into
        // entities, while the anchor tags added next remain real markup.
        const QString escaped = ktStringByEscapingXMLEntities(strings.value(key, key));
        const QString linked = linkPattern().stringByReplacingMatches(escaped, u"<a href=\"$2\">$1</a>"_s);
        result.replace(match->range().location, match->range().length, linked);
    }
    return result;
}

// Chooses between loading the page by its URL and passing on a text edited here. Only a page that
// can be read, decodes as UTF-8 and contains "{{" is edited; the others go to the web view by URL,
// which leaves reading and decoding to it.
KTWebContent KTAboutBoxViewController::creditsWebContent(const std::optional<QUrl> &creditsURL, const QMap<QString, QString> &strings)
{
    if (!creditsURL)
        return KTWebContent::htmlContent(u"<body>Credits.html could not be located in app bundle</body>"_s);
    const std::optional<QByteArray> data = readResource(*creditsURL);
    if (!data)
        return KTWebContent::localWebContent(*creditsURL);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString is what runs the decoder, so hasError() has to be asked after this
    // line.
    const QString text = decoder(*data);
    if (decoder.hasError() || !text.contains(u"{{"_s))
        return KTWebContent::localWebContent(*creditsURL);
    // The URL goes along with the text because the page is no longer loaded from it.
    return KTWebContent::htmlContent(stringBySubstitutingPlaceholders(text, strings), *creditsURL);
}

// Makes a fresh credits controller from the current strings. The old one is deleted first, which
// does nothing when there is none, and the delegate is reused, so calls from the new controller
// arrive here as before. The new view is not visible anywhere until placeCreditsView() puts it in
// the container.
void KTAboutBoxViewController::loadCreditsWebContent()
{
    const KTWebContent content = creditsWebContent(creditsURL(), m_creditsLocalizedStrings);
    delete m_webContentViewController.data();
    m_webContentViewController = new KTWebContentViewController(content, m_creditsDelegate, false);
}

QString KTAboutBoxViewController::defaultStyleSheet()
{
    // "-apple-system" names the platform's interface font where it is known; system-ui is that font here.
    return u"body { margin: 2em 1em; font-family: -apple-system, system-ui, sans-serif; font-size: 13px; text-align: center; }\n"
           "dt { font-weight: bold; margin-bottom: 0.2em; font-size: 1.1em; }\n"
           "dd { -webkit-margin-start: 0px; margin-left: 0; margin-bottom: 1.5em; }\n"
           "dd:last-of-type { margin-bottom: 0; }\n"_s;
}

QString KTAboutBoxViewController::defaultStylesScript()
{
    // A JSON document needs an array or object at its top, so the style sheet is wrapped in an
    // array to get its quotes and line breaks escaped. The text a"b becomes ["a\"b"], 8
    // characters, and taking 6 from index 1 leaves the quoted literal.
    QString css = QString::fromUtf8(QJsonDocument(QJsonArray {defaultStyleSheet()}).toJson(QJsonDocument::Compact));
    css = css.mid(1, css.size() - 2); // the string literal inside the one-element array
    // The style goes in as the first element of the head, creating a head if needed. The page's
    // own style sheets then come later and win over these rules at equal specificity.
    return u"(function () {\n"
           "  function addStyle(id, text) {\n"
           "    var style = document.createElement('style');\n"
           "    style.id = id;\n"
           "    style.textContent = text;\n"
           "    var head = document.head;\n"
           "    if (!head) {\n"
           "      head = document.createElement('head');\n"
           "      document.documentElement.insertBefore(head, document.documentElement.firstChild);\n"
           "    }\n"
           "    head.insertBefore(style, head.firstElementChild);\n"
           "  }\n"
           "  addStyle('defaultStyles', "_s
        + css + u");\n})();\n"_s;
}

QString KTAboutBoxViewController::fallbackCopyrightLine()
{
    // A value in the user defaults takes precedence over the built-in line. Whichever is chosen
    // then serves as the key for localization.
    const QString line = platform::UserDefaults::standard().stringForKey(FallbackCopyrightKey).value_or(u"Copyright © Fenwary. All rights reserved."_s);
    return KTUIKitLocalizedString(line);
}

// Called through the layout registry with the controller as owner; an owner of another class gets
// no view. Besides building the widgets it stores them in the controller's fields, which
// viewDidLoad() requires to be set.
QWidget *KTAboutBoxViewController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<KTAboutBoxViewController *>(owner);
    if (!controller)
        return nullptr;
    auto *view = new QWidget;
    view->setObjectName(LayoutName);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 20, 0, 16);
    layout->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(20, 0, 20, 14);
    header->setSpacing(4);
    auto *icon = new QLabel(view);
    icon->setObjectName(u"iconImageView"_s);
    icon->setFixedSize(IconSize, IconSize);
    icon->setAlignment(Qt::AlignCenter);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addSpacing(6);
    auto *name = new QLabel(view);
    name->setObjectName(u"appNameTextField"_s);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter);
    header->addWidget(name);
    auto *version = new QLabel(view);
    version->setObjectName(u"appVersionTextField"_s);
    version->setAlignment(Qt::AlignHCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(version);
    auto *copyright = new QLabel(view);
    copyright->setObjectName(u"copyrightTextField"_s);
    QFont smallFont = copyright->font();
    smallFont.setPointSizeF(smallFont.pointSizeF() * 0.85);
    copyright->setFont(smallFont);
    copyright->setAlignment(Qt::AlignHCenter);
    header->addWidget(copyright);
    layout->addLayout(header);

    // The credits between two lines that run the window's width.
    const auto line = [view] {
        auto *rule = new QFrame(view);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Plain);
        rule->setForegroundRole(QPalette::Mid);
        return rule;
    };
    layout->addWidget(line());
    auto *container = new QWidget(view);
    container->setObjectName(u"webContentContainerView"_s);
    // This layout is what placeCreditsView() later finds in the container and adds the credits to.
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    // The starting size equals the minimum that webContentDidFinishLoading() applies, so credits
    // that fit in 360 by 200 cause no resize.
    container->setFixedSize(360, 200);
    layout->addWidget(container);
    layout->addWidget(line());

    controller->m_iconImageView = icon;
    controller->m_appNameTextField = name;
    controller->m_appVersionTextField = version;
    controller->m_copyrightTextField = copyright;
    controller->m_webContentContainerView = container;
    return view;
}

void KTAboutBoxViewController::viewDidLoad()
{
    if (!m_iconImageView || !m_appNameTextField || !m_appVersionTextField || !m_copyrightTextField || !m_webContentContainerView)
        qFatal("The about box's layout is missing one of its parts");

    m_appNameTextField->setText(ktApplicationName());

    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    const QVariant shortVersion = bundle.infoValue(platform::Bundle::ShortVersionStringKey);
    const QVariant buildNumber = bundle.infoValue(platform::Bundle::VersionKey);
    // Both values must be strings: a version stored as a number is refused too.
    if (shortVersion.typeId() != QMetaType::QString || buildNumber.typeId() != QMetaType::QString)
        qFatal("Expected KTAboutBox supporting version information was not found");
    m_appVersionTextField->setText(KTUIKitLocalizedString(u"Version"_s) + u' ' + shortVersion.toString() + u" ("_s + buildNumber.toString() + u')');

    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        qFatal("Expected KTAboutBox application icon");
    // The device pixel ratio makes the pixmap sharp on high-density screens while it still
    // measures 64 by 64 in the label.
    m_iconImageView->setPixmap(icon.pixmap(QSize(IconSize, IconSize), view()->devicePixelRatioF()));

    const QVariant copyright = bundle.infoValue(u"NSHumanReadableCopyright"_s);
    m_copyrightTextField->setText(copyright.typeId() == QMetaType::QString ? copyright.toString() : fallbackCopyrightLine());

    // Does nothing unless a credits controller already exists. Otherwise the event filter
    // installed next creates and places the credits at the first show, so it has to be in place
    // before the view appears.
    placeCreditsView();
    view()->installEventFilter(this);

    auto *cancel = new QAction(view());
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Lets Escape work while the focus is in a child of the view, such as the credits page. The
    // shortcut is live only once the action has been added to the view.
    cancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QAction::triggered, this, &KTAboutBoxViewController::cancelOperation);
    view()->addAction(cancel);
}

// Puts the credits into whichever kind of container there is: a placard takes them as its content
// between two border lines, a container with a layout gets them added to it, and a bare one
// becomes their parent with constraints that fill it. The placard is tested first, so a layout of
// its own is left alone.
void KTAboutBoxViewController::placeCreditsView()
{
    if (!m_webContentViewController || !m_webContentContainerView)
        return;
    QWidget *credits = m_webContentViewController->view();
    if (auto *placard = qobject_cast<KTPlacard *>(m_webContentContainerView.data())) {
        placard->setTopBorderWidth(1);
        placard->setBottomBorderWidth(1);
        placard->setContentView(credits);
    } else if (QLayout *fill = m_webContentContainerView->layout()) {
        fill->addWidget(credits);
        fill->activate();
    } else {
        credits->setParent(m_webContentContainerView);
        ktConstrainToFillSuperview(credits);
    }
}

void KTAboutBoxViewController::cancelOperation()
{
    if (QWidget *w = window())
        w->close();
}

void KTAboutBoxViewController::webContentWillBeginLoading(KTWebContentViewController *controller)
{
    KTAppearanceSensitiveWKWebView *webView = controller->webView();
    const QString name = u"KTAboutBoxDefaultStyles"_s;
    // Every load of the page runs it; a reload must not add it twice.
    if (!webView || !webView->page()->scripts().find(name).isEmpty())
        return;
    // Laid out at the credits area's size from the first load on (it is measured at that width).
    controller->view()->resize(QSizeF(m_webContentWidth, m_webContentHeight).toSize());
    webView->webPage()->addUserScript(platform::WebViewConfiguration::userScript(name, defaultStylesScript(), QWebEngineScript::DocumentReady));
}

// Turns the measured page size into the size of the credits area. The width is at least 360 and at
// most the screen's; the height is at least 200 and at most 400, or the screen's height if that is
// less. On a 1920 by 1080 screen a page of 300 by 650 gets 360 by 400 and keeps scrolling, while
// one of 500 by 250 gets just that and stops. Without a screen only the 400 limit holds.
void KTAboutBoxViewController::webContentDidFinishLoading(KTWebContentViewController *controller, const QString &, QSizeF contentSize)
{
    QWidget *w = window();
    if (!w || !m_webContentContainerView)
        return;
    // A hidden page is not laid out at its area's width (the engine learns its size when the window shows), so
    // what it measured says nothing yet: it is measured again once the window is on screen.
    if (!w->isVisible()) {
        m_measureAgainWhenShown = true;
        return;
    }
    if (QLayout *layout = w->layout())
        layout->activate();

    constexpr double unbounded = std::numeric_limits<double>::infinity();
    const QScreen *screen = w->screen();
    const double maxWidth = screen ? screen->geometry().width() : unbounded;
    const double maxHeight = std::min(screen ? double(screen->geometry().height()) : unbounded, 400.0);
    double width = std::min(maxWidth, std::max(360.0, contentSize.width()));
    double height = std::min(maxHeight, std::max(200.0, contentSize.height()));
    // The borders are added on top of the limits, so that they don't take room from the page.
    if (const auto *placard = qobject_cast<const KTPlacard *>(m_webContentContainerView.data())) {
        width += placard->leftBorderWidth() + placard->rightBorderWidth();
        height += placard->topBorderWidth() + placard->bottomBorderWidth();
    }
    setWebContentSize(width, height);

    // Everything fits: the page stays put under the wheel, which then scrolls whatever holds the window.
    if (contentSize.height() <= height) {
        if (KTAppearanceSensitiveWKWebView *webView = controller->webView())
            webView->setScrollEnabled(false);
    }
    // Sent after the new size has been applied, so a receiver finds the area at its final size.
    // The early returns above send nothing.
    Q_EMIT creditsSized();
}

// Watches the view's show events for two cases: the first show creates the credits, and a later
// one repeats a measurement that was made while hidden. Events are passed on to the base class
// either way.
bool KTAboutBoxViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::Show && !m_webContentViewController) {
        // The first showing: the credits load now, laid out at the shown area's size.
        loadCreditsWebContent();
        placeCreditsView();
        // A widget added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        if (QWidget *credits = m_webContentViewController ? m_webContentViewController->view() : nullptr)
            credits->show();
        return KTViewController::eventFilter(watched, event);
    }
    // The flag is read and cleared in one step, and only when the view itself is shown, so one
    // hidden load causes one reload. Other events stop at the earlier conditions and leave it set.
    if (watched == view() && event->type() == QEvent::Show && std::exchange(m_measureAgainWhenShown, false) && m_webContentViewController) {
        QPointer<KTWebContentViewController> credits = m_webContentViewController;
        // After the show has reached the page.
        QTimer::singleShot(0, this, [credits] {
            if (credits)
                credits->replaceWebContent(credits->windowContent());
        });
    }
    return KTViewController::eventFilter(watched, event);
}

void KTAboutBoxViewController::setWebContentSize(double width, double height)
{
    // Remembered even without a container, because webContentWillBeginLoading() sizes the credits
    // view from these values.
    m_webContentWidth = width;
    m_webContentHeight = height;
    if (!m_webContentContainerView)
        return;
    // Rounding up keeps a fraction from cutting off the page: 400.2 becomes 401.
    m_webContentContainerView->setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    // The window follows at once, not on a later turn of the event loop: each layout from the credits' up to
    // the window's takes the new size in turn.
    for (QWidget *level = m_webContentContainerView->parentWidget(); level; level = level->isWindow() ? nullptr : level->parentWidget()) {
        if (QLayout *layout = level->layout())
            layout->activate();
    }
}
