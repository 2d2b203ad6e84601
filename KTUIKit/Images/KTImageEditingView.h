#pragma once

#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/Images/KTLocalFile.h>
#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Geometry/KTGeometry.h>

#include <Platform/UI/Accessibility/AccessibilityContainer.h>
#include <Platform/UI/Accessibility/AccessibilityElement.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Views/View.h>

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class KTImageEditingView;
class QFont;

namespace platform
{
class Pasteboard;
class Timer;
} // namespace platform

/**
 * The optional message of an image well's delegate (any QObject): told after every change of the image. A
 * delegate that does not implement it is not told.
 */
class KTUIKIT_EXPORT KTImageEditingViewDelegate
{
public:
    virtual ~KTImageEditingViewDelegate();
    virtual void imageEditingViewImageDidChange(KTImageEditingView *view) = 0;
};

/** An accessibility element acting as a button: pressing it runs its action. Made only with an action and a label. */
class KTUIKIT_EXPORT KTAccessibilityPseudoButton : public platform::AccessibilityElement
{
public:
    KTAccessibilityPseudoButton(std::function<void()> targetAction, const QString &label);
    /** Runs the action; true. */
    bool accessibilityPerformPress();
    /** The containing view's bounds, in its own space, as it is now (so the screen frame follows moves and resizes). */
    QRectF frameInParentSpace() const override;

private:
    std::function<void()> m_targetAction;
};

/**
 * An image well: holds one image (a KTImage) and the local file it came from, takes a new image from a dropped
 * or pasted file or image, or from the shared image picker (a click or a double click), draws a dashed prompt
 * while empty and editable, and exports its image in a MIME type, optionally scaled down to a maximum size.
 * Screen readers see an image labelled "Selectable Image" with the pseudo buttons "Remove…" and "Choose…".
 * Main thread only.
 */
class KTUIKIT_EXPORT KTImageEditingView : public platform::View, public platform::ActionHandlers, public platform::AccessibilityContainer
{
    Q_OBJECT
public:
    explicit KTImageEditingView(QWidget *parent = nullptr);
    ~KTImageEditingView() override;

    // Image and file.

    const std::shared_ptr<KTImage> &imageWrapper() const { return m_imageWrapper; }
    /** Shows \a image (animating an animated GIF); nothing also drops the local file. Tells the delegate. */
    void setImageWrapper(std::shared_ptr<KTImage> image);
    /** The shown image as the platform's image (an animated image's current frame); null without one. */
    KTNativeImage image() const;
    /** Wraps \a image (nothing for a null one) and shows it; the local file stays unless the image is null. */
    void setImage(const KTNativeImage &image);
    const std::shared_ptr<KTLocalFile> &localImageFile() const { return m_localImageFile; }
    /** A different record replaces the image by the file's contents (or the file's icon); the same record changes nothing. */
    void setLocalImageFile(std::shared_ptr<KTLocalFile> file);
    /** The file's contents as an image; its workspace icon when it holds none; nothing without a path. */
    static std::shared_ptr<KTImage> imageFromLocalImageFile(const KTLocalFile &file);
    std::optional<QString> userSpecifiedFileName() const;
    void setUserSpecifiedFileName(const std::optional<QString> &name);

    void clearImage();
    /** While editable and in a window: the shared image picker's panel, whose first file becomes the local file. */
    void chooseFile();
    void readLocalFileFromPasteboard(
        const platform::Pasteboard &pasteboard, bool ignoringFilePromise, bool favoringText, const std::optional<QString> &restrictedToType);

    // Export.

    /** The MIME type exported: the one set, else the local file's type, else "image/png". */
    QString imageDataFormat() const;
    void setImageDataFormat(const std::optional<QString> &mimeType) { m_imageDataFormat = mimeType; }
    QString defaultMimeTypeForImageData() const;
    std::optional<QString> mimeTypeForOriginalFile() const;
    KTBitmapImageFileType defaultBitmapImageTypeForImageData() const;
    std::optional<QByteArray> dataForImage() const;
    /** The image scaled down (never up, keeping its aspect) to fit \a maxWidth × \a maxHeight pixels, then exported. */
    std::optional<QByteArray> dataForImageConstrainedToMaxSize(double maxWidth, double maxHeight) const;
    /** The pixel size an image of \a size is exported at under the maximum (its own size when it fits). */
    static QSizeF constrainedPixelSize(QSizeF size, double maxWidth, double maxHeight);

    // Settings.

    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    bool shouldEditWithSingleClick() const { return m_shouldEditWithSingleClick; }
    void setShouldEditWithSingleClick(bool single) { m_shouldEditWithSingleClick = single; }
    /** The prompt drawn while empty and editable: the one set, else the kit's "Drag an Image Here". */
    QString dragInstructionsPrompt() const;
    void setDragInstructionsPrompt(const std::optional<QString> &prompt);
    double textScaleFactor() const { return m_textScaleFactor; }
    void setTextScaleFactor(double factor);
    double textFrameInsetAmount() const { return m_textFrameInsetAmount; }
    void setTextFrameInsetAmount(double inset);
    KTEdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(const KTEdgeInsets &insets);
    bool isEditable() const { return m_editable; }
    /** Whether drops, the chooser and pastes are taken. */
    void setEditable(bool editable);
    /** The drag types taken: KTLocalFile::localFileDraggingTypes(). */
    QStringList supportedDragTypes() const;
    const std::optional<QUrl> &lastSelectedFile() const { return m_lastSelectedFile; }
    void setLastSelectedFile(const std::optional<QUrl> &url) { m_lastSelectedFile = url; }

    /**
     * Fits the font's size to \a area for \a text: grows by a point while the text fits, then shrinks by half points
     * until it fits, never below 1 point nor past the area's height. Answers the text's size at the fitted font;
     * an empty text or area changes nothing and answers an empty size.
     */
    static QSizeF adjustFontSizeToFillRect(QFont &font, const QRectF &area, const QString &text);

    QSizeF intrinsicContentSize() const override;

    // Accessibility.

    QList<std::shared_ptr<platform::AccessibilityElement>> accessibilityElements() const override;
    std::optional<QAccessible::Role> accessibilityContainerRole() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void adoptLocalFilePath(const QString &path);
    void startAnimation();
    void scheduleNextFrame();
    void stopAnimation();
    void advanceAnimation();
    bool acceptsDrag(const QMimeData *data) const;
    bool opensChooserOnMouseDown(QMouseEvent *event);
    void drawPrompt(QPainter &painter);

    std::shared_ptr<KTImage> m_imageWrapper;
    std::shared_ptr<KTLocalFile> m_localImageFile;
    std::optional<QString> m_imageDataFormat;
    QPointer<QObject> m_delegate;
    bool m_shouldEditWithSingleClick = false;
    std::optional<QString> m_dragInstructionsPrompt;
    double m_textScaleFactor = 0.35;
    double m_textFrameInsetAmount = 10;
    KTEdgeInsets m_contentInsets;
    bool m_editable = true;
    std::optional<QUrl> m_lastSelectedFile;
    mutable QList<std::shared_ptr<platform::AccessibilityElement>> m_cachedAccessibilityChildren;

    // The prompt's last fitted font size, for the text, area and font family it was fitted to.
    struct FittedPrompt
    {
        QString text;
        QSizeF area;
        QString family;
        double pointSize = 0;
        QSizeF textSize;
    };
    FittedPrompt m_fittedPrompt;

    // An animated image steps through its frames on a timer.
    std::shared_ptr<platform::Timer> m_animationTimer;
    int m_frameIndex = 0;
    int m_loops = 0;
};
