/*
 * Builds a row of widgets in code, registers it as a named layout and loads it with the picker as
 * owner, so the builder can hand the parts back through the picker's setters. The two buttons send
 * named actions that the constructor maps to chooseFile and clearFile. Both store the file through
 * setFileURL, which redraws, and then call selectionHandler. Calling setFileURL directly redraws
 * without telling the handler.
 */
#include "KTFilePicker.h"

#include <KTUIKit/Application/KTBundleResources.h>
#include <KTUIKit/Logging.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Panels/OpenPanel.h>
#include <Platform/UI/Services/Workspace.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

const QString FilePickerLayoutName = u"KTFilePicker"_s;
const QString DesktopEntryMIMEType = u"application/x-desktop"_s;
constexpr int FileIconSide = 32;

// Icon, name, the clear button (keeping its place while hidden) and the choose button, in a row.
QWidget *buildFilePickerLayout(QObject *owner)
{
    // The parts are stored on the owner, so an owner of another class gets no layout.
    auto *picker = qobject_cast<KTFilePicker *>(owner);
    if (!picker)
        return nullptr;
    auto *container = new KTFilePickerContainerView();
    auto *row = new QHBoxLayout(container);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    auto *icon = new QLabel(container);
    icon->setFixedSize(FileIconSide, FileIconSide);
    auto *label = new QLabel(container);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(60);
    // Ignored drops the text's own width from the layout, so a long path cannot widen the picker;
    // the label takes the space left over, down to 60.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *clear = new KTRestoreDefaultButton(container);
    clear->setAction(u"clearFile:"_s);
    clear->setTarget(picker);
    QSizePolicy keepPlace = clear->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    clear->setSizePolicy(keepPlace);
    auto *choose = new platform::Button(KTUIKitLocalizedString(u"Choose…"_s), container);
    choose->setAction(u"chooseFile:"_s);
    choose->setTarget(picker);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(clear, 0, Qt::AlignVCenter);
    row->addWidget(choose, 0, Qt::AlignVCenter);
    picker->setContainerView(container);
    picker->setFileIconView(icon);
    picker->setFileLabelTextField(label);
    picker->setClearFileButton(clear);
    picker->setChooseFileButton(choose);
    return container;
}

KTFileType desktopEntryType()
{
    // When the lookup finds no type, one is put together from the same MIME string, so the default
    // list of allowed types is not empty.
    return KTFileType::typeWithMIMEType(DesktopEntryMIMEType)
        .value_or(KTFileType {u"org.freedesktop.mime."_s + DesktopEntryMIMEType, {DesktopEntryMIMEType}, {}, {}});
}

} // namespace

void KTFilePicker::registerLayout()
{
    static std::once_flag once;
    // Registers once per process however many pickers are made; it has to happen before the
    // constructor loads the layout by name.
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTFilePicker::staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), FilePickerLayoutName, &buildFilePickerLayout);
    });
}

KTFilePicker::KTFilePicker(QWidget *parent)
    : platform::View(parent)
    , allowedContentTypes {desktopEntryType()}
    , directoryURL(QUrl::fromLocalFile(u"/usr/share/applications"_s))
    , defaultFileIcon(platform::Workspace::iconForMimeType(DesktopEntryMIMEType))
    , defaultFileLabelText(KTUIKitLocalizedString(u"No editor selected"_s))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setActionHandler(u"chooseFile:"_s, [this](QObject *) { chooseFile(); });
    setActionHandler(u"clearFile:"_s, [this](QObject *) { clearFile(); });
    registerLayout();
    QList<QWidget *> topLevel;
    // After a failed load the picker stays usable without its display: the part pointers may be
    // null, which is why they are tested before each use.
    if (!ktLoadNibNamed(FilePickerLayoutName, this, &topLevel) || topLevel.isEmpty() || !m_containerView) {
        qCWarning(lcKTUIKit) << "Failed to load expected UI for KTFilePicker";
        return;
    }
    // The container fills the picker through a plain layout: it has a Qt layout of its own, whose size a constraint
    // to the picker's edges would fight.
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_containerView);
    m_containerView->show();
    // Until the first change the parts show what the layout holds: nothing chosen.
    if (m_fileIconView)
        m_fileIconView->setPixmap(defaultFileIcon.pixmap(QSize(FileIconSide, FileIconSide)));
    if (m_fileLabelTextField)
        m_fileLabelTextField->setText(defaultFileLabelText);
    if (m_clearFileButton)
        m_clearFileButton->hide();
}

KTFilePicker::~KTFilePicker() = default;

void KTFilePicker::setFileURL(const std::optional<QUrl> &url)
{
    m_fileURL = url;
    refreshDisplay();
}

void KTFilePicker::setDefaultFileURL(const std::optional<QUrl> &url)
{
    m_defaultFileURL = url;
    if (m_fileURL)
        return;
    // This also runs for an empty default, and the handler is told even then.
    setFileURL(m_defaultFileURL);
    if (selectionHandler)
        selectionHandler(this, std::nullopt);
}

void KTFilePicker::chooseFile()
{
    QWidget *window = this->window();
    // A picker that is its own top-level window has no surrounding window to attach the panel to.
    if (!window || window == this)
        return;
    platform::OpenPanelOptions options;
    for (const KTFileType &type : std::as_const(allowedContentTypes)) {
        // A type without a preferred MIME type adds no filter.
        if (!type.preferredMIMEType().isEmpty())
            options.mimeTypeFilters.append(type.preferredMIMEType());
    }
    options.directoryURL = directoryURL;
    // The panel may outlive the picker, so the callbacks hold a QPointer; once the picker is gone,
    // each URL is enabled. The handler is looked up at each call, so replacing it affects an open
    // panel.
    options.enabledFilesHandler = [guard = QPointer(this)](const QUrl &url) { return !guard || guard->panelShouldEnable(url); };
    platform::OpenPanelRunner::current().beginSheet(window, options, [guard = QPointer(this)](const QList<QUrl> &urls) {
        // An empty result changes nothing and is not reported; of several files only the first is
        // taken.
        if (!guard || urls.isEmpty())
            return;
        guard->setFileURL(urls.first());
        if (guard->selectionHandler)
            guard->selectionHandler(guard, urls.first());
    });
}

void KTFilePicker::clearFile()
{
    // The file becomes the default itself, so both values are equal and refreshDisplay hides the
    // clear button.
    setFileURL(m_defaultFileURL);
    if (selectionHandler)
        selectionHandler(this, std::nullopt);
}

bool KTFilePicker::panelShouldEnable(const QUrl &url) const
{
    return !enabledFilesHandler || enabledFilesHandler(url);
}

void KTFilePicker::refreshDisplay()
{
    const std::optional<QUrl> shown = m_fileURL ? m_fileURL : m_defaultFileURL;
    const QString path = shown && shown->isLocalFile() ? shown->toLocalFile() : QString();
    QIcon icon = defaultFileIcon;
    QString text = defaultFileLabelText;
    // A remote URL gives an empty path and, like a missing file, shows the default icon and text.
    // m_fileURL keeps its value, so the clear button can still be visible.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        icon = platform::Workspace::iconForFile(path);
        text = showsFileFullPath ? path : platform::Workspace::displayNameOfFile(path);
    }
    if (m_fileIconView)
        m_fileIconView->setPixmap(icon.pixmap(QSize(FileIconSide, FileIconSide)));
    if (m_fileLabelTextField)
        m_fileLabelTextField->setText(text);
    // With no default, any chosen file differs from it and shows the button; with file and default
    // both a.desktop it is hidden.
    if (m_clearFileButton)
        m_clearFileButton->setVisible(m_fileURL && m_fileURL != m_defaultFileURL);
}
