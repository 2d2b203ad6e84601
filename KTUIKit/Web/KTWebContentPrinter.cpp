/*
 * Loads HTML into an off-screen web view and, when the load finishes, hands the caller a job that
 * can print that page or write it to PDF. The job holds a guarded pointer to the view and reports
 * through the view's or page's finished signals, so its completions run later from the event loop,
 * except when the view or printer is missing: then they get false at once.
 */
#include "KTWebContentPrinter.h"

#include <Platform/Web/WebPage.h>

#include <QPrinter>
#include <QWebEngineSettings>

KTWebContentPrintJob::KTWebContentPrintJob(QWebEngineView *view, const QPageLayout &pageLayout, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_pageLayout(pageLayout)
{
}

int KTWebContentPrintJob::frameWidth() const
{
    return m_view ? m_view->width() : 0;
}

void KTWebContentPrintJob::print(QPrinter *printer, std::function<void(bool)> completion)
{
    if (!m_view || !printer) {
        if (completion)
            completion(false);
        return;
    }
    // The handler shares its own connection so that it can disconnect on the first signal;
    // otherwise a second print would call this completion again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_view, &QWebEngineView::printFinished, this, [connection, completion](bool ok) {
        disconnect(*connection);
        if (completion)
            completion(ok);
    });
    // The stored page layout is not passed here; it serves the PDF route.
    m_view->print(printer);
}

void KTWebContentPrintJob::printToPdf(const QString &filePath, std::function<void(bool)> completion)
{
    if (!m_view) {
        if (completion)
            completion(false);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_view->page(), &QWebEnginePage::pdfPrintingFinished, this, [connection, completion](const QString &, bool ok) {
        disconnect(*connection);
        if (completion)
            completion(ok);
    });
    m_view->page()->printToPdf(filePath, m_pageLayout);
}

KTModernWebContentPrinter::KTModernWebContentPrinter(const QRect &frame, const platform::WebViewConfiguration &configuration)
{
    auto *page = new platform::WebPage(configuration, this);
    setPage(page);
    // Printed HTML is a document: its own scripts do not run.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    setAttribute(Qt::WA_DontShowOnScreen, true);
    setGeometry(frame);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!m_completion)
            return;
        // The earlier job dies here, so a caller must not keep its pointer past the next load. A
        // failed load leaves null, which the completion receives.
        delete m_job;
        m_job = ok ? new KTWebContentPrintJob(this, m_pageLayout, this) : nullptr;
        m_completion(m_job);
    });
}

void KTModernWebContentPrinter::requestPrintOperation(const QString &html, const QPageLayout &pageLayout, Completion completion)
{
    // Both members are set before the load starts because the loadFinished handler reads them.
    m_completion = std::move(completion);
    m_pageLayout = pageLayout;
    page()->setHtml(html, QUrl());
}

KTWebContentPrinter::KTWebContentPrinter(const QRect &frame, const platform::WebViewConfiguration &configuration)
    : m_actualPrinter(std::make_unique<KTModernWebContentPrinter>(frame, configuration))
{
}

KTWebContentPrinter::~KTWebContentPrinter() = default;

void KTWebContentPrinter::requestPrintOperation(const QString &html, const QPageLayout &pageLayout, Completion completion)
{
    m_actualPrinter->requestPrintOperation(html, pageLayout, std::move(completion));
}
