/*
 * Builds the aggregator in a fixed sequence and answers look-ups and edits on the source list its
 * base class holds. make() merges the factory list, starts the repeating update timer, fills empty
 * library folders from the installed puzzles, then creates the archive and publishes it. Each of
 * these steps relies on the list the earlier ones left behind. The installed folder and the
 * archive factory are process-wide settings that make() reads, so they have to be set before it
 * runs. Look-ups walk the live list on each call and keep no index, so an edit shows in the next
 * answer.
 */
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>

#include <Platform/Core/Dispatch/Timer.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

PuzzleAggregator::PuzzleAggregator(const QVariantList &propertyListConfiguration)
    : PuzzleAggregatorLegacy(propertyListConfiguration)
{
}

PuzzleAggregator::~PuzzleAggregator()
{
    // Null when the object goes before make() has scheduled the timer.
    if (m_updateTimer)
        m_updateTimer->invalidate();
}

void PuzzleAggregator::setInstalledDataFolder(const QString &folder)
{
    s_installedDataFolder = folder;
}

std::optional<QString> PuzzleAggregator::installedDataPath(const QString &urlTemplate)
{
    if (!urlTemplate.startsWith(InstalledDataScheme))
        return std::nullopt;
    // Empty parts are dropped, so "vantrel-data:/Sampler//One.puz" and
    // "vantrel-data:Sampler/One.puz" give the same components, and a leading slash cannot make the
    // path absolute.
    const QStringList components = urlTemplate.mid(InstalledDataScheme.size()).split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return std::nullopt;
    // A single bad component refuses the whole template; "Sampler/../../x" yields nothing instead
    // of a path that climbs out of the folder.
    for (const QString &component : components) {
        if (component == u"."_s || component == u".."_s || component.contains(QChar(0)))
            return std::nullopt;
    }
    return QDir(s_installedDataFolder).filePath(components.join(u'/'));
}

void PuzzleAggregator::migrateLegacySourceFolders(const QUrl &userPuzzlesParentFolder)
{
    for (const auto &source : puzzleSources()) {
        if (source->isWebPuzzleSource())
            continue;
        // Only the program's own installed puzzles are copied: a template from a user's source sheet or from
        // the maker's service could otherwise name any file of the computer ("/home/…", "file:///…").
        const std::optional<QString> item = installedDataPath(source->downloadURLTemplate());
        const std::optional<QUrl> folder
            = PuzzleLibraryLayout::urlInside(userPuzzlesParentFolder, {PuzzleLibraryLayout::safePathComponent(source->sourceName())});
        if (!item || !folder)
            continue;
        QDir target(folder->toLocalFile());
        // Hidden and system entries count as content too. A folder holding even one file is left
        // as the user has it, so puzzles deleted singly do not return, while a folder emptied
        // completely is filled again at the next launch.
        if (target.exists() && !target.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (source->uniqueIdentifier() == PuzzleSource::kVantrelSamplerUniqueID)
                QFile::remove(target.filePath(u"Multi-Dimensional.puz"_s));
            continue;
        }
        const QFileInfo info(*item);
        // Checked before mkpath(), so a template naming an absent item leaves no empty folder
        // behind.
        if (!info.exists())
            continue;
        QDir().mkpath(target.path());
        if (info.isFile()) {
            QFile::copy(info.filePath(), target.filePath(info.fileName()));
            continue;
        }
        QDirIterator files(info.filePath(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // The path below the installed item is kept: "2020/One.puz" lands in the subfolder
            // "2020" of the library folder. That subfolder is made first because QFile::copy()
            // creates no directories and does not overwrite an existing file.
            const QString relative = QDir(info.filePath()).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target.filePath(relative)).path());
            QFile::copy(file, target.filePath(relative));
        }
    }
}

std::shared_ptr<PuzzleAggregator> PuzzleAggregator::make(const QVariantList &propertyListConfiguration, const QUrl &userPuzzlesParentFolder)
{
    // The constructor is private, which rules out std::make_shared. A shared owner must exist
    // before the weak pointer for the timer can be taken.
    std::shared_ptr<PuzzleAggregator> aggregator(new PuzzleAggregator(propertyListConfiguration));
    aggregator->updatePreferenceSourceDicts();
    aggregator->updateFenwarySourceDicts();
    // The timer holds the aggregator weakly: the application keeps it for the process's life, tests drop theirs.
    aggregator->m_updateTimer = platform::Timer::scheduledTimer(3600, true, [weakSelf = std::weak_ptr<PuzzleAggregator>(aggregator)](platform::Timer &) {
        if (const auto self = weakSelf.lock())
            self->updateFenwarySourceDicts();
    });
    // Runs after the merge, so factory sources just added get their puzzles too, and before the
    // archive is made, so the copied files are already on disk by then.
    aggregator->migrateLegacySourceFolders(userPuzzlesParentFolder);
    // The archive takes pointers to the base type, and a QList of derived pointers does not
    // convert to one, hence the copy element by element. It is a snapshot: later edits of the list
    // do not alter it.
    QList<std::shared_ptr<PuzzleSource>> sources;
    for (const auto &source : aggregator->puzzleSources())
        sources.append(source);
    aggregator->m_puzzleArchive
        = s_puzzleArchiveFactory ? s_puzzleArchiveFactory(userPuzzlesParentFolder, sources) : PuzzleArchive::make(userPuzzlesParentFolder, sources);
    // Held weakly there: the aggregator keeps the archive alive.
    PuzzleArchive::setShared(aggregator->m_puzzleArchive);
    return aggregator;
}

void PuzzleAggregator::setPuzzleArchiveFactory(PuzzleArchiveFactory factory)
{
    s_puzzleArchiveFactory = std::move(factory);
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
    // With equal sizes, comparing the sets of objects also catches a repeated entry: for members A
    // and B, the order A, A gives the set {A} and is refused. Anything but a permutation of the
    // members changes nothing.
    QSet<const PuzzleSourceUI *> wanted;
    QSet<const PuzzleSourceUI *> present;
    for (const auto &source : order)
        wanted.insert(source.get());
    for (const auto &source : current)
        present.insert(source.get());
    if (wanted != present)
        return;

    // Positions before i are final, so the wanted source sits further on. From A, B, C to C, A, B,
    // the first step takes C from index 2 and inserts it at 0; the other two then match and are
    // skipped.
    bool moved = false;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (puzzleSources().at(i) == order.at(i))
            continue;
        const qsizetype j = puzzleSources().indexOf(order.at(i));
        if (j < 0)
            continue;
        // This copy owns the source while it is out of the list, between removal and insertion.
        // Both calls are silent so that observers hear of one finished change and not of each
        // half-done step.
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
    // Compares pointers, so another object with the same identifier is not removed.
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
    // Needs the archive, which make() sets in its last steps; the merge and the folder migration
    // run before it exists.
    return m_puzzleArchive->puzzleInfos(source);
}

void PuzzleAggregator::downloadFaviconIfNeeded(const std::shared_ptr<PuzzleSource> &) { }
