#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPointer>
#include <QWidget>

/**
 * Where a dialog about some piece of the interface is shown: a window means a sheet on that window; no window
 * (KTGlobalAlertContext, or a window that has gone) means an application-modal dialog.
 */
class KTUIKIT_EXPORT KTPresentationContext
{
public:
    /** The application-wide context. */
    KTPresentationContext() = default;
    /** A sheet on \a window (null: application-wide). */
    KTPresentationContext(QWidget *window) // NOLINT(google-explicit-constructor): a window is a context
        : m_window(window)
    {
    }

    /** The window to attach to, or null for an application-modal dialog. */
    QWidget *window() const { return m_window; }
    bool isWindow() const { return m_window != nullptr; }

private:
    QPointer<QWidget> m_window;
};

/** The application-wide context: dialogs run application-modally, attached to no window. */
class KTUIKIT_EXPORT KTGlobalAlertContext : public KTPresentationContext
{
public:
    KTGlobalAlertContext() = default;
};
