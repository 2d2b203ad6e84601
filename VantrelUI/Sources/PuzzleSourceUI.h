#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <QIcon>

/**
 * A puzzle source as the interface shows it: a PuzzleSource with an icon for source lists and menus. Every
 * source of the aggregator's list is one; copying one gives a PuzzleSourceUI again.
 *
 * The icon is the bundled image named by imageName() ("ImportedItems" for the Imported Puzzles source), else
 * the generic "GenericFavicon". Main thread only.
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

    /** The source's icon; null only when even the generic icon is missing from the bundle. */
    QIcon image() const;
    /** Replaces the icon until the next change of the source's image name. */
    void setImage(const QIcon &image);

    /** The bundled image of that name (":/VantrelUI/Images/<name>.svg"), or a null icon. */
    static QIcon namedImage(const QString &name);

private:
    mutable std::optional<QIcon> m_cachedImage;
    mutable std::optional<QString> m_cachedImageName;
};
