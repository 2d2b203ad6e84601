/*
 * Keeps one image together with the record of its file, replaces it from chosen or pasted files,
 * exports it and runs its animation. Files arrive through callbacks, pass the checks in
 * adoptLocalFilePath(), become a record in setLocalImageFile() and end in setImageWrapper(), which
 * stores the image and tells the delegate. The editable flag governs the chooser, the paste
 * action, drops and the accessibility buttons. An animated image advances by a chain of timers,
 * each set for one frame, which is cut whenever the image is replaced.
 */
#include "KTImageEditingView.h"

#include <KTUIKit/Images/KTImagePicker.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>
#include <Platform/UI/Services/Pasteboard.h>
#include <Platform/UI/Services/Workspace.h>

#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// Icons of files that hold no image are drawn at this size.
constexpr int kFileIconSize = 128;

} // namespace

KTImageEditingViewDelegate::~KTImageEditingViewDelegate() = default;

KTAccessibilityPseudoButton::KTAccessibilityPseudoButton(std::function<void()> targetAction, const QString &label)
    : m_targetAction(std::move(targetAction))
{
    // The action must not be empty, because accessibilityPerformPress() calls it without a test.
    Q_ASSERT(m_targetAction);
    setRole(QAccessible::Button);
    setLabel(label);
    setCustomActions({platform::AccessibilityCustomAction::create(QAccessibleActionInterface::pressAction(), [this] { return accessibilityPerformPress(); })});
}

bool KTAccessibilityPseudoButton::accessibilityPerformPress()
{
    m_targetAction();
    return true;
}

QRectF KTAccessibilityPseudoButton::frameInParentSpace() const
{
    const QWidget *view = containingView();
    return view ? QRectF(view->rect()) : QRectF();
}

KTImageEditingView::KTImageEditingView(QWidget *parent)
    : platform::View(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    setAccessibleName(KTUIKitLocalizedString(u"Selectable Image"_s));
    // Pasting is refused while the well takes nothing, as drops and the chooser are.
    setActionHandler(
        u"paste:"_s, [this](QObject *) { readLocalFileFromPasteboard(platform::Pasteboard::general(), true, false, std::nullopt); },
        [this](const platform::UserInterfaceItem &) { return m_editable; });
}

KTImageEditingView::~KTImageEditingView()
{
    // The guard in the timer's callback turns null only in the base class destructors, so the
    // timer is stopped while the view is still whole.
    stopAnimation();
}

void KTImageEditingView::setImageWrapper(std::shared_ptr<KTImage> image)
{
    // Comes before the new image is stored: it ends the old image's timer and returns the frame
    // index to 0, which image() would otherwise apply to the new image.
    stopAnimation();
    m_imageWrapper = std::move(image);
    if (m_imageWrapper && m_imageWrapper->isAnimatable())
        startAnimation();
    // Only a null image drops the file record. Any other image leaves it, which lets
    // setLocalImageFile() store the record before it calls this.
    if (!m_imageWrapper)
        m_localImageFile.reset();
    // The cast gives null both for a delegate that has been destroyed and for one without this
    // interface. The image and file are already updated here, so the delegate reads the new state.
    if (auto *observer = dynamic_cast<KTImageEditingViewDelegate *>(m_delegate.data()))
        observer->imageEditingViewImageDidChange(this);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    update();
}

KTNativeImage KTImageEditingView::image() const
{
    if (!m_imageWrapper)
        return {};
    if (m_imageWrapper->isAnimatable())
        return m_imageWrapper->platformNativeImageAt(m_frameIndex);
    return m_imageWrapper->previewImage();
}

void KTImageEditingView::setImage(const KTNativeImage &image)
{
    // A null image becomes a null wrapper, so clearImage() also drops the file record by this
    // route.
    setImageWrapper(image.isNull() ? nullptr : KTImage::fromPlatformNativeImage(image));
}

void KTImageEditingView::setLocalImageFile(std::shared_ptr<KTLocalFile> file)
{
    // Records are compared by pointer, not by path, so a changed path inside the same record does
    // not reload the image.
    if (file == m_localImageFile)
        return;
    // The record is stored first so that the delegate, told from setImageWrapper(), finds the file
    // that matches the image. A record that yields no image is dropped again there.
    m_localImageFile = std::move(file);
    setImageWrapper(m_localImageFile ? imageFromLocalImageFile(*m_localImageFile) : nullptr);
}

std::shared_ptr<KTImage> KTImageEditingView::imageFromLocalImageFile(const KTLocalFile &file)
{
    if (!file.originalFilepath)
        return nullptr;
    if (std::shared_ptr<KTImage> image = KTImage::fromContentsOfFile(*file.originalFilepath))
        return image;
    const QIcon icon = platform::Workspace::iconForFile(*file.originalFilepath);
    const QImage pixels = icon.pixmap(QSize(kFileIconSize, kFileIconSize)).toImage();
    if (pixels.isNull())
        return nullptr;
    // The size is given as 128 by 128 whatever the pixmap holds, since QIcon may return fewer
    // pixels than asked for.
    return KTImage::fromPlatformNativeImage(KTNativeImage {pixels, QSizeF(kFileIconSize, kFileIconSize)});
}

std::optional<QString> KTImageEditingView::userSpecifiedFileName() const
{
    return m_localImageFile ? m_localImageFile->userSpecifiedFileName : std::nullopt;
}

void KTImageEditingView::setUserSpecifiedFileName(const std::optional<QString> &name)
{
    // The name lives in the file record, so without a record it is discarded.
    if (m_localImageFile)
        m_localImageFile->userSpecifiedFileName = name;
}

void KTImageEditingView::clearImage()
{
    setImage({});
}

void KTImageEditingView::chooseFile()
{
    if (!m_editable || !window())
        return;
    KTImagePicker::shared()->beginPickerSheetModal(window(), false, [guard = QPointer(this)](const QList<QUrl> &urls) {
        // The view may be gone by the time the panel answers. A URL that is not a local file gives
        // an empty path, which adoptLocalFilePath() turns away.
        if (guard && !urls.isEmpty())
            guard->adoptLocalFilePath(urls.first().toLocalFile());
    });
}

void KTImageEditingView::readLocalFileFromPasteboard(
    const platform::Pasteboard &pasteboard, bool ignoringFilePromise, bool favoringText, const std::optional<QString> &restrictedToType)
{
    // The paths come through a callback, hence the guard; the well holds one image, so only the
    // first path is used.
    KTLocalFile::requestLocalFiles(pasteboard, ignoringFilePromise, favoringText, restrictedToType, [guard = QPointer(this)](const QStringList &paths) {
        if (guard && !paths.isEmpty())
            guard->adoptLocalFilePath(paths.first());
    });
}

void KTImageEditingView::adoptLocalFilePath(const QString &path)
{
    // A dropped or chosen name may stand for a FIFO or a device, or a file too large for an image: the well
    // keeps what it shows rather than wait on one or read it whole (not even its icon is looked up).
    const QFileInfo info(path);
    // Missing paths and directories fail isFile() as well. A file of exactly the maximum size is
    // still taken.
    if (!info.isFile() || info.size() > KTImage::MaximumFileSize)
        return;
    // A new record each time makes setLocalImageFile() see a change, so choosing the same path
    // again reads the file again.
    auto file = std::make_shared<KTLocalFile>();
    file->originalFilepath = path;
    setLocalImageFile(std::move(file));
}

QString KTImageEditingView::imageDataFormat() const
{
    return m_imageDataFormat.value_or(defaultMimeTypeForImageData());
}

QString KTImageEditingView::defaultMimeTypeForImageData() const
{
    return mimeTypeForOriginalFile().value_or(u"image/png"_s);
}

std::optional<QString> KTImageEditingView::mimeTypeForOriginalFile() const
{
    return m_localImageFile ? m_localImageFile->mimeType() : std::nullopt;
}

KTBitmapImageFileType KTImageEditingView::defaultBitmapImageTypeForImageData() const
{
    // Follows the file's type or the PNG default; a format given to setImageDataFormat() has no
    // effect here.
    return KTImage::ktBitmapImageFileTypeForMimeType(defaultMimeTypeForImageData());
}

std::optional<QByteArray> KTImageEditingView::dataForImage() const
{
    if (!m_imageWrapper)
        return std::nullopt;
    return m_imageWrapper->ktImageDataForFormatMimeType(imageDataFormat());
}

QSizeF KTImageEditingView::constrainedPixelSize(QSizeF size, double maxWidth, double maxHeight)
{
    const double w = size.width();
    const double h = size.height();
    if (w <= maxWidth && h <= maxHeight)
        return size;
    // std::round rounds halves away from zero.
    QSizeF candidate = w > maxWidth ? QSizeF(maxWidth, std::round(h / w * maxWidth)) : size;
    // Limiting the width may leave the height too large. For 4000 × 3000 under 1000 × 500 the
    // first step gives 1000 × 750, and this one gives 667 × 500. The ratio is taken from the
    // original size, so the first rounding does not carry over.
    if (candidate.height() > maxHeight)
        candidate = QSizeF(std::round(w / h * maxHeight), maxHeight);
    return candidate;
}

std::optional<QByteArray> KTImageEditingView::dataForImageConstrainedToMaxSize(double maxWidth, double maxHeight) const
{
    if (!m_imageWrapper)
        return std::nullopt;
    const QSizeF size = m_imageWrapper->size();
    const QSizeF constrained = constrainedPixelSize(size, maxWidth, maxHeight);
    // An image that fits comes back with its own size and is exported without resampling.
    if (constrained == size)
        return m_imageWrapper->ktImageDataForFormatMimeType(imageDataFormat());
    return m_imageWrapper->ktResizedImageWithPixelSize(constrained, 0)->ktImageDataForFormatMimeType(imageDataFormat());
}

QString KTImageEditingView::dragInstructionsPrompt() const
{
    return m_dragInstructionsPrompt.value_or(KTUIKitLocalizedString(u"Drag an Image Here"_s));
}

void KTImageEditingView::setDragInstructionsPrompt(const std::optional<QString> &prompt)
{
    m_dragInstructionsPrompt = prompt;
    update();
}

void KTImageEditingView::setTextScaleFactor(double factor)
{
    m_textScaleFactor = factor;
    update();
}

void KTImageEditingView::setTextFrameInsetAmount(double inset)
{
    m_textFrameInsetAmount = inset;
    update();
}

void KTImageEditingView::setContentInsets(const KTEdgeInsets &insets)
{
    m_contentInsets = insets;
    update();
}

void KTImageEditingView::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // The widget's drop flag must agree with m_editable; the constructor sets it to match the
    // initial true.
    setAcceptDrops(editable);
    update();
}

QStringList KTImageEditingView::supportedDragTypes() const
{
    return KTLocalFile::localFileDraggingTypes();
}

QSizeF KTImageEditingView::intrinsicContentSize() const
{
    // This is Qt's invalid size, which no real image has. The result follows the image, so
    // setImageWrapper() invalidates it on each change.
    if (!m_imageWrapper)
        return QSizeF(-1, -1);
    return m_imageWrapper->size();
}

QList<std::shared_ptr<platform::AccessibilityElement>> KTImageEditingView::accessibilityElements() const
{
    // The cached buttons are kept while the well is not editable and are handed out again once it
    // is.
    if (!m_editable)
        return {};
    // Built on the first request and then reused, so repeated calls return the same button
    // objects.
    if (m_cachedAccessibilityChildren.isEmpty()) {
        auto *self = const_cast<KTImageEditingView *>(this);
        // The buttons are shared and may outlive the view, so their actions hold a guarded
        // pointer.
        const QPointer<KTImageEditingView> guard(self);
        auto remove = std::make_shared<KTAccessibilityPseudoButton>(
            [guard] {
                if (guard)
                    guard->clearImage();
            },
            KTUIKitLocalizedString(u"Remove…"_s));
        auto choose = std::make_shared<KTAccessibilityPseudoButton>(
            [guard] {
                if (guard)
                    guard->chooseFile();
            },
            KTUIKitLocalizedString(u"Choose…"_s));
        for (const auto &button : {remove, choose}) {
            button->setParentView(self);
            m_cachedAccessibilityChildren.append(button);
        }
    }
    return m_cachedAccessibilityChildren;
}

std::optional<QAccessible::Role> KTImageEditingView::accessibilityContainerRole() const
{
    return QAccessible::Graphic;
}

// --- Animation -------------------------------------------------------------------------------------------

void KTImageEditingView::startAnimation()
{
    m_frameIndex = 0;
    m_loops = 0;
    scheduleNextFrame();
}

void KTImageEditingView::scheduleNextFrame()
{
    // No delay means there is no further frame to wait for: no timer is set and the current frame
    // stays.
    const std::optional<double> delay = m_imageWrapper->nextImageDelay(m_frameIndex, m_loops);
    if (!delay)
        return;
    // Each timer covers one frame, as delays may differ; advanceAnimation() sets the next.
    m_animationTimer = platform::Timer::scheduledTimer(*delay, false, [guard = QPointer(this)](platform::Timer &) {
        if (guard)
            guard->advanceAnimation();
    });
}

void KTImageEditingView::stopAnimation()
{
    if (m_animationTimer)
        m_animationTimer->invalidate();
    m_animationTimer.reset();
    m_frameIndex = 0;
    m_loops = 0;
}

void KTImageEditingView::advanceAnimation()
{
    if (!m_imageWrapper)
        return;
    const std::optional<int> next = m_imageWrapper->nextImageIndex(m_frameIndex, m_loops);
    if (!next)
        return;
    // An index that does not grow marks a new pass: after frames 0, 1, 2 the next is 0, and the
    // count rises by one. Equality covers a single frame followed by itself. The count is raised
    // before scheduleNextFrame() passes it on.
    if (*next <= m_frameIndex)
        ++m_loops;
    m_frameIndex = *next;
    update();
    scheduleNextFrame();
}
