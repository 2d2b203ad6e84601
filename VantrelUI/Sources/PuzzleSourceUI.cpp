#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <QFile>

using namespace Qt::StringLiterals;

PuzzleSourceUI::PuzzleSourceUI(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays)
    : PuzzleSource(sourceName, downloadURLTemplate, expectedPuzzleDays)
{
}

PuzzleSourceUI::PuzzleSourceUI(const QVariantMap &dictionary)
    : PuzzleSource(dictionary)
{
}

PuzzleSourceUI::~PuzzleSourceUI() = default;

std::shared_ptr<PuzzleSourceUI> PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(const QVariantMap &dictionary)
{
    return std::make_shared<PuzzleSourceUI>(dictionary);
}

std::shared_ptr<PuzzleSourceUI> PuzzleSourceUI::puzzleSourceWithName(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays)
{
    return std::make_shared<PuzzleSourceUI>(sourceName, downloadURLTemplate, expectedPuzzleDays);
}

std::shared_ptr<PuzzleSource> PuzzleSourceUI::copy() const
{
    auto copy = std::make_shared<PuzzleSourceUI>(sourceName(), downloadURLTemplate(), expectedPuzzleDays());
    copyPropertiesTo(*copy);
    return copy;
}

QIcon PuzzleSourceUI::namedImage(const QString &name)
{
    const QString path = u":/VantrelUI/Images/"_s + name + u".svg"_s;
    if (name.isEmpty() || name.contains(u'/') || !QFile::exists(path))
        return {};
    return QIcon(path);
}

QIcon PuzzleSourceUI::image() const
{
    // Computed again when the name it came from changed since.
    if (m_cachedImage && m_cachedImageName == imageName())
        return *m_cachedImage;
    QIcon icon;
    if (imageName())
        icon = namedImage(*imageName());
    if (icon.isNull())
        icon = namedImage(u"GenericFavicon"_s);
    m_cachedImage = icon;
    m_cachedImageName = imageName();
    return icon;
}

void PuzzleSourceUI::setImage(const QIcon &image)
{
    m_cachedImage = image;
    m_cachedImageName = imageName();
}
