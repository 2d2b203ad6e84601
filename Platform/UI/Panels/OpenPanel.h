#pragma once

#include <PlatformUI/platformui_export.h>

#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace platform
{

/** What an open panel offers: files only, and which of them. */
struct PLATFORMUI_EXPORT OpenPanelOptions
{
    /** MIME types the panel lists (with their subclasses); all files when empty. */
    QStringList mimeTypeFilters;
    bool allowsMultipleSelection = false;
    /** The folder the panel starts in, or a file to start at (its folder, with the file selected). */
    QUrl directoryURL;
    /** Whether a file may be chosen; files it refuses are listed but disabled. Every file when empty. */
    std::function<bool(const QUrl &file)> enabledFilesHandler;
};

/** Called once when a panel ends: the chosen files, or none when it was cancelled. */
using OpenPanelCompletion = std::function<void(const QList<QUrl> &urls)>;

/**
 * Runs open panels as sheets on a window. The application's runner shows Qt's own file dialog (the desktop's
 * dialog cannot disable entries); tests install a runner that answers without showing anything. Main thread only.
 */
class PLATFORMUI_EXPORT OpenPanelRunner
{
public:
    virtual ~OpenPanelRunner();
    /** Shows a panel attached to \a window and calls \a completion once it ends (on the main thread, after it closed). */
    virtual void beginSheet(QWidget *window, const OpenPanelOptions &options, OpenPanelCompletion completion) = 0;

    /** The runner panels go through: the installed one, else the dialog runner. */
    static OpenPanelRunner &current();
    /** Installs \a runner (null restores the dialog runner). */
    static void setCurrent(std::shared_ptr<OpenPanelRunner> runner);
};

/** The application's runner: a QFileDialog (not the desktop's) shown as a sheet with platform::beginSheet(). */
class PLATFORMUI_EXPORT DialogOpenPanelRunner : public OpenPanelRunner
{
public:
    void beginSheet(QWidget *window, const OpenPanelOptions &options, OpenPanelCompletion completion) override;
};

/**
 * A file dialog's proxy over its file-system model that disables (neither enabled nor selectable) the files a
 * handler refuses. Folders stay enabled, so the user can still go into them.
 */
class PLATFORMUI_EXPORT OpenPanelEnabledFilesProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit OpenPanelEnabledFilesProxy(std::function<bool(const QUrl &file)> handler, QObject *parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::function<bool(const QUrl &file)> m_handler;
};

} // namespace platform
