// The puzzle document: reading each format (edited in place or imported into the library), its errors and
// display name, saving in each type, export, revert, duplicate, the edit marks and autosave in place.

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Downloading/PuzzleDownloader.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/RemoteSolvingStep.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Documents/DocumentInteraction.h>
#include <Platform/UI/Windows/WindowController.h>

#include "TestSupport.h"

#include "ScriptedDocumentInteraction.h"

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Drives puzzle documents through a document controller against files in a temporary folder. The
// fixture registers the document types and supplies scripted answers for panels and errors; its
// open() helper creates a document, reads the file and hands the document to the controller only
// if that worked. Tests then compare the document's state with the bytes on disk, the imported
// library files and the record of open puzzles. The clock is moved by hand and the queues are
// drained by hand, so delayed marks and autosaves happen at known points.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, so a missing file shows up as a failed
    // comparison in the test and not as a crash.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fixture(const std::filesystem::path &dir, const char *relative)
{
    return QString::fromStdString((dir / relative).string());
}

const QString nytUTI = CrosswordFormat(CrosswordFormat::nytJSON).uti();
const QString uclickUTI = CrosswordFormat(CrosswordFormat::uclickXML).uti();
const QString nativeUTI = CrosswordFormat(CrosswordFormat::vantrel).uti();

// Holds one controller per test. The puzzle library is opened only by tests that call
// openLibrary(); the others run with no archive from this fixture.
class PuzzleDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        controller = std::make_unique<platform::DocumentController>();
        // Set before any document exists, so panels and errors go to the script and no test waits
        // for a person.
        controller->setInteraction(interaction);
        controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
        // makeDocument() finds a document by its type name, so open() works only for types
        // registered here.
        for (const auto &type : PuzzleDocument::documentTypes())
            controller->registerDocumentType(type);
    }
    void TearDown() override
    {
        // Documents go before the archive they may still use, and settling in between runs the
        // work they left behind.
        controller.reset();
        settle();
        if (m_archive) {
            // The published pointer is cleared before the fixture drops its own, so the last
            // settle() runs with no shared archive for the next test to inherit.
            PuzzleArchive::setShared(nullptr);
            m_archive.reset();
            settle();
        }
    }
    // Worker results may be queued for the main queue, so the workers are waited for first and the
    // queue is drained second.
    static void settle()
    {
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
    }

    /** A library with its database in this test's folder, published as the shared archive. */
    void openLibrary()
    {
        m_archive = PuzzleArchive::make(QUrl::fromLocalFile(m_dir.filePath(u"Library/Puzzles"_s)), {});
        settle();
        // Set before the database is activated. The archive is published as the shared one only at
        // the end, when activation has settled, so documents never meet a half-opened library.
        platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
        m_archive->activateDatabase();
        settle();
        PuzzleArchive::setShared(m_archive);
    }
    // Reads the folder on disk at each call. A folder that does not exist gives an empty list,
    // which is what the tests of in-place editing expect.
    QStringList importedFiles() const { return QDir(m_dir.filePath(u"Library/Puzzles/Imported Puzzles"_s)).entryList({u"*.vantrel"_s}, QDir::Files); }

    /** Copies a file into the test's folder (documents edit their files in place). */
    QUrl copy(const QString &path, const QString &name)
    {
        const QString target = m_dir.filePath(name);
        // QFile::copy refuses to overwrite, so an earlier file of that name has to go first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(path, target)) << path.toStdString();
        // QFile::copy also carries over the permissions, so a read-only fixture would give a copy
        // that the document could not save to.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return QUrl::fromLocalFile(target);
    }
    // Opening for writing truncates, so a second call with the same name replaces the contents;
    // the revert test relies on this. The file is closed when the function returns, so callers see
    // all the bytes.
    QUrl write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }

    /** Opens `url` as `typeName` the way the controller does, answering the document or null and the error. */
    PuzzleDocument *open(const QUrl &url, const QString &typeName, std::optional<platform::Error> *error = nullptr)
    {
        // The cast holds because every type registered in SetUp comes from PuzzleDocument's own
        // list.
        auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(typeName));
        if (!document) {
            ADD_FAILURE() << "no document type " << typeName.toStdString();
            return nullptr;
        }
        if (auto failure = document->initWithContentsOfURL(url, typeName)) {
            if (error)
                *error = failure;
            // The controller has not been given this document yet, so the helper must delete it
            // here.
            delete document;
            return nullptr;
        }
        // From here on the controller manages the document. Tests use the plain pointer and close
        // the document or leave it to TearDown; they do not delete it.
        controller->addDocument(document);
        return document;
    }

    // Starts at the present but then moves only when a test advances it, so a delay never runs out
    // by itself.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::now());
    // Declared after the clock it installs, so it is initialised from a finished object and taken
    // down before that object is released.
    platform::ScopedClock m_scopedClock {m_clock};
    QTemporaryDir m_dir;
    std::shared_ptr<vantrel::test::ScriptedDocumentInteraction> interaction = std::make_shared<vantrel::test::ScriptedDocumentInteraction>();
    std::unique_ptr<platform::DocumentController> controller;
    // Null until openLibrary() is called; TearDown uses this to decide whether there is an archive
    // to withdraw.
    std::shared_ptr<PuzzleArchive> m_archive;
};

// Reading

struct ReadCase
{
    const char *name;
    const char *fixture;
    QString typeName;
    // Selects the expected behaviour: true for a format that is converted and filed in the
    // library, false for one that stays in its own file.
    bool imported;
};

class PuzzleDocumentReading : public PuzzleDocumentTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(PuzzleDocumentReading, EditsInPlaceOrImportsOnceIntoTheLibrary)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const ReadCase &c = GetParam();
    // The library has to be open before the document reads, since an import files its copy during
    // the read.
    openLibrary();
    const QUrl url = copy(fixture(fixtures, c.fixture), QFileInfo(QString::fromUtf8(c.fixture)).fileName());
    PuzzleDocument *document = open(url, c.typeName);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->puzzleModelObject());
    EXPECT_GT(document->puzzleModelObject()->gridWidth(), 0);

    // For a format edited in place the document keeps its file and type, starts without changes
    // and files nothing in the library, so the import checks below do not apply.
    if (!c.imported) {
        EXPECT_EQ(document->fileURL(), url);
        EXPECT_EQ(document->fileType(), c.typeName);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(importedFiles().isEmpty());
        return;
    }
    EXPECT_FALSE(document->fileURL()) << "a foreign format is never edited in place";
    // The document takes the default type in place of the foreign one. With no file of its own
    // yet, it also counts as edited from the start.
    EXPECT_EQ(document->fileType(), CrosswordFormat::defaultUTI());
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_EQ(importedFiles().size(), 1);
    // The model, not the document, remembers where the library copy is, and the name must match
    // the one file found on disk.
    const auto libraryURL = document->puzzleModelObject()->localPuzzleURL();
    ASSERT_TRUE(libraryURL);
    EXPECT_EQ(libraryURL->fileName(), importedFiles().first());

    // Reading the same file again makes a second document but no second library file: the puzzle
    // is recognised and its model points to the copy already filed.
    PuzzleDocument *second = open(url, c.typeName);
    ASSERT_TRUE(second);
    EXPECT_EQ(importedFiles().size(), 1) << "the same puzzle is not filed twice";
    EXPECT_EQ(second->puzzleModelObject()->localPuzzleURL(), libraryURL);
}

// Across Lite is the one row that is edited in place; the JSON and XML rows go through the import.
INSTANTIATE_TEST_SUITE_P(Fixtures, PuzzleDocumentReading,
    ::testing::Values(ReadCase {"AcrossLite", "puz/kotwords__test.puz", CrosswordFormat::defaultUTI(), false},
        ReadCase {"NYTJSON", "nyt-json/lin313__crosswords_2023_01_01.json", nytUTI, true},
        ReadCase {"UclickXML", "uclick-xml/shortyz__usatodaytest.xml", uclickUTI, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PuzzleDocumentTest, TheOverlayImagesOfAnImportReachItsLibraryCopy)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    openLibrary();
    using vantrel::test::ScriptedResponse;
    vantrel::test::LoopbackHTTPServer server;
    // The path must equal the one in the fixture's JSON, because only the host part of the address
    // is replaced below.
    server.setResponse("GET", "/games-assets/overlays/Feb1223.start.png", ScriptedResponse::text(200, "START IMAGE", "image/png"));
    // The file names its image on the publisher's host: this copy names the loopback server instead.
    QByteArray json = readAll(fixture(fixtures, "nyt-json/lin313__crosswords_2023_02_12.json"));
    // If the fixture no longer held this address, the replacement would do nothing and the test
    // would try the real host.
    ASSERT_TRUE(json.contains("https://www.nytimes.com/games-assets/"));
    json.replace("https://www.nytimes.com/", server.url(u"/"_s).toString().toUtf8());
    PuzzleDocument::setOverlayImageLoader(
        [](std::shared_ptr<CrosswordPuzzle> carrier, std::function<void()> done) { PuzzleDownloader::downloadOverlayImages(carrier, std::move(done)); });
    // The loader is static and so shared by all documents. The guard resets it even when an ASSERT
    // leaves the test early.
    const auto restoreLoader = qScopeGuard([] { PuzzleDocument::setOverlayImageLoader({}); });

    PuzzleDocument *document = open(write(u"Feb1223.json"_s, json), nytUTI);
    ASSERT_TRUE(document);
    const auto start = CrosswordPuzzle::OverlayImageType::onStart;
    // Image data is optional as a whole and also per type, so both are checked before any at()
    // call.
    const auto hasImage = [start](const CrosswordPuzzle &puzzle) { return puzzle.overlayImageData() && puzzle.overlayImageData()->count(start) > 0; };
    // The image arrives over HTTP after open() has returned, so the test polls for it. The
    // settle() that follows lets the rewrite of the library copy finish before that file is read.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return hasImage(*document->puzzleModelObject()); }));
    settle();
    EXPECT_EQ(document->puzzleModelObject()->overlayImageData()->at(start), QByteArray("START IMAGE"));
    // The late image changes what a save would write, so the document still counts as edited.
    EXPECT_TRUE(document->isDocumentEdited());

    // The copy filed in the library at the import is written again with the image.
    ASSERT_EQ(importedFiles().size(), 1);
    // Decoded straight from the file on disk, so an image held only in memory would not pass.
    const auto stored = CrosswordPuzzleDocument::fromVantrelJSONData(readAll(m_dir.filePath(u"Library/Puzzles/Imported Puzzles/"_s + importedFiles().first())));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(hasImage(*stored));
    EXPECT_EQ(stored->overlayImageData()->at(start), QByteArray("START IMAGE"));
    // And the document's own save carries it.
    const auto saved = CrosswordPuzzleDocument::fromVantrelJSONData(document->data(nativeUTI));
    ASSERT_TRUE(saved && hasImage(*saved));
}

TEST_F(PuzzleDocumentTest, ANativeDocumentIsEditedInPlace)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setTitle(u"Native"_s);
    const QUrl url = write(u"native.vantrel"_s, CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    PuzzleDocument *document = open(url, nativeUTI);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileURL(), url);
    EXPECT_EQ(document->fileType(), nativeUTI);
    EXPECT_FALSE(document->isDocumentEdited());
    // The name comes from the puzzle's title, not from the file name "native.vantrel".
    EXPECT_EQ(document->displayName(), u"Native"_s);
}

TEST_F(PuzzleDocumentTest, UnreadableBytesGiveTheDocumentsErrorAndKeepThePreviousPuzzle)
{
    std::optional<platform::Error> error;
    // On failure open() answers null and passes the error out; the document itself is already
    // gone.
    EXPECT_FALSE(open(write(u"junk.puz"_s, "not a puzzle at all"), CrosswordFormat::defaultUTI(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedFailureReason(), u"It could not be read as a puzzle in the Across Lite format: not an Across Lite file."_s);
    EXPECT_EQ(error->localizedRecoverySuggestion(),
        u"If you believe this is a valid Across Lite format file, please send a copy of the file to "_s + VantrelUISettings::supportEmailAddress()
            + u" for assistance."_s);
    // The expected text above is built from this same address, so an empty one would match
    // unnoticed without this check.
    EXPECT_FALSE(VantrelUISettings::supportEmailAddress().isEmpty());

    auto puzzle = CrosswordPuzzle::make(GridSize {2, 2});
    // This document belongs to no controller, so read() is tested by itself. It reports failure by
    // throwing, unlike the opening call, which returns its error.
    PuzzleDocument document;
    document.setPuzzleModelObject(puzzle);
    EXPECT_THROW(document.read("{ broken", nativeUTI), platform::ErrorException);
    // Compares pointers: the old puzzle object has to stay in place, so it may be replaced only
    // once the new bytes have been parsed.
    EXPECT_EQ(document.puzzleModelObject(), puzzle);
}

struct TitleCase
{
    const char *name;
    QString title;
    QString expected; // empty: the platform's own name
};

class PuzzleDocumentDisplayName : public PuzzleDocumentTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P(PuzzleDocumentDisplayName, StraightQuotesAroundTheTitleAreDropped)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {2, 2});
    puzzle->setTitle(GetParam().title);
    auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(nativeUTI));
    controller->addDocument(document);
    // The qualified call gets the base class's name, taken before a puzzle is set. It is the
    // expected name when stripping leaves nothing of the title.
    const QString platformName = document->platform::Document::displayName();
    document->setPuzzleModelObject(puzzle);
    EXPECT_EQ(document->displayName(), GetParam().expected.isEmpty() ? platformName : GetParam().expected);
}

// Quotes of both straight kinds are removed from the ends until none is left, so a title wrapped
// in double and then single quotes becomes Both. Quotes inside the title stay, as in Rock 'n'
// Roll, and so do curly ones. A title of nothing but quotes becomes empty, and the platform's name
// is used.
INSTANTIATE_TEST_SUITE_P(Titles, PuzzleDocumentDisplayName,
    ::testing::Values(TitleCase {"Apostrophes", u"'Sunday Special'"_s, u"Sunday Special"_s}, TitleCase {"DoubleQuotes", u"\"Quoted\""_s, u"Quoted"_s},
        TitleCase {"MixedAndRepeated", u"\"'Both'\""_s, u"Both"_s}, TitleCase {"InnerQuotesKept", u"Rock 'n' Roll"_s, u"Rock 'n' Roll"_s},
        TitleCase {"OnlyQuotes", u"'\"'"_s, QString()}, TitleCase {"CurlyQuotesKept", u"“Curly”"_s, u"“Curly”"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Saving and export

TEST_F(PuzzleDocumentTest, SavingWritesEachWritableTypeAndRefusesTheRest)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    PuzzleDocument *document = open(copy(fixture(fixtures, "puz/kotwords__test.puz"), u"save.puz"_s), CrosswordFormat::defaultUTI());
    ASSERT_TRUE(document);
    const QByteArray puz = document->data(CrosswordFormat::defaultUTI());
    // Skips two bytes and compares the next 12: the 11 characters of the marker and the zero byte
    // after them. The explicit length is needed, as a plain string would end before that zero.
    EXPECT_EQ(puz.mid(2, 12), QByteArray("ACROSS&DOWN\0", 12));
    const QByteArray native = document->data(nativeUTI);
    const auto reread = CrosswordPuzzle::fromData(native, nativeUTI);
    // Compares by content hash, since reading the bytes back gives a different puzzle object.
    EXPECT_EQ(reread->contentHash(), document->puzzleModelObject()->contentHash());

    // A try block is used because the error's text is checked as well. The ADD_FAILURE line is
    // reached only if nothing was thrown.
    try {
        (void)document->data(u"public.data"_s);
        ADD_FAILURE() << "a type the document cannot write";
    } catch (const platform::ErrorException &exception) {
        EXPECT_EQ(exception.error().localizedFailureReason(), u"The document is not a format that Vantrel recognizes."_s);
    }
    // The type is writable this time, so the error has to be about the missing puzzle and not
    // about the format.
    PuzzleDocument empty;
    try {
        (void)empty.data(nativeUTI);
        ADD_FAILURE() << "a document without a puzzle";
    } catch (const platform::ErrorException &exception) {
        EXPECT_EQ(exception.error().localizedFailureReason(), u"The document does not contain a valid puzzle."_s);
        EXPECT_TRUE(exception.error().localizedRecoverySuggestion().endsWith(u"with an explanation of how this document was created"_s));
    }
}

TEST_F(PuzzleDocumentTest, ExportWritesAcrossLiteAndLeavesTheDocumentAsItWas)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setTitle(u"Exported"_s);
    const QUrl url = write(u"export.vantrel"_s, CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    PuzzleDocument *document = open(url, nativeUTI);
    ASSERT_TRUE(document);

    // The scripted save panel answers with this address, so the export runs straight through
    // without a window.
    interaction->savePanelURL = QUrl::fromLocalFile(m_dir.filePath(u"exported.puz"_s));
    document->exportAsAcrossLite();
    EXPECT_EQ(interaction->savePanelTypes, QStringList {CrosswordFormat::defaultUTI()});
    const QByteArray written = readAll(m_dir.filePath(u"exported.puz"_s));
    EXPECT_EQ(written.mid(2, 12), QByteArray("ACROSS&DOWN\0", 12));
    // An export is not a save under another name: address, type and edit state all stay those of
    // the native file.
    EXPECT_EQ(document->fileURL(), url);
    EXPECT_EQ(document->fileType(), nativeUTI);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(interaction->errors.isEmpty());

    // The parent folder does not exist, so the write must fail. The failure goes to the
    // interaction as one presented error, and the document stays unedited.
    interaction->savePanelURL = QUrl::fromLocalFile(m_dir.filePath(u"no such folder/exported.puz"_s));
    document->exportAsAcrossLite();
    ASSERT_EQ(interaction->errors.size(), 1);
    EXPECT_EQ(interaction->errors.first().localizedDescription(), u"Export Failed"_s);
    EXPECT_FALSE(interaction->errors.first().localizedFailureReason().isEmpty());
    EXPECT_FALSE(document->isDocumentEdited());
}

// Edit marks and autosave

TEST_F(PuzzleDocumentTest, StatusChangesMarkAtOnceAndAppliedStepsOnALaterTurn)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    const QUrl url = write(u"marks.vantrel"_s, CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    PuzzleDocument *document = open(url, nativeUTI);
    ASSERT_TRUE(document);

    document->puzzleModelObject()->setCellStatus(PuzzleCellState::markedIncorrect, GridPosition {0, 0});
    EXPECT_TRUE(document->isDocumentEdited()) << "a status change marks the document at once";
    // Clears the first mark, so that the next expectation can be met only by the applied step.
    document->updateChangeCount(platform::Document::ChangeType::cleared);

    document->puzzleModelObject()->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition {1, 1}, u"Q"_s)));
    document->updateChangeCount(platform::Document::ChangeType::cleared); // whatever the status notification did
    // Runs the block that marks the document for the step. The mark set here comes after the
    // clearing above, which is why it survives.
    platform::MainQueue::drain();
    EXPECT_TRUE(document->isDocumentEdited()) << "the step's mark follows on a later turn of the main loop";
}

TEST_F(PuzzleDocumentTest, AnAppliedStepIsAutosavedInPlaceOnceChangesSettle)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QUrl url = copy(fixture(fixtures, "puz/kotwords__test.puz"), u"autosave.puz"_s);
    PuzzleDocument *document = open(url, CrosswordFormat::defaultUTI());
    ASSERT_TRUE(document);
    const auto puzzle = document->puzzleModelObject();
    // Only white squares take an answer, so the square is looked up and not assumed.
    const GridPosition square = puzzle->whiteGridPositions().first();
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(square, u"Z"_s)));
    platform::MainQueue::drain();
    EXPECT_TRUE(document->isDocumentEdited());
    // The document is marked but the clock has not moved, so the file must still hold the old
    // answer; the step alone writes nothing.
    EXPECT_TRUE(CrosswordPuzzle::fromData(readAll(url.toLocalFile()), CrosswordFormat::defaultUTI())->userEnteredAnswer(square).isEmpty());

    // Passes the delay that the autosave waits for after the last change. Draining the queue then
    // carries out the save.
    m_clock->advance(3);
    platform::MainQueue::drain();
    EXPECT_FALSE(document->isDocumentEdited());
    const QByteArray saved = readAll(url.toLocalFile());
    EXPECT_EQ(saved.mid(2, 12), QByteArray("ACROSS&DOWN\0", 12)) << "saved in the file's own format";
    // The file is decoded again, so the answer is shown to be on disk and not just in the open
    // document.
    EXPECT_EQ(CrosswordPuzzle::fromData(saved, CrosswordFormat::defaultUTI())->userEnteredAnswer(square), u"Z"_s);
}

// Revert and duplicate

TEST_F(PuzzleDocumentTest, RevertReportsTheOldPuzzleClosedAndTheNewOneOpen)
{
    // Size and title both differ between the two puzzles, which gives them different content
    // hashes; the checks below depend on that.
    auto first = CrosswordPuzzle::make(GridSize {3, 3});
    first->setTitle(u"First"_s);
    auto second = CrosswordPuzzle::make(GridSize {4, 4});
    second->setTitle(u"Second"_s);
    const QUrl url = write(u"revert.vantrel"_s, CrosswordPuzzleDocument::vantrelDataRepresentation(*first));
    PuzzleDocument *document = open(url, nativeUTI);
    ASSERT_TRUE(document);
    // Saved now, because the revert replaces the model and the old hash could not be read from the
    // document afterwards.
    const QString firstHash = document->puzzleModelObject()->contentHash();
    EXPECT_FALSE(VTCloudCoordinator::isPuzzleOpen(firstHash)) << "a document without windows reports nothing";

    document->addWindowController(new platform::WindowController(new QWidget));
    // Setting the same model again makes the document report it, now that it has a window. Adding
    // the window controller comes first because a document without windows reports nothing.
    document->setPuzzleModelObject(document->puzzleModelObject());
    EXPECT_TRUE(VTCloudCoordinator::isPuzzleOpen(firstHash));

    // Overwrites the file behind the document's back, so reverting finds another puzzle at the
    // same address.
    write(u"revert.vantrel"_s, CrosswordPuzzleDocument::vantrelDataRepresentation(*second));
    // Returns an error or nothing, so false here means that the revert succeeded.
    EXPECT_FALSE(document->revertToContentsOfURL(url, nativeUTI));
    const QString secondHash = document->puzzleModelObject()->contentHash();
    EXPECT_NE(secondHash, firstHash);
    // Both halves matter: a puzzle left on record as open would stay so although no window shows
    // it.
    EXPECT_FALSE(VTCloudCoordinator::isPuzzleOpen(firstHash));
    EXPECT_TRUE(VTCloudCoordinator::isPuzzleOpen(secondHash));
    EXPECT_EQ(document->displayName(), u"Second"_s);

    // Closing must withdraw the report for the puzzle now shown, not for the one the document was
    // first opened with.
    document->close();
    EXPECT_FALSE(VTCloudCoordinator::isPuzzleOpen(secondHash));
}

// Steps from another computer go to the window of their puzzle: the one holding the file sync names, however its path
// is spelled, which sync then leaves to it; and one showing the same puzzle from another file (outside the library,
// which sync cannot name).
struct RemoteStepsCase
{
    const char *name;
    /** The file the post names: "real" (the document's file by another path), "library" (another file of the puzzle), or none. */
    const char *named;
    // False puts a hash in the post that does not match the document's puzzle.
    bool samePuzzle;
    // Whether the document applies the steps and sets the handled flag.
    bool taken;
    // Whether the post names the document's own file. It can be false while the steps are taken,
    // when only the puzzle matches.
    bool fileIsOpen;
};

class PuzzleDocumentRemoteSteps : public PuzzleDocumentTest, public ::testing::WithParamInterface<RemoteStepsCase>
{
};

TEST_P(PuzzleDocumentRemoteSteps, TakenByTheDocumentOfTheFileOrThePuzzle)
{
    const RemoteStepsCase &c = GetParam();
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setTitle(u"Shared"_s);
    // The same bytes go into both files, so they hold the same puzzle with the same hash and only
    // the file can tell them apart.
    const QByteArray bytes = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(u"real"_s)));
    const QUrl real = write(u"real/Shared.vantrel"_s, bytes);
    const QUrl library = write(u"Library Copy.vantrel"_s, bytes);
    // The same file under another name, which no resolving of links or dots leads to.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(u"restored"_s)));
    // A hard link makes a second directory entry for the same file, so the two paths match only if
    // the files themselves are compared. Both paths lie in the temporary folder because a hard
    // link cannot cross file systems.
    ASSERT_EQ(::link(QFile::encodeName(real.toLocalFile()).constData(), QFile::encodeName(m_dir.filePath(u"restored/Shared.vantrel"_s)).constData()), 0);
    PuzzleDocument *document = open(QUrl::fromLocalFile(m_dir.filePath(u"restored/Shared.vantrel"_s)), nativeUTI);
    ASSERT_TRUE(document);
    document->addWindowController(new platform::WindowController(new QWidget));
    // Set again after the window was added, so that the document takes part as one that is shown.
    document->setPuzzleModelObject(document->puzzleModelObject());
    const QString hash = document->puzzleModelObject()->contentHash();

    // The flags travel in the post as shared pointers, so what the receiver writes into them can
    // be read here afterwards.
    auto handled = std::make_shared<RemoteReplayFlag>();
    auto fileIsOpen = std::make_shared<RemoteReplayFlag>();
    QVariantMap info;
    // string_view compares the text; comparing the plain pointers would depend on how the literals
    // are stored. An empty name matches neither branch, so the post carries no file.
    if (c.named == std::string_view("real"))
        info.insert(PuzzleDocument::RemoteStepsFileURLKey, real);
    else if (c.named == std::string_view("library"))
        info.insert(PuzzleDocument::RemoteStepsFileURLKey, library);
    info.insert(PuzzleNotificationKey::contentHash(), c.samePuzzle ? hash : QString(64, u'f'));
    const platform::Date now = platform::Date::now();
    info.insert(PuzzleNotificationKey::steps(),
        QVariant::fromValue(QList<RemoteSolvingStep> {RemoteSolvingStep {SolvingStep(SolvingStep::Action::change({0, 0}, u"Q"_s)), now}}));
    info.insert(PuzzleNotificationKey::handled(), QVariant::fromValue(handled));
    info.insert(PuzzleNotificationKey::fileIsOpen(), QVariant::fromValue(fileIsOpen));
    info.insert(PuzzleNotificationKey::sessionID(), u"elsewhere"_s);
    info.insert(PuzzleNotificationKey::sessionStartDate(), QVariant::fromValue(now));
    // The results are checked with no draining in between, so the document has to decide, apply
    // the steps and set both flags during the post itself.
    platform::NotificationCenter::defaultCenter().post({PuzzleNotification::remoteStepsReceived(), nullptr, info});

    EXPECT_EQ(handled->value(), c.taken);
    EXPECT_EQ(fileIsOpen->value(), c.fileIsOpen);
    // True on both sides or false on both sides: the letter is entered exactly when the steps are
    // taken, so a refused post must leave the square alone.
    EXPECT_EQ(document->puzzleModelObject()->userEnteredAnswer(GridPosition {0, 0}) == u"Q"_s, c.taken);
    document->close();
}

// File and puzzle each suffice alone. With the real file and a foreign hash the steps are taken
// and the file counts as open; with the library file and the right hash they are taken, but that
// file does not count as open. Only when neither matches is the post left alone.
INSTANTIATE_TEST_SUITE_P(Documents, PuzzleDocumentRemoteSteps,
    ::testing::Values(RemoteStepsCase {"ItsFileByAnotherPath", "real", true, true, true}, RemoteStepsCase {"ItsFileWithoutTheHash", "real", false, true, true},
        RemoteStepsCase {"ThePuzzleInAnotherFile", "library", true, true, false}, RemoteStepsCase {"ThePuzzleWithNoFileNamed", "", true, true, false},
        RemoteStepsCase {"AnotherPuzzleAndFile", "library", false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PuzzleDocumentTest, DuplicatingALibraryPuzzleLeavesTheDocumentsOwnFile)
{
    // Built from the data folder in the environment and not from the test's temporary folder,
    // because the file has to lie where the application keeps its library.
    const QString folder = QDir(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))).filePath(u"Vantrel/Puzzles/Daily"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setTitle(u"Library Puzzle"_s);
    const QString path = folder + u"/Daily (1-2-24).vantrel"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    // Closed explicitly, as the QFile object lives to the end of the test and its buffered bytes
    // must be on disk before the document reads them.
    file.close();
    PuzzleDocument *document = open(QUrl::fromLocalFile(path), nativeUTI);
    ASSERT_TRUE(document);

    auto *copy = static_cast<PuzzleDocument *>(document->duplicate());
    ASSERT_TRUE(copy);
    // The original keeps its address and the duplicate starts without one, so saving the duplicate
    // cannot overwrite the library file.
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_FALSE(copy->fileURL());
    EXPECT_EQ(copy->puzzleModelObject()->contentHash(), document->puzzleModelObject()->contentHash());
    EXPECT_EQ(copy->displayName(), u"Library Puzzle"_s);
    EXPECT_TRUE(document->saveDocument()) << "the document's own file is still its own: no outside change to ask about";
    copy->close();
    document->close();
}

TEST(ImportedPuzzlesSource, TheSixEntriesOfThePseudoSource)
{
    const QVariantMap dictionary = importedPuzzlesSourceDictionary();
    // Together with the six lookups below, the size shows that there is no further entry. The keys
    // are spelled out here, so a changed key name is noticed even if the code stays consistent
    // with itself.
    EXPECT_EQ(dictionary.size(), 6);
    EXPECT_EQ(dictionary.value(u"Name"_s).toString(), u"Imported Puzzles"_s);
    EXPECT_EQ(dictionary.value(u"UniqueIdentifier"_s).toString(), PuzzleSource::unsortedPuzzleSourceUniqueID);
    EXPECT_EQ(dictionary.value(u"Active"_s), QVariant(true));
    EXPECT_EQ(dictionary.value(u"Available"_s), QVariant(0));
    EXPECT_EQ(dictionary.value(u"PuzzleURLTemplate"_s).toString(), u"unsorted"_s);
    EXPECT_EQ(dictionary.value(u"FaviconName"_s).toString(), u"ImportedItems"_s);
    // The dictionary must also be accepted by the base source class, which builds a source from it
    // without the UI layer.
    const auto source = PuzzleSource::puzzleSourceWithPropertyListDictionary(dictionary);
    ASSERT_TRUE(source);
}

} // namespace
