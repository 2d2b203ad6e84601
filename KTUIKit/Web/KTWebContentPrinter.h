#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Web/KTWebContentPrintJob.h>

#include <Platform/Web/WebViewConfiguration.h>

#include <QPageLayout>
#include <QRect>
#include <QWebEngineView>

#include <functional>
#include <memory>

/** Turns HTML into a print job once it has been laid out. */
class KTUIKITWEB_EXPORT KTWebContentPrintProvider
{
public:
    using Completion = std::function<void(KTWebContentPrintJob *job)>;
    virtual ~KTWebContentPrintProvider() = default;
    /** Lays \a html out and calls \a completion with a job (owned by the provider), or null when it did not load. */
    virtual void requestPrintOperation(const QString &html, const QPageLayout &pageLayout, Completion completion) = 0;
};

/** The provider over an off-screen web view whose width is the frame's; each request replaces the previous one. */
class KTUIKITWEB_EXPORT KTModernWebContentPrinter : public QWebEngineView, public KTWebContentPrintProvider
{
    Q_OBJECT
public:
    KTModernWebContentPrinter(const QRect &frame, const platform::WebViewConfiguration &configuration);
    void requestPrintOperation(const QString &html, const QPageLayout &pageLayout, Completion completion) override;

private:
    Completion m_completion;
    QPageLayout m_pageLayout;
    KTWebContentPrintJob *m_job = nullptr;
};

/** Hands out print jobs of HTML strings, through its provider. */
class KTUIKITWEB_EXPORT KTWebContentPrinter : public KTWebContentPrintProvider
{
public:
    KTWebContentPrinter(const QRect &frame, const platform::WebViewConfiguration &configuration);
    ~KTWebContentPrinter() override;
    void requestPrintOperation(const QString &html, const QPageLayout &pageLayout, Completion completion) override;

private:
    std::unique_ptr<KTModernWebContentPrinter> m_actualPrinter;
};
