#pragma once

#include <KTUIKit/Views/KTRestoreDefaultButton.h>
#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Types/KTFileType.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Views/View.h>

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

/** The container of a file picker's parts; its alignment rectangle lies 8 points inside it on every edge. */
class KTUIKIT_EXPORT KTFilePickerContainerView : public platform::View
{
    Q_OBJECT
public:
    using platform::View::View;
    QMarginsF alignmentRectInsets() const override { return QMarginsF(8, 8, 8, 8); }
};

/**
 * A control naming one file: its icon, its name (or full path), a button that chooses another file through an open
 * panel attached to the window, and a button that returns to a default file, shown only while there is something
 * to return from. Its defaults suit choosing an application: desktop entries, starting in /usr/share/applications,
 * "No editor selected" while nothing is chosen. Its parts come from the kit's layout "KTFilePicker". Main thread only.
 */
class KTUIKIT_EXPORT KTFilePicker : public platform::View, public platform::ActionHandlers
{
    Q_OBJECT
public:
    /** Told of every change: the chosen file, or nothing for "back to the default". */
    using SelectionHandler = std::function<void(KTFilePicker *picker, const std::optional<QUrl> &url)>;
    using EnabledFilesHandler = std::function<bool(const QUrl &url)>;

    explicit KTFilePicker(QWidget *parent = nullptr);
    ~KTFilePicker() override;

    QMarginsF alignmentRectInsets() const override { return QMarginsF(2, 2, 0, 2); }

    SelectionHandler selectionHandler;
    bool showsFileFullPath = false;
    /** The types the panel lists; a desktop entry at first. */
    QList<KTFileType> allowedContentTypes;
    QUrl directoryURL;
    EnabledFilesHandler enabledFilesHandler;
    QIcon defaultFileIcon;
    QString defaultFileLabelText;

    const std::optional<QUrl> &fileURL() const { return m_fileURL; }
    /** Stores the file and refreshes the display. */
    void setFileURL(const std::optional<QUrl> &url);
    const std::optional<QUrl> &defaultFileURL() const { return m_defaultFileURL; }
    /** Stores the default; while no file is chosen it becomes the file, and the handler hears "back to the default". */
    void setDefaultFileURL(const std::optional<QUrl> &url);

    /** Runs the open panel on the picker's window (nothing without one); a chosen file becomes the file and goes to the handler. */
    void chooseFile();
    /** Returns to the default file and tells the handler so (with nothing). */
    void clearFile();
    /** Whether the panel enables \a url: the enabled-files handler's answer, or true without one. */
    bool panelShouldEnable(const QUrl &url) const;

    // The layout's parts.
    QWidget *containerView() const { return m_containerView; }
    void setContainerView(QWidget *view) { m_containerView = view; }
    platform::Button *chooseFileButton() const { return m_chooseFileButton; }
    void setChooseFileButton(platform::Button *button) { m_chooseFileButton = button; }
    QLabel *fileIconView() const { return m_fileIconView; }
    void setFileIconView(QLabel *view) { m_fileIconView = view; }
    QLabel *fileLabelTextField() const { return m_fileLabelTextField; }
    void setFileLabelTextField(QLabel *field) { m_fileLabelTextField = field; }
    KTRestoreDefaultButton *clearFileButton() const { return m_clearFileButton; }
    void setClearFileButton(KTRestoreDefaultButton *button) { m_clearFileButton = button; }

    /** Registers the kit's "KTFilePicker" layout (done by the first picker; safe to call again). */
    static void registerLayout();

private:
    void refreshDisplay();

    std::optional<QUrl> m_fileURL;
    std::optional<QUrl> m_defaultFileURL;
    QPointer<QWidget> m_containerView;
    QPointer<platform::Button> m_chooseFileButton;
    QPointer<QLabel> m_fileIconView;
    QPointer<QLabel> m_fileLabelTextField;
    QPointer<KTRestoreDefaultButton> m_clearFileButton;
};
