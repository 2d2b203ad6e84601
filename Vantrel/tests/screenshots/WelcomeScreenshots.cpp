// Photographs the real vantrel program's welcome window under a virtual display (scripts/screenshots; not a
// test). A temporary home gets a saved source list with a source of the user's own ("Daily Alpha", every day)
// and a group of it with a second one ("Beta Weekly", Monday, Wednesday and Friday), and a library into which
// fixture puzzles are filed through the archive: one day with a puzzle of each source, days in progress and
// done, and a day known to be missing. Then vantrel runs with nothing to open, once in the light and once in
// the dark appearance, and its screenshot mode saves the screen. QT_SCALE_FACTOR passes through.

#include <tests/support/ScreenshotSupport.h>
#include <tests/support/UserFolders.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

struct Filing
{
    const char *fixture;
    int source; // 0 Alpha, 1 Beta
    int daysAgo;
    double progress;
};

bool fileLibrary(const QList<std::shared_ptr<PuzzleSourceUI>> &sources)
{
    const QList<std::shared_ptr<PuzzleSource>> plain(sources.cbegin(), sources.cend());
    auto archive = PuzzleArchive::make(PuzzleLibraryLayout::defaultLibraryFolder(), plain);
    archive->activateDatabase();
    const platform::TimeZone zone = sources[0]->publicationTimeZone();
    const KTCalendarDate today = *sources[0]->latestPuzzleDate();
    const auto day = [&](int daysAgo) { return today.dateByAddingYears(0, 0, -daysAgo, 0, 0, 0); };
    // Days counted back from the newest puzzle date; Alpha publishes every day, so each of its days shows.
    const QList<Filing> filings = {
        {"kotwords__test.puz", 0, 2, 0.4},
        {"crossyourheart__Mar2920.puz", 1, 2, 1.0},
        {"crossyourheart__wp210620.puz", 0, 4, 1.0},
        {"xdtools__alpha-bits.puz", 0, 1, 0.6},
        {"shortyz__2010-7-4-LosAngelesTimes.puz", 1, 7, 0.25},
        {"puzparser-go__Crossword.puz", 0, 8, 0.0},
    };
    for (const Filing &f : filings) {
        const QString path = QStringLiteral(VANTREL_FIXTURES_DIR "/puz/") + QString::fromUtf8(f.fixture);
        const auto source = sources[f.source];
        if (!archive->savePuzzle(QUrl::fromLocalFile(path), source, day(f.daysAgo).date())) {
            std::fprintf(stderr, "could not file %s\n", f.fixture);
            return false;
        }
        for (const PuzzleRecord &record : archive->puzzleDatabase()->allPuzzles(source->uniqueIdentifier()))
            if (record.publishDate == day(f.daysAgo).dayOfCommonEra())
                archive->puzzleDatabase()->updatePuzzleCompletion(record.contentHash, f.progress, f.progress >= 1.0);
    }
    archive->recordMissingPuzzle(sources[0], day(3), 404);
    archive->flushPendingFileWrites();
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    Q_UNUSED(zone);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).mkpath(u"."_s);
    QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s);
    const QString suffix = scale == u"1"_s ? QString() : u"-scale"_s + scale;

    auto alpha = PuzzleSourceUI::puzzleSourceWithName(u"Daily Alpha"_s, u"https://puzzles.example/alpha/%Y%m%d.puz"_s, PuzzleSource::EveryDay);
    auto beta = PuzzleSourceUI::puzzleSourceWithName(
        u"Beta Weekly"_s, u"https://puzzles.example/beta/%Y%m%d.puz"_s, PuzzleSource::Monday | PuzzleSource::Wednesday | PuzzleSource::Friday);
    auto group = PuzzleSourceUI::puzzleSourceWithName(u"Morning Pair"_s, QString(), 0);
    group->setChildSourceIdentifiers(QStringList {alpha->uniqueIdentifier(), beta->uniqueIdentifier()});
    if (!fileLibrary({alpha, beta}))
        return 1;

    QVariantList list;
    for (const auto &source : {group, alpha, beta})
        list.append(source->propertyListDictionaryForPersisting());
    list.append(PuzzleAggregator::defaultPuzzleSourceDicts());
    auto &defaults = platform::UserDefaults::standard();
    defaults.setValue(u"PuzzleSources"_s, list);

    int status = 0;
    for (const QString &appearance : {u"light"_s, u"dark"_s}) {
        defaults.setValue(u"KTUserInterfaceAppearanceStyle"_s, qint64(appearance == u"dark"_s ? 2 : 1));
        defaults.setValue(u"SelectedPuzzleSource"_s, group->uniqueIdentifier());
        defaults.synchronize();
        const QString shot = QDir(folder).filePath(u"welcome-"_s + appearance + suffix + u".png"_s);
        QProcess vantrel;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VANTREL_SCREENSHOT"_s, shot);
        environment.insert(u"VANTREL_NO_CRASH_REPORTER"_s, u"1"_s);
        // Under the sanitizers the web engine's own code trips two checks; it keeps no sandbox here.
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0:new_delete_type_mismatch=0:allocator_may_return_null=1"_s);
        environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, u"--no-sandbox --disable-gpu"_s);
        vantrel.setProcessEnvironment(environment);
        vantrel.setProcessChannelMode(QProcess::ForwardedChannels);
        vantrel.start(QStringLiteral(VANTREL_PROGRAM), {});
        const bool finished = vantrel.waitForFinished(120000);
        if (!finished || !QFile::exists(shot)) {
            std::printf("vantrel: %s, exit %d\n", qPrintable(vantrel.errorString()), vantrel.exitCode());
            std::printf("FAILED %s\n", qPrintable(shot));
            status = 1;
        } else {
            std::printf("wrote %s\n", qPrintable(shot));
        }
        // The program keeps what it learnt (the opening context); the next run starts from the same choices.
        defaults.synchronize();
    }
    return status;
}
