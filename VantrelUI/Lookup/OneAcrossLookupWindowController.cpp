/*
 * Runs the clue look-up sheet from its layout to the opened web page. The constructor registers
 * the layout and loads the window, so populate() can fill the fields before
 * beginSheetModalForWindow() shows them. The buttons lead to lookup(), cancel() and showHints();
 * the first two finish through endSheet(), the last leaves the sheet up. Addresses are built from
 * the base address setting, read afresh at each use, and pages go through one opener shared by all
 * instances.
 */
#include <VantrelUI/Lookup/OneAcrossLookupWindowController.h>

#include <VantrelUI/Logging.h>
#include <VantrelUI/Lookup/OneAcrossLookupQuery.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QDesktopServices>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

OneAcrossLookupWindowController::URLOpener &urlOpener()
{
    static OneAcrossLookupWindowController::URLOpener opener;
    return opener;
}

} // namespace

OneAcrossLookupWindowController::OneAcrossLookupWindowController(QObject *parent)
    : platform::WindowController(parent)
{
    // A static's initialiser runs once per process, so later controllers do not register the
    // layout again; it must come before window(), which needs the layout.
    static const bool registered = [] {
        platform::LayoutRegistry::registerLayout(platform::LayoutRegistry::libraryForClass(OneAcrossLookupWindowController::staticMetaObject),
            u"OneAcrossLookup"_s, &OneAcrossLookupWindowController::buildLayout);
        return true;
    }();
    (void)registered;
    // The window is loaded at once, so the fields exist before the first populate().
    (void)window();
    Q_ASSERT(m_clueTF && m_patternTF && m_lookupButton && m_cancelButton && m_hintsButton);
    // Q_ASSERT is compiled out of release builds, so the test is repeated here: the methods below
    // use these pointers without checking them.
    if (!m_clueTF || !m_patternTF || !m_lookupButton || !m_cancelButton || !m_hintsButton)
        qFatal("The clue look-up's layout is incomplete");
}

OneAcrossLookupWindowController::~OneAcrossLookupWindowController()
{
    // End a sheet still up while this object is whole: its completion reaches back to it.
    if (isWindowLoaded() && platform::sheetParent(window()))
        platform::endSheet(window(), 0);
}

QWidget *OneAcrossLookupWindowController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<OneAcrossLookupWindowController *>(owner);
    if (!controller)
        return nullptr;
    auto *dialog = new QDialog;
    dialog->setObjectName(u"OneAcrossLookup"_s);
    dialog->setWindowTitle(VantrelUILocalizedString(u"Look Up Clue"_s));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *intro = new QLabel(VantrelUILocalizedString(u"Search the web for answers that fit this clue and the letters you have so far."_s));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto *clue = new QLineEdit;
    clue->setObjectName(u"clueTF"_s);
    auto *pattern = new QLineEdit;
    pattern->setObjectName(u"patternTF"_s);
    pattern->setPlaceholderText(VantrelUILocalizedString(u"Type ? for each unknown letter"_s));
    form->addRow(VantrelUILocalizedString(u"Clue:"_s), clue);
    form->addRow(VantrelUILocalizedString(u"Letters:"_s), pattern);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    auto *hints = new QPushButton(VantrelUILocalizedString(u"Search Tips"_s));
    hints->setObjectName(u"hintsButton"_s);
    // A dialog's buttons take Return when focused unless this is off; with it off here and for
    // Cancel, Return starts the search whichever of them has the focus.
    hints->setAutoDefault(false);
    auto *cancel = new QPushButton(VantrelUILocalizedString(u"Cancel"_s));
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setAutoDefault(false);
    auto *search = new QPushButton(VantrelUILocalizedString(u"Look Up"_s));
    search->setObjectName(u"lookupButton"_s);
    search->setDefault(true);
    buttons->addWidget(hints);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(search);
    layout->addLayout(buttons);

    controller->m_clueTF = clue;
    controller->m_patternTF = pattern;
    controller->m_lookupButton = search;
    controller->m_cancelButton = cancel;
    controller->m_hintsButton = hints;
    connect(search, &QPushButton::clicked, controller, &OneAcrossLookupWindowController::lookup);
    connect(cancel, &QPushButton::clicked, controller, &OneAcrossLookupWindowController::cancel);
    connect(hints, &QPushButton::clicked, controller, &OneAcrossLookupWindowController::showHints);
    return dialog;
}

bool OneAcrossLookupWindowController::isAvailable()
{
    // The help address is the base address plus a fixed path, so it tests the setting alone,
    // without a clue or pattern.
    return OneAcrossLookupQuery::helpURL(VantrelUISettings::oneAcrossLookupBaseAddress()).has_value();
}

void OneAcrossLookupWindowController::setURLOpener(URLOpener opener)
{
    urlOpener() = std::move(opener);
}

void OneAcrossLookupWindowController::openURL(const QUrl &url)
{
    if (urlOpener())
        urlOpener()(url);
    else if (!QDesktopServices::openUrl(url))
        qCWarning(lcVantrelUI, "Could not open %ls in the browser", qUtf16Printable(url.toDisplayString()));
}

void OneAcrossLookupWindowController::populate(const QString &clue, const QString &pattern)
{
    m_clueTF->setText(clue);
    m_patternTF->setText(pattern);
}

void OneAcrossLookupWindowController::beginSheetModalForWindow(QWidget *window)
{
    platform::checkMainThread("OneAcrossLookupWindowController::beginSheetModalForWindow");
    if (!window)
        return;
    QWidget *sheet = this->window();
    m_documentWindow = window;
    // Polishing applies the style first, so the size hints read below take its fonts and margins
    // into account.
    sheet->ensurePolished();
    // A sheet never resized takes the hinted height; the resize() below sets WA_Resized, so later
    // showings keep the height it has by then.
    const int height = sheet->testAttribute(Qt::WA_Resized) ? sheet->height() : sheet->sizeHint().height();
    // Measured on the top-level window even when a child widget is passed: a width of 1001 gives
    // 700.7, rounded to 701, unless the sheet's minimum is larger.
    const int width = static_cast<int>(std::lround(SheetWidthFraction * window->window()->width()));
    sheet->resize(std::max(width, sheet->minimumSizeHint().width()), height);
    m_clueTF->setFocus();
    // The completion may run after the controller is gone, hence the guarded pointer.
    platform::beginSheet(window, sheet, [self = QPointer(this)](int) {
        if (self)
            self->m_documentWindow = nullptr;
    });
}

void OneAcrossLookupWindowController::endSheet(int response)
{
    QWidget *sheet = window();
    // An attached sheet clears m_documentWindow through its completion; the lines after this
    // branch do it by hand for a window that is not a sheet.
    if (platform::sheetParent(sheet)) {
        platform::endSheet(sheet, response);
        return;
    }
    m_documentWindow = nullptr;
    if (auto *dialog = qobject_cast<QDialog *>(sheet))
        dialog->done(response);
    else
        sheet->hide();
}

void OneAcrossLookupWindowController::lookup()
{
    // Kept as text for the warning, because searchURL() gives nothing back to print when the
    // address is rejected.
    const QString address = buildSearchStringForPattern(m_patternTF->text());
    if (const auto url = OneAcrossLookupQuery::searchURL(VantrelUISettings::oneAcrossLookupBaseAddress(), m_clueTF->text(), m_patternTF->text()))
        openURL(*url);
    else
        qCWarning(lcVantrelUI, "The clue search address is not valid: %ls", qUtf16Printable(address));
    // A rejected address is only logged: the press is still counted and the sheet still ends with
    // 1.
    incrementLookupCount();
    endSheet(1);
}

void OneAcrossLookupWindowController::cancel()
{
    endSheet(0);
}

void OneAcrossLookupWindowController::showHints()
{
    if (const auto url = OneAcrossLookupQuery::helpURL(VantrelUISettings::oneAcrossLookupBaseAddress()))
        openURL(*url);
}

QString OneAcrossLookupWindowController::buildSearchStringForPattern(const QString &pattern) const
{
    return OneAcrossLookupQuery::buildSearchString(VantrelUISettings::oneAcrossLookupBaseAddress(), m_clueTF->text(), pattern);
}

QString OneAcrossLookupWindowController::searchStringForClue() const
{
    return OneAcrossLookupQuery::searchStringForClue(m_clueTF->text());
}

void OneAcrossLookupWindowController::incrementLookupCount()
{
    auto &defaults = platform::UserDefaults::standard();
    // The count is read and written back in two steps, so calls from two threads at once could
    // lose one; keep this on the main thread.
    defaults.setValue(NumOneAcrossLookupsKey, defaults.integerForKey(NumOneAcrossLookupsKey) + 1);
}
