/*
 * Keeps one replaceable picker for the process and runs its open panel as a sheet on a window.
 * Each run starts from the last chosen file, and the sheet's completion stores the first file of a
 * new choice before handing the whole list to the caller.
 */
#include "KTImagePicker.h"

#include <Platform/UI/Panels/OpenPanel.h>

#include <QImageReader>

namespace
{

std::shared_ptr<KTImagePicker> &sharedPicker()
{
    // Returned by reference so that shared() and setShared() work on the same pointer.
    static std::shared_ptr<KTImagePicker> picker;
    return picker;
}

} // namespace

std::shared_ptr<KTImagePicker> KTImagePicker::shared()
{
    auto &picker = sharedPicker();
    if (!picker)
        picker = std::make_shared<KTImagePicker>();
    return picker;
}

void KTImagePicker::setShared(std::shared_ptr<KTImagePicker> picker)
{
    sharedPicker() = std::move(picker);
}

void KTImagePicker::beginPickerSheetModal(QWidget *window, bool allowMultipleSelection, std::function<void(const QList<QUrl> &urls)> callback)
{
    platform::OpenPanelOptions options;
    options.allowsMultipleSelection = allowMultipleSelection;
    for (const QByteArray &type : QImageReader::supportedMimeTypes())
        options.mimeTypeFilters.append(QString::fromLatin1(type));
    if (m_lastSelectedFile)
        options.directoryURL = *m_lastSelectedFile;
    // The weak pointer lets the picker be replaced while the sheet is open: the caller still gets
    // its files, and only remembering the choice is skipped.
    platform::OpenPanelRunner::current().beginSheet(window, options, [weakSelf = weak_from_this(), callback = std::move(callback)](const QList<QUrl> &urls) {
        const std::shared_ptr<KTImagePicker> self = weakSelf.lock();
        if (self && !urls.isEmpty())
            self->m_lastSelectedFile = urls.first();
        if (callback)
            callback(urls);
    });
}
