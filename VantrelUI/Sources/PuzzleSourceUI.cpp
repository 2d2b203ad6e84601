#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/Images/KTImageCoding.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QCoreApplication>
#include <QFile>
#include <QPixmap>

using namespace Qt::StringLiterals;

PuzzleSourceUI::PuzzleSourceUI(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays)
    : PuzzleSource(sourceName, downloadURLTemplate, expectedPuzzleDays)
{
    observeAppearance();
}

PuzzleSourceUI::PuzzleSourceUI(const QVariantMap &dictionary)
    : PuzzleSource(dictionary)
{
    observeAppearance();
}

PuzzleSourceUI::~PuzzleSourceUI() = default;

void PuzzleSourceUI::observeAppearance()
{
    // Before the application object there is one thread only (sources made while a program's statics start).
    Q_ASSERT_X(!QCoreApplication::instance() || platform::MainQueue::isMainThread(), "PuzzleSourceUI", "a source of the interface made off the main thread");
    // The token goes with the source, so the block never outlives it; deliveries are on the main thread.
    m_appearanceObserver = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        KTApplicationEffectiveAppearanceDidChangeNotification(), nullptr, [this](const platform::Notification &) { reloadImage(); });
}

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

PuzzleSourceUI::UserInterfaceStyle PuzzleSourceUI::currentStyle()
{
    return ktIsDarkMode() ? UserInterfaceStyle::dark : UserInterfaceStyle::light;
}

QIcon PuzzleSourceUI::image() const
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    // Asked each time: an appearance change whose notification has not come yet still counts.
    if (m_cachedImage.isNull() || m_cachedImageStyle != currentStyle())
        reloadImage();
    return m_cachedImage;
}

void PuzzleSourceUI::setImage(const QIcon &image)
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    m_cachedImage = image;
}

void PuzzleSourceUI::reloadImage() const
{
    QIcon icon;
    // Stored image data is read only as an archive of one image: anything else in it is not decoded.
    if (imageData()) {
        if (const auto stored = KTImageCoding::unarchivedImage(*imageData())) {
            if (const QImage &frame = stored->firstCGImage(); !frame.isNull())
                icon = QIcon(QPixmap::fromImage(frame));
        }
    }
    if (icon.isNull() && imageName())
        icon = namedImage(*imageName());
    if (icon.isNull())
        icon = namedImage(u"GenericFavicon"_s);
    m_cachedImage = icon;
    m_cachedImageStyle = currentStyle();
}
