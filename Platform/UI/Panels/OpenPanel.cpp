/*
 * Shows a file dialog as a sheet on a window and hands the chosen URLs to a completion. Callers
 * reach it through current(), which prefers an installed runner over the built-in one. The dialog
 * is configured first, then given a proxy model when files are to be refused one by one, and it is
 * scheduled for deletion when the sheet ends.
 */
#include <Platform/UI/Panels/OpenPanel.h>

#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

namespace platform
{

namespace
{

std::shared_ptr<OpenPanelRunner> &installedRunner()
{
    static std::shared_ptr<OpenPanelRunner> runner;
    return runner;
}

} // namespace

OpenPanelRunner::~OpenPanelRunner() = default;

OpenPanelRunner &OpenPanelRunner::current()
{
    static DialogOpenPanelRunner dialogRunner;
    if (const auto &runner = installedRunner())
        return *runner;
    return dialogRunner;
}

void OpenPanelRunner::setCurrent(std::shared_ptr<OpenPanelRunner> runner)
{
    installedRunner() = std::move(runner);
}

void DialogOpenPanelRunner::beginSheet(QWidget *window, const OpenPanelOptions &options, OpenPanelCompletion completion)
{
    auto *dialog = new QFileDialog(window);
    // Set before the other properties, because Qt expects this option first.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!options.mimeTypeFilters.isEmpty())
        dialog->setMimeTypeFilters(options.mimeTypeFilters);
    // A remote or empty URL leaves the dialog's own starting folder.
    if (options.directoryURL.isLocalFile()) {
        const QFileInfo start(options.directoryURL.toLocalFile());
        // A path that is no folder is split: /a/b.png opens /a with b.png selected.
        if (start.isDir()) {
            dialog->setDirectory(start.absoluteFilePath());
        } else {
            dialog->setDirectory(start.absolutePath());
            dialog->selectFile(start.fileName());
        }
    }
    if (options.enabledFilesHandler)
        dialog->setProxyModel(new OpenPanelEnabledFilesProxy(options.enabledFilesHandler, dialog));
    platform::beginSheet(window, dialog, [dialog, completion = std::move(completion)](int response) {
        QList<QUrl> urls;
        if (response == QDialog::Accepted)
            urls = dialog->selectedUrls();
        // Deferred, so the dialog outlives the code that is still reporting its end.
        dialog->deleteLater();
        if (completion)
            completion(urls);
    });
}

OpenPanelEnabledFilesProxy::OpenPanelEnabledFilesProxy(std::function<bool(const QUrl &file)> handler, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_handler(std::move(handler))
{
}

Qt::ItemFlags OpenPanelEnabledFilesProxy::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    if (!index.isValid() || !m_handler)
        return flags;
    const QString path = data(index, QFileSystemModel::FilePathRole).toString();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return flags;
    // Views ask for flags often, so the handler can run repeatedly for the same file and should be
    // quick.
    if (!m_handler(QUrl::fromLocalFile(path)))
        flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return flags;
}

} // namespace platform
