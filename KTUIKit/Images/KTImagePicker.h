#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

/**
 * The shared chooser of image files: an open panel attached to a window that lists the image types Qt reads, and
 * that opens where the last choice was made, with that file selected. Held by std::shared_ptr. Main thread only.
 */
class KTUIKIT_EXPORT KTImagePicker : public std::enable_shared_from_this<KTImagePicker>
{
public:
    /** The process-wide picker, made on first use. */
    static std::shared_ptr<KTImagePicker> shared();
    /** Replaces the process-wide picker (null makes a fresh one on next use). */
    static void setShared(std::shared_ptr<KTImagePicker> picker);

    /** The last file chosen, if any. */
    const std::optional<QUrl> &lastSelectedFile() const { return m_lastSelectedFile; }
    void setLastSelectedFile(const std::optional<QUrl> &url) { m_lastSelectedFile = url; }

    /**
     * Runs the panel as a sheet on \a window; \a callback gets the chosen files once the sheet closed, or no files
     * when it was cancelled (the last selected file then stays as it was).
     */
    void beginPickerSheetModal(QWidget *window, bool allowMultipleSelection, std::function<void(const QList<QUrl> &urls)> callback);

private:
    std::optional<QUrl> m_lastSelectedFile;
};
