#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <QObject>
#include <QPageLayout>
#include <QPointer>

#include <functional>

class QPrinter;
class QWebEngineView;

/**
 * A ready-to-run print of a loaded page: the caller decides when, and whether to a printer or to a PDF file.
 * The page is laid out at the printer's frame width. Main thread only; the view must outlive the job's run.
 */
class KTUIKITWEB_EXPORT KTWebContentPrintJob : public QObject
{
    Q_OBJECT
public:
    KTWebContentPrintJob(QWebEngineView *view, const QPageLayout &pageLayout, QObject *parent = nullptr);

    QPageLayout pageLayout() const { return m_pageLayout; }
    /** The width (pixels) the page was laid out at. */
    int frameWidth() const;

    /** Prints to \a printer (not owned; it must live until the completion); the completion learns whether it worked. */
    void print(QPrinter *printer, std::function<void(bool)> completion);
    /** Writes a PDF to \a filePath; the completion learns whether it worked. */
    void printToPdf(const QString &filePath, std::function<void(bool)> completion);

private:
    QPointer<QWebEngineView> m_view;
    QPageLayout m_pageLayout;
};
