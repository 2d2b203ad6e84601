#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QSet>

using namespace Qt::StringLiterals;

PuzzleAggregator::PuzzleAggregator(const QVariantList &propertyListConfiguration)
    : PuzzleAggregatorLegacy(propertyListConfiguration)
{
}

PuzzleAggregator::~PuzzleAggregator() = default;

std::shared_ptr<PuzzleAggregator> PuzzleAggregator::make(const QVariantList &propertyListConfiguration, const QUrl &userPuzzlesParentFolder)
{
    std::shared_ptr<PuzzleAggregator> aggregator(new PuzzleAggregator(propertyListConfiguration));
    // The factory-source merge, its update requests and the folder migration of factory sources arrive with
    // downloading; until then the saved list is the list.
    QList<std::shared_ptr<PuzzleSource>> sources;
    for (const auto &source : aggregator->puzzleSources())
        sources.append(source);
    aggregator->m_puzzleArchive = PuzzleArchive::make(userPuzzlesParentFolder, sources);
    // Held weakly there: the aggregator keeps the archive alive.
    PuzzleArchive::setShared(aggregator->m_puzzleArchive);
    return aggregator;
}

std::shared_ptr<PuzzleSourceUI> PuzzleAggregator::puzzleSource(const QString &uniqueIdentifier) const
{
    for (const auto &source : puzzleSources()) {
        if (source->uniqueIdentifier() == uniqueIdentifier)
            return source;
    }
    return nullptr;
}

PuzzleAggregator::SourceList PuzzleAggregator::topLevelPuzzleSources() const
{
    SourceList topLevel;
    for (const auto &source : puzzleSources()) {
        if (!source->parentGroupSource())
            topLevel.append(source);
    }
    return topLevel;
}

PuzzleAggregator::SourceList PuzzleAggregator::childSources(const PuzzleSource &group) const
{
    SourceList children;
    if (!group.childSourceIdentifiers())
        return children;
    for (const QString &identifier : *group.childSourceIdentifiers()) {
        if (auto child = puzzleSource(identifier))
            children.append(std::move(child));
    }
    return children;
}

void PuzzleAggregator::rearrangePuzzleSources(const SourceList &order)
{
    const SourceList &current = puzzleSources();
    if (order.size() != current.size())
        return;
    QSet<const PuzzleSourceUI *> wanted;
    QSet<const PuzzleSourceUI *> present;
    for (const auto &source : order)
        wanted.insert(source.get());
    for (const auto &source : current)
        present.insert(source.get());
    if (wanted != present)
        return;

    bool moved = false;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (puzzleSources().at(i) == order.at(i))
            continue;
        const qsizetype j = puzzleSources().indexOf(order.at(i));
        if (j < 0)
            continue;
        const auto source = order.at(i);
        removePuzzleSourceAtIndex(j, false);
        insertPuzzleSource(source, i, false);
        moved = true;
    }
    if (moved)
        postConfigurationChanged();
}

void PuzzleAggregator::removePuzzleSource(const std::shared_ptr<PuzzleSourceUI> &source, bool notifying)
{
    const qsizetype index = puzzleSources().indexOf(source);
    if (index >= 0)
        removePuzzleSourceAtIndex(index, notifying);
}

std::shared_ptr<PuzzleSourceUI> PuzzleAggregator::unsortedPuzzleSource() const
{
    return puzzleSource(PuzzleSource::unsortedPuzzleSourceUniqueID);
}

QList<PuzzleArchive::PuzzleInfo> PuzzleAggregator::puzzleInfos(const std::shared_ptr<PuzzleSource> &source) const
{
    return m_puzzleArchive->puzzleInfos(source);
}

QVariantList PuzzleAggregator::defaultPuzzleSourceDicts()
{
    QVariantList dictionaries;
    if (const auto data = VantrelUIBundle().resourceData(u"DefaultPuzzleSources"_s, u"plist"_s)) {
        const QVariantMap list = platform::PropertyList::fromData(*data).value_or(QVariant()).toMap();
        for (const QVariant &element : list.value(u"PuzzleSources"_s).toList()) {
            if (PuzzleSource::currentVantrelVersionCanUsePuzzleSourceDictionary(element.toMap()))
                dictionaries.append(element);
        }
    }
    dictionaries.append(importedPuzzlesSourceDictionary());
    return dictionaries;
}

bool PuzzleAggregator::isFenwaryFactorySource(const PuzzleSource *source)
{
    if (!source)
        return false;
    // The shipped list does not change while the process runs.
    static const QSet<QString> identifiers = [] {
        QSet<QString> result;
        for (const QVariant &dictionary : defaultPuzzleSourceDicts())
            result.insert(dictionary.toMap().value(kPuzzleSourceUniqueIdentifer).toString());
        result.remove(QString());
        return result;
    }();
    return identifiers.contains(source->uniqueIdentifier());
}

void PuzzleAggregator::downloadPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date)
{
    downloadPuzzle(source, date, std::nullopt, std::nullopt);
}

void PuzzleAggregator::downloadPuzzle(
    const std::shared_ptr<PuzzleSourceUI> &, const std::optional<KTCalendarDate> &, const std::optional<QString> &, const std::optional<QString> &)
{
    const std::weak_ptr<PuzzleAggregator> weakSelf = weak_from_this();
    const QString title = VantrelUILocalizedString(u"Puzzle Download Unavailable"_s);
    const QString message = VantrelUILocalizedString(downloadsUnavailableMessage);
    // As every failure with a message: the download panel's bar shows the end before the alert does.
    if (m_progressIndicator) {
        m_progressIndicator->setValue(100);
        m_progressIndicator->repaint();
    }
    KTAlert::runSimpleAlertPanel(title, message, std::nullopt, std::nullopt, m_presentationContext.value_or(KTPresentationContext()), [weakSelf, message](int) {
        const platform::Error error = platform::Error::withDescription(kPuzzleAggregatorErrorDomain, PuzzleAggregatorErrorDownloadFailed, message);
        // The delegate hears of it on a later turn, as of every failed download, and only while it is set.
        platform::MainQueue::async([weakSelf, error] {
            const auto self = weakSelf.lock();
            if (self && self->m_progressDelegate)
                self->m_progressDelegate->puzzleAggregatorHadError(*self, error);
        });
    });
}

bool PuzzleAggregator::isDownloading(const PuzzleSource &) const
{
    return false;
}

void PuzzleAggregator::cancelDownloads(const PuzzleSource &) { }

void PuzzleAggregator::downloadFaviconIfNeeded(const std::shared_ptr<PuzzleSource> &) { }
