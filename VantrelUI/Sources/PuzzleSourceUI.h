#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QIcon>

/**
 * A puzzle source as the interface shows it: a PuzzleSource with an icon for source lists and menus. Every
 * source of the aggregator's list is one; copying one gives a PuzzleSourceUI again.
 *
 * The icon is the image kept in imageData() (a keyed archive of one image), else the bundled image named by
 * imageName() ("ImportedItems" for the Imported Puzzles source), else the generic "GenericFavicon". It is
 * computed for the application's appearance (light or dark) and kept until the appearance changes: at its
 * notification, or at the next read after a change that was not announced. Made and used on the main thread only.
 */
class VANTRELUI_EXPORT PuzzleSourceUI : public PuzzleSource
{
public:
    PuzzleSourceUI(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays);
    explicit PuzzleSourceUI(const QVariantMap &dictionary);
    ~PuzzleSourceUI() override;

    static std::shared_ptr<PuzzleSourceUI> puzzleSourceWithPropertyListDictionary(const QVariantMap &dictionary);
    static std::shared_ptr<PuzzleSourceUI> puzzleSourceWithName(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays);

    std::shared_ptr<PuzzleSource> copy() const override;

    /** The source's icon for the current appearance; null only when even the generic icon is missing from the bundle. */
    QIcon image() const;
    /**
     * Replaces the icon while the appearance it was last computed for lasts: a source never read yet, or read
     * before an appearance change, computes its own at the next read. A null icon is computed again at the next read.
     */
    void setImage(const QIcon &image);

    /** The bundled image of that name (":/VantrelUI/Images/<name>.svg"), or a null icon. */
    static QIcon namedImage(const QString &name);

private:
    enum class UserInterfaceStyle { unspecified = 0, light = 1, dark = 2 };
    static UserInterfaceStyle currentStyle();
    void reloadImage() const;
    void observeAppearance();

    mutable QIcon m_cachedImage;
    mutable UserInterfaceStyle m_cachedImageStyle = UserInterfaceStyle::unspecified;
    platform::ObserverToken m_appearanceObserver;
};
