// Documents and the document controller, driven headless with a small text document type: opening by type,
// change counting, autosave in place on a manual clock, outside changes, untitled documents and their
// autosaved copies, revert, duplicate, save as and save to, closing windows, printing and the open panel.

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Files/FileCoordinator.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Documents/DocumentInteraction.h>
#include <Platform/UI/Documents/RestorableState.h>
#include <Platform/UI/Windows/WindowController.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include "ScriptedDocumentInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <deque>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// The two editor types share one document class, so the type name handed to read and data is what
// decides between the plain and the prefixed form of the text.
const QString textType = u"com.example.text"_s;
const QString notesType = u"com.example.notes"_s;
const QString pdfType = u"com.example.pdf"_s;

/** A window controller that keeps a word across relaunches. */
class RestoringWindowController : public WindowController, public RestorableState
{
public:
    RestoringWindowController()
        : WindowController(new QWidget)
    {
    }
    QString word;
    // The key has to match the one restoreState looks up. If it is absent from the map,
    // QVariantMap::value gives an invalid variant and word becomes an empty string.
    void encodeRestorableState(QVariantMap &state) const override { state.insert(u"word"_s, word); }
    void restoreState(const QVariantMap &state) override { word = state.value(u"word"_s).toString(); }
};

/** A document of plain text; bytes starting "BAD" do not read, and writes fail on request. */
class TextDocument : public Document
{
public:
    QString text;
    bool failWrites = false;
    // Set directly by tests and carried through the restorable state under its own key; without
    // that key it comes back as 0. It is no part of the file's bytes and does not touch the change
    // count.
    int caret = 0;

    // The restoration test casts the first window controller to RestoringWindowController, which
    // holds because this is the one kind created here. Tests that open without windows add a plain
    // WindowController themselves.
    void makeWindowControllers() override { addWindowController(new RestoringWindowController); }
    void encodeRestorableState(QVariantMap &state) const override { state.insert(u"caret"_s, caret); }
    void restoreState(const QVariantMap &state) override { caret = state.value(u"caret"_s).toInt(); }

    void read(const QByteArray &data, const QString &typeName) override
    {
        // Throwing before text is assigned leaves the previous text in place when a read fails.
        if (data.startsWith("BAD"))
            throw ErrorException(Error::withDescription(u"test"_s, 1, u"The contents could not be read."_s));
        // The prefix is cut when the type is notes and the prefix is really there: "NOTES:draft"
        // becomes "draft", as mid(6) skips the six characters of "NOTES:". Notes bytes without it,
        // and bytes of the other types, are taken whole as UTF-8.
        text = QString::fromUtf8(typeName == notesType && data.startsWith("NOTES:") ? data.mid(6) : data);
    }
    QByteArray data(const QString &typeName) override
    {
        // The exception is raised while the bytes are being made, so there is nothing to put in
        // the file and the old contents can be checked afterwards.
        if (failWrites)
            throw ErrorException(Error::withDescription(u"test"_s, 2, u"The disk refused the write."_s));
        // Mirrors read for the same type, so text written as notes and read back as notes is
        // unchanged. The type passed in counts, not the document's own, which lets a text document
        // be written out as notes.
        return typeName == notesType ? "NOTES:" + text.toUtf8() : text.toUtf8();
    }
    // Counts the change at once and registers no undo step. Undo steps count later, when their
    // group closes, so tests use this where the moment of the change matters to the autosave
    // timing.
    void edit(const QString &newText)
    {
        text = newText;
        updateChangeCount(ChangeType::done);
    }
    using Document::fileDidChangeOnDisk;
};

/** Another party watching a file: counts the coordinated writes it hears of. */
class WatchingPresenter : public FilePresenter
{
public:
    // Registers itself for the given URL for as long as the object lives, so a test needs just a
    // local variable to listen to a file.
    explicit WatchingPresenter(QUrl url)
        : m_url(std::move(url))
    {
        // Runs in the constructor body, after m_url and m_queue have been built, so the
        // coordinator can ask for either from this point on.
        FileCoordinator::addFilePresenter(this);
    }
    // The destructor body runs before the members are destroyed, so the presenter is withdrawn
    // while its queue and URL still exist.
    ~WatchingPresenter() override { FileCoordinator::removeFilePresenter(this); }
    std::optional<QUrl> presentedItemURL() const override { return m_url; }
    SerialQueue &presentedItemOperationQueue() override { return m_queue; }
    void presentedItemDidChange() override { ++changes; }

    // Atomic because it is raised by way of the presenter's queue and read from the test's own
    // thread. A test first waits on that queue, otherwise it could read the count too early.
    std::atomic<int> changes {0};

private:
    QUrl m_url;
    SerialQueue m_queue {u"test.presenter"_s};
};

// Gives each test its own controller, manual clock, scripted answers and temporary folder. The
// order of the members matters: they are destroyed in reverse, so the controller goes before the
// interaction, the folder and the clock it works with.
class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        controller = std::make_unique<DocumentController>();
        // The test and the controller share this object: the test queues answers in it beforehand,
        // and afterwards reads the questions and errors it collected.
        controller->setInteraction(interaction);
        // Kept inside the temporary folder so that counting the files in it sees nothing but this
        // test's autosaved copies.
        controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
        const auto make = [] { return new TextDocument; };
        // Registration order is visible later: the save panel is offered text before notes, and
        // the open panel lists its types and filters in the order they were registered.
        controller->registerDocumentType({textType, u"Text"_s, {u"text/plain"_s}, {u"txt"_s}, DocumentType::Role::editor, make});
        controller->registerDocumentType({notesType, u"Notes"_s, {u"application/x-example-notes"_s}, {u"exnotes"_s}, DocumentType::Role::editor, make});
        // Registered as a viewer, which keeps it out of the types offered by the save panel,
        // although its contents can still be recognised.
        controller->registerDocumentType({pdfType, u"PDF"_s, {u"application/pdf"_s}, {u"pdf"_s}, DocumentType::Role::viewer, make});
    }
    void TearDown() override
    {
        // The controller goes first, while the clock, folder and interaction are still there, and
        // the drain then runs whatever was left on the main queue, so nothing spills into the next
        // test. Resetting again is harmless for tests that already dropped the controller.
        controller.reset();
        MainQueue::drain();
    }

    // Creates or overwrites a file in the temporary folder. The QFile closes when the function
    // returns, so the bytes are on disk before the caller uses the URL. A name with a subfolder
    // needs that folder to exist already, because QFile does not create it.
    QUrl file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        // A fatal assertion needs a function returning void, so this helper and open below record
        // a failure and carry on.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    static QByteArray contents(const QUrl &url)
    {
        QFile in(url.toLocalFile());
        // The marker keeps a file that cannot be opened apart from an empty one, so a comparison
        // with expected bytes fails with a readable result.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    // Opens without windows, which is what the false asks for, and reports the error text if that
    // fails. Callers still assert on the pointer before using it. The cast holds because each type
    // registered in SetUp creates a TextDocument.
    TextDocument *open(const QUrl &url)
    {
        const auto result = controller->openDocument(url, false);
        EXPECT_FALSE(result.error) << (result.error ? result.error->localizedDescription().toStdString() : std::string());
        return static_cast<TextDocument *>(result.document);
    }
    void advance(double seconds)
    {
        // Moving the clock makes delayed work due and the drain then runs it on this thread. Both
        // steps are needed before a test looks at a file, and no real time has to pass.
        m_clock->advance(seconds);
        MainQueue::drain();
    }
    // Gives bare file names, and an empty list if the folder does not exist yet, so a test can
    // also use it to show that nothing was autosaved there.
    QStringList autosavedFiles() const { return QDir(m_dir.filePath(u"Autosave"_s)).entryList(QDir::Files); }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    // Built from m_clock and therefore declared after it, and before the controller so that the
    // manual clock is in force for the controller's whole life.
    ScopedClock m_scopedClock {m_clock};
    QTemporaryDir m_dir;
    std::shared_ptr<vantrel::test::ScriptedDocumentInteraction> interaction = std::make_shared<vantrel::test::ScriptedDocumentInteraction>();
    std::unique_ptr<DocumentController> controller;
};

// Opening

TEST_F(DocumentTest, OpeningReadsTheFileByItsTypeAndNeverOpensOneFileTwice)
{
    const QUrl url = file(u"notes.txt"_s, "hello");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->text, u"hello"_s);
    EXPECT_EQ(document->fileURL(), url);
    EXPECT_EQ(document->fileType(), textType);
    EXPECT_EQ(document->displayName(), u"notes.txt"_s);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(controller->documents(), QList<Document *> {document});

    // The extra "/./" spells the same path differently, so the match has to be made on the file
    // meant and not on the raw URL string.
    const auto again = controller->openDocument(QUrl::fromLocalFile(m_dir.path() + u"/./notes.txt"_s), false);
    EXPECT_EQ(again.document, document);
    EXPECT_TRUE(again.documentWasAlreadyOpen);
    EXPECT_EQ(controller->documents().size(), 1);
}

TEST_F(DocumentTest, UnreadableContentsAndUnknownTypesFailWithoutAddingADocument)
{
    // The .txt extension gives a known type, so this failure comes from the document's read. The
    // message has to reach the caller unchanged.
    const auto unreadable = controller->openDocument(file(u"broken.txt"_s, "BAD bytes"), false);
    EXPECT_FALSE(unreadable.document);
    ASSERT_TRUE(unreadable.error);
    EXPECT_EQ(unreadable.error->localizedDescription(), u"The contents could not be read."_s);

    // The length is given because the first byte is zero; measured as a C string the array would
    // be empty. The control bytes also keep the contents from passing as plain text, which is a
    // registered type.
    const auto unknown = controller->openDocument(file(u"data.zzz"_s, QByteArray("\x00\x01\x02\x03", 4)), false);
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(unknown.error->code(), DocumentController::UnknownTypeError);
    EXPECT_TRUE(controller->documents().isEmpty());
}

struct TypeCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char *name;
    const char *fileName;
    QByteArray bytes;
    QString expectedType; // empty: no type
};

class DocumentTypeOfContents : public DocumentTest, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(DocumentTypeOfContents, MimeDatabaseFirstThenExtension)
{
    const TypeCase &c = GetParam();
    Error error;
    const auto type = controller->typeForContentsOfURL(file(QString::fromUtf8(c.fileName), c.bytes), &error);
    // An empty expectation means that no type may be found and that the error must say so;
    // otherwise the error is not looked at.
    if (c.expectedType.isEmpty()) {
        EXPECT_FALSE(type);
        EXPECT_EQ(error.code(), DocumentController::UnknownTypeError);
    } else {
        EXPECT_EQ(type.value_or(QString()), c.expectedType);
    }
}

// Starts with a zero byte, hence the explicit length of 5. Such contents point to no registered
// type, so in the cases that use them the extension has to decide.
const QByteArray binary("\x00\x01\x02\x03\xff", 5);
// Begins with the PDF signature, by which the MIME database can recognise the contents when the
// file name has no extension.
const QByteArray pdfBytes("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");

// The file "c" can be told by its contents alone, while "b.exnotes" and "d.EXNOTES" can be told by
// extension alone, the second regardless of case. With "e.zzz" both ways fail and no type comes
// back.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentTypeOfContents,
    ::testing::Values(TypeCase {"PlainTextByName", "a.txt", "hello", textType}, TypeCase {"ExtensionTheDesktopDoesNotKnow", "b.exnotes", binary, notesType},
        TypeCase {"ContentsWithoutExtension", "c", pdfBytes, pdfType}, TypeCase {"ExtensionLetterCaseIgnored", "d.EXNOTES", binary, notesType},
        TypeCase {"NeitherKnown", "e.zzz", binary, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// Change counting

struct ChangeCase
{
    const char *name;
    std::vector<Document::ChangeType> changes;
    // Read with the same index as changes, so both lists must have the same length.
    std::vector<bool> editedAfterEach;
};

class DocumentChangeCount : public DocumentTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(DocumentChangeCount, EditedStateFollowsTheKindsOfChange)
{
    TextDocument *document = open(file(u"count.txt"_s, "x"));
    ASSERT_TRUE(document);
    // Attached after opening, so signals sent while the file was being read are not counted.
    QSignalSpy edited(document, &Document::documentEditedChanged);
    const ChangeCase &c = GetParam();
    bool last = false;
    int flips = 0;
    for (size_t i = 0; i < c.changes.size(); ++i) {
        document->updateChangeCount(c.changes[i]);
        EXPECT_EQ(document->isDocumentEdited(), c.editedAfterEach[i]) << "after change " << i;
        // Adds one for each switch between clean and edited, starting from clean. The states true,
        // false, true give 3; true, true, false give 2, since the second change alters nothing
        // visible.
        flips += document->isDocumentEdited() != last;
        last = document->isDocumentEdited();
    }
    EXPECT_EQ(edited.count(), flips) << "one signal per change of the edited state";
}

using CT = Document::ChangeType;
// In the second case an undo after a save goes below the saved state, which differs from the file
// just as an edit does, and the redo returns to it. In the fourth, done and undone balance out,
// yet the document stays edited until it is cleared, because its contents came from elsewhere.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentChangeCount,
    ::testing::Values(ChangeCase {"DoneThenUndone", {CT::done, CT::undone}, {true, false}},
        ChangeCase {"UndoneBelowTheSavedState", {CT::cleared, CT::undone, CT::redone}, {false, true, false}},
        ChangeCase {"RedoneAfterUndone", {CT::done, CT::undone, CT::redone}, {true, false, true}},
        ChangeCase {"ReadOtherContentsStaysUntilCleared", {CT::readOtherContents, CT::done, CT::undone, CT::cleared}, {true, true, true, false}},
        ChangeCase {"ClearedAfterSeveral", {CT::done, CT::done, CT::cleared}, {true, true, false}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentTest, UndoStepsCountAsChangesAndUndoAndRedoCountBack)
{
    TextDocument *document = open(file(u"undo.txt"_s, "x"));
    ASSERT_TRUE(document);
    UndoManager *undo = document->undoManager();
    // A change whose undo registers its redo, as every undoable change does.
    std::function<void()> flip;
    // Run by an undo, the registration becomes the redo step; run by a redo, it becomes an undo
    // step again. The function is declared before it is assigned because it refers to itself, and
    // it is captured by reference, so it must stay alive while steps can still run.
    flip = [&] { undo->registerUndo(document, flip); };
    undo->registerUndo(document, flip);
    EXPECT_FALSE(document->isDocumentEdited()) << "the step counts when its event's group closes";
    // Draining ends the event, which closes the undo group opened by the registration, and that is
    // when the step is counted.
    MainQueue::drain();
    EXPECT_TRUE(document->isDocumentEdited());
    undo->undo();
    EXPECT_FALSE(document->isDocumentEdited());
    undo->redo();
    EXPECT_TRUE(document->isDocumentEdited());
    // The group is opened and closed with nothing in it. The undo that follows must therefore
    // reach the earlier step and bring the document back to clean; a counted empty group would
    // leave it edited.
    undo->beginUndoGrouping();
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_FALSE(document->isDocumentEdited()) << "an empty group counts for nothing";
}

// Autosave in place

TEST_F(DocumentTest, AnEditedDocumentIsWrittenToItsFileOnceChangesSettle)
{
    const QUrl url = file(u"settle.txt"_s, "old");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    // Listens to the same file as the document does, to show that other parties hear of the
    // autosave.
    WatchingPresenter other(url);

    document->edit(u"one"_s);
    // The second edit comes 1.5 seconds after the first. After another 1.5 seconds, 3 seconds have
    // passed since the first edit but 1.5 since the last, and nothing is written. The further 0.6
    // makes 2.1 since the last edit, which is enough.
    advance(1.5);
    document->edit(u"two"_s);
    advance(1.5);
    EXPECT_EQ(contents(url), "old") << "each change restarts the wait";
    EXPECT_TRUE(document->isDocumentEdited());
    advance(0.6);
    EXPECT_EQ(contents(url), "two");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->hasUnautosavedChanges());
    // An empty block run synchronously waits until the notices already queued for the presenter
    // have been handled.
    other.presentedItemOperationQueue().sync([] {});
    EXPECT_EQ(other.changes.load(), 1) << "the write was a coordinated one";
    // A document that has a file is saved into that file, so no copy appears in the autosave
    // folder.
    EXPECT_TRUE(autosavedFiles().isEmpty());
}

TEST_F(DocumentTest, ChangesThatKeepComingAreWrittenAfterTheMaximumDelay)
{
    const QUrl url = file(u"busy.txt"_s, "0");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    // Edits one second apart never let the changes settle, so only the upper limit on the delay
    // can cause a write. After 14 rounds the clock stands at 14 seconds and the file is untouched;
    // the fifteenth edit and one more second reach the limit.
    for (int second = 1; second <= 14; ++second) {
        document->edit(QString::number(second));
        advance(1.0);
    }
    EXPECT_EQ(contents(url), "0");
    document->edit(u"15"_s);
    advance(1.0);
    EXPECT_EQ(contents(url), "15");
}

TEST_F(DocumentTest, AFailedAutosaveIsShownOnceAndLeavesTheDocumentEdited)
{
    const QUrl url = file(u"fail.txt"_s, "old");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    document->failWrites = true;
    document->edit(u"new"_s);
    // Three seconds is longer than the settling time, so the autosave has been tried and has
    // failed by the time the errors are read.
    advance(3);
    ASSERT_EQ(interaction->errors.size(), 1);
    EXPECT_EQ(interaction->errors.first().localizedDescription(), u"The disk refused the write."_s);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(contents(url), "old");
    // Far longer than both the settling time and the maximum delay, so a retry driven by the clock
    // would show up as a second error.
    advance(30);
    EXPECT_EQ(interaction->errors.size(), 1) << "no retry until the next change";

    document->failWrites = false;
    // A new change starts the wait again, and with writes working the document is saved and
    // becomes clean.
    document->edit(u"newer"_s);
    advance(3);
    EXPECT_EQ(contents(url), "newer");
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DocumentTest, ClosingAndQuittingSaveWithoutWaiting)
{
    const QUrl first = file(u"first.txt"_s, "a");
    const QUrl second = file(u"second.txt"_s, "b");
    TextDocument *one = open(first);
    TextDocument *two = open(second);
    ASSERT_TRUE(one && two);
    one->edit(u"a2"_s);
    // The clock has not moved since the edit, so the write checked next was made by canClose
    // itself and not by the autosave timer.
    EXPECT_TRUE(one->canClose());
    EXPECT_EQ(contents(first), "a2");
    EXPECT_EQ(interaction->saveQuestions, 0) << "a document with a file is saved, not asked about";
    one->close();
    EXPECT_EQ(controller->documents(), QList<Document *> {two});

    two->edit(u"b2"_s);
    Document *untitled = controller->makeUntitledDocument("fresh", textType, false);
    ASSERT_TRUE(untitled);
    // Saves both kinds at once, again without moving the clock: the edited document into its own
    // file, the untitled one into the autosave folder, where it is the single file.
    EXPECT_TRUE(controller->autosaveAllDocuments());
    EXPECT_EQ(contents(second), "b2");
    ASSERT_EQ(autosavedFiles().size(), 1);
    EXPECT_EQ(contents(*untitled->autosavedContentsFileURL()), "fresh");
}

// Outside changes

TEST_F(DocumentTest, ACleanDocumentReadsAnOutsideCoordinatedWriteAgain)
{
    const QUrl url = file(u"shared.txt"_s, "before");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    QSignalSpy reverted(document, &Document::didRevert);
    FileCoordinator elsewhere;
    // Both calls return an error that tests false on success. The write goes to the URL the
    // coordinator hands over, and being coordinated is what makes the document hear of it as a
    // presenter.
    ASSERT_FALSE(elsewhere.coordinateWriting(
        url, [](const QUrl &target) { ASSERT_FALSE(writeFileAtomically(std::filesystem::path(target.toLocalFile().toStdString()), "after")); }));
    // The order matters: the notice is handled on the document's presenter queue first, and the
    // work it passes on then runs when the main queue is drained. Draining first could find
    // nothing to do yet.
    document->presentedItemOperationQueue().sync([] {});
    MainQueue::drain();
    EXPECT_EQ(document->text, u"after"_s);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(reverted.count(), 1);
}

TEST_F(DocumentTest, TheDocumentsOwnWritesAreNotOutsideChanges)
{
    const QUrl url = file(u"own.txt"_s, "a");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    QSignalSpy reverted(document, &Document::didRevert);
    // By the time the report arrives the document's own save has changed the file. It has to
    // recognise that state as its own, otherwise each autosave would end in a needless reread.
    document->edit(u"b"_s);
    advance(3);
    document->fileDidChangeOnDisk(); // as the file-system watcher reports the write
    EXPECT_EQ(reverted.count(), 0);
    EXPECT_FALSE(document->hasOutsideChanges());
}

struct OutsideCase
{
    // Each row gives one answer to the question and what must then be found in the file, in the
    // document's text and in its edited state.
    const char *name;
    DocumentInteraction::OutsideChangeChoice choice;
    QByteArray fileAfter;
    QString textAfter;
    bool editedAfter;
};

class DocumentOutsideChange : public DocumentTest, public ::testing::WithParamInterface<OutsideCase>
{
};

TEST_P(DocumentOutsideChange, AnEditedDocumentKeepsItsEditsAndAsksAtTheNextSave)
{
    const OutsideCase &c = GetParam();
    const QUrl url = file(u"conflict.txt"_s, "base");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    document->edit(u"mine"_s);
    // Written without the coordinator, so the document learns of it through the direct call that
    // follows, which stands for the file-system watcher.
    ASSERT_FALSE(writeFileAtomically(std::filesystem::path(url.toLocalFile().toStdString()), "theirs"));
    document->fileDidChangeOnDisk();
    EXPECT_EQ(document->text, u"mine"_s) << "never stripped of its edits";
    EXPECT_TRUE(document->hasOutsideChanges());

    // Queued before the clock moves, because the question is asked during the autosave that the
    // advance sets off.
    interaction->outsideChoices.push_back(c.choice);
    advance(3);
    EXPECT_EQ(interaction->outsideQuestions, 1);
    EXPECT_EQ(contents(url), c.fileAfter);
    EXPECT_EQ(document->text, c.textAfter);
    EXPECT_EQ(document->isDocumentEdited(), c.editedAfter);
    EXPECT_TRUE(interaction->errors.isEmpty()) << "a cancelled save is no failure to show";
}

using OC = DocumentInteraction::OutsideChangeChoice;
// With "mine" in the document and "theirs" on disk, overwriting leaves "mine" in both, reverting
// leaves "theirs" in both, and cancelling leaves each side as it was, with the document still
// edited.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentOutsideChange,
    ::testing::Values(OutsideCase {"Overwrite", OC::overwrite, "mine", u"mine"_s, false}, OutsideCase {"Revert", OC::revert, "theirs", u"theirs"_s, false},
        OutsideCase {"Cancel", OC::cancel, "theirs", u"mine"_s, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentTest, AnUnreportedOutsideChangeIsStillCaughtBeforeOverwriting)
{
    const QUrl url = file(u"quiet.txt"_s, "base");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    document->edit(u"mine"_s);
    ASSERT_FALSE(writeFileAtomically(std::filesystem::path(url.toLocalFile().toStdString()), "theirs"));
    // Nothing has told the document about the other write, so the save itself must notice that the
    // file is no longer the one it read. No answer was queued here, and the save is given up with
    // the file kept.
    EXPECT_FALSE(document->saveDocument()) << "cancelled by the scripted answer";
    EXPECT_EQ(interaction->outsideQuestions, 1);
    EXPECT_EQ(contents(url), "theirs");
}

TEST_F(DocumentTest, SettingTheFileAsideAndBackIsNoOutsideChange)
{
    const QUrl url = file(u"aside.txt"_s, "base");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    // The file on disk is untouched while the URL is away. Giving the same URL back must not make
    // the document take its own file for one changed by somebody else, which would bring up the
    // question.
    document->setFileURL(std::nullopt);
    document->setFileURL(url);
    document->edit(u"mine"_s);
    EXPECT_TRUE(document->saveDocument());
    EXPECT_EQ(interaction->outsideQuestions, 0);
    EXPECT_EQ(contents(url), "mine");
}

// Untitled documents

TEST_F(DocumentTest, AnUntitledDocumentIsAutosavedIntoTheAutosaveFolderAndStaysEdited)
{
    // Contents handed to an untitled document exist in no file the user chose, so the document
    // counts as edited from the start.
    Document *document = controller->makeUntitledDocument("imported", textType, false);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->fileURL());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), u"Untitled"_s);
    advance(3);
    ASSERT_TRUE(document->autosavedContentsFileURL());
    EXPECT_EQ(autosavedFiles().size(), 1);
    // The extension comes from the registration of the document's type.
    EXPECT_TRUE(autosavedFiles().first().endsWith(u".txt"_s));
    EXPECT_EQ(contents(*document->autosavedContentsFileURL()), "imported");
    // Writing the copy does not make the document clean, unlike a save into its own file, so
    // closing it still asks.
    EXPECT_TRUE(document->isDocumentEdited());

    static_cast<TextDocument *>(document)->edit(u"imported again"_s);
    advance(3);
    EXPECT_EQ(autosavedFiles().size(), 1) << "the same autosave file is rewritten";
    EXPECT_EQ(contents(*document->autosavedContentsFileURL()), "imported again");

    // The first argument is the document's file, of which there is none, and the second is where
    // to read the contents. The result is again an untitled, edited document holding the autosaved
    // text.
    const auto reopened = controller->reopenDocument(std::nullopt, *document->autosavedContentsFileURL(), textType, false);
    ASSERT_TRUE(reopened.document);
    EXPECT_EQ(static_cast<TextDocument *>(reopened.document)->text, u"imported again"_s);
    EXPECT_FALSE(reopened.document->fileURL());
    EXPECT_TRUE(reopened.document->isDocumentEdited());
    // Both untitled documents are open at the same time, so their names have to differ.
    EXPECT_NE(reopened.document->displayName(), document->displayName());
}

struct CloseCase
{
    const char *name;
    DocumentInteraction::SaveChoice choice;
    // When false, the scripted panel has no URL to return, which counts as the user cancelling it.
    bool givePanelURL;
    bool closes;
    bool autosaveKept;
};

class DocumentClosingUntitled : public DocumentTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(DocumentClosingUntitled, AsksToSave)
{
    const CloseCase &c = GetParam();
    Document *document = controller->makeUntitledDocument("draft", textType, false);
    ASSERT_TRUE(document);
    // Lets the autosaved copy come into being first, so that the test can tell whether closing
    // removes or keeps it.
    advance(3);
    ASSERT_EQ(autosavedFiles().size(), 1);
    interaction->saveChoices.push_back(c.choice);
    // A file of the other editor type, so saving has to convert the text and change the document's
    // type along with its URL.
    const QUrl target = QUrl::fromLocalFile(m_dir.filePath(u"kept.exnotes"_s));
    if (c.givePanelURL) {
        interaction->savePanelURL = target;
        interaction->savePanelType = notesType;
    }
    // The question, the panel and the save all take place within this call, so their results can
    // be checked right after it.
    EXPECT_EQ(document->canClose(), c.closes);
    EXPECT_EQ(interaction->saveQuestions, 1);
    EXPECT_EQ(autosavedFiles().size(), c.autosaveKept ? 1 : 0);
    if (c.givePanelURL) {
        // Lists the editor types in registration order; the PDF type is a viewer and is left out.
        EXPECT_EQ(interaction->savePanelTypes, (QStringList {textType, notesType}));
        EXPECT_EQ(contents(target), "NOTES:draft");
        EXPECT_EQ(document->fileURL(), target);
        EXPECT_EQ(document->fileType(), notesType);
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

using SC = DocumentInteraction::SaveChoice;
// The autosaved copy goes exactly when the document may close, whether it was saved or given up.
// If the user cancels the question or the panel, the copy is kept, as the document stays open.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentClosingUntitled,
    ::testing::Values(CloseCase {"SaveToAChosenFile", SC::save, true, true, false}, CloseCase {"SavePanelCancelled", SC::save, false, false, true},
        CloseCase {"DontSave", SC::dontSave, false, true, false}, CloseCase {"Cancel", SC::cancel, false, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Revert, duplicate, save as, save to

TEST_F(DocumentTest, RevertReadsTheFileAgainAndDropsEditsAndUndoSteps)
{
    const QUrl url = file(u"revert.txt"_s, "saved");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    document->undoManager()->registerUndo(document, [] {});
    // Closes the undo group, so the step counts as a change and there is something for the revert
    // to drop.
    MainQueue::drain();
    // Assigned directly, without a change count of its own, so the edited state before the revert
    // comes from the undo step.
    document->text = u"changed"_s;
    // Returns an error that tests false on success, so the same call is expected to be true below,
    // once the file is gone.
    EXPECT_FALSE(document->revertToContentsOfURL(url, textType));
    EXPECT_EQ(document->text, u"saved"_s);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());

    QFile::remove(url.toLocalFile());
    EXPECT_TRUE(document->revertToContentsOfURL(url, textType)) << "a missing file is an error, not an empty document";
    EXPECT_EQ(document->text, u"saved"_s);
}

TEST_F(DocumentTest, DuplicateMakesAnUntitledCopyAndLeavesTheOriginal)
{
    const QUrl url = file(u"original.txt"_s, "content");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    // No time passes after this edit, so the file still holds "content"; the copy has to take its
    // text from the document in memory.
    document->edit(u"content edited"_s);
    auto *copy = static_cast<TextDocument *>(document->duplicate());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, document);
    EXPECT_FALSE(copy->fileURL());
    EXPECT_EQ(copy->fileType(), textType);
    EXPECT_EQ(copy->text, u"content edited"_s);
    EXPECT_TRUE(copy->isDocumentEdited()) << "closing the copy asks before its contents are lost";
    EXPECT_EQ(document->fileURL(), url);
    EXPECT_TRUE(controller->documents().contains(copy));
}

TEST_F(DocumentTest, SaveAsMovesTheDocumentAndSaveToOnlyWritesACopy)
{
    const QUrl url = file(u"source.txt"_s, "text");
    TextDocument *document = open(url);
    ASSERT_TRUE(document);
    document->edit(u"text 2"_s);

    const QUrl copy = QUrl::fromLocalFile(m_dir.filePath(u"copy.exnotes"_s));
    // The copy takes its form from the type passed in, hence the "NOTES:" prefix, while the
    // document keeps its own URL, type and edited state.
    EXPECT_FALSE(document->saveToURL(copy, notesType, Document::SaveOperation::saveTo));
    EXPECT_EQ(contents(copy), "NOTES:text 2");
    EXPECT_EQ(document->fileURL(), url);
    EXPECT_EQ(document->fileType(), textType);
    EXPECT_TRUE(document->isDocumentEdited());

    const QUrl moved = QUrl::fromLocalFile(m_dir.filePath(u"moved.exnotes"_s));
    QSignalSpy renamed(document, &Document::displayNameChanged);
    EXPECT_FALSE(document->saveToURL(moved, notesType, Document::SaveOperation::saveAs));
    EXPECT_EQ(document->fileURL(), moved);
    EXPECT_EQ(document->fileType(), notesType);
    EXPECT_EQ(document->displayName(), u"moved.exnotes"_s);
    // At least one signal is required and the exact number left open, since the URL and the type
    // change in the same save.
    EXPECT_GE(renamed.count(), 1);
    EXPECT_FALSE(document->isDocumentEdited());
    // The edit was never autosaved here, as the clock stood still, so the first file still has the
    // text it was opened with.
    EXPECT_EQ(contents(url), "text") << "the old file is left as it was";
    EXPECT_EQ(controller->documentForURL(moved), document);
}

// Windows

TEST_F(DocumentTest, WindowsShowTheNameAndTheEditedMark)
{
    TextDocument *document = open(file(u"titled.txt"_s, "x"));
    ASSERT_TRUE(document);
    auto *controllerOfWindow = new WindowController(new QWidget);
    document->addWindowController(controllerOfWindow);
    EXPECT_EQ(controllerOfWindow->document(), document);
    document->showWindows();
    QWidget *window = controllerOfWindow->window();
    EXPECT_TRUE(window->isVisible());
    // The "[*]" is Qt's placeholder for the edited mark: it shows nothing until the window is
    // flagged as modified.
    EXPECT_EQ(window->windowTitle(), u"titled.txt[*]"_s);
    EXPECT_FALSE(window->isWindowModified());
    document->edit(u"y"_s);
    EXPECT_TRUE(window->isWindowModified());
    // The autosave makes the document clean, and the window's flag has to follow without being
    // asked.
    advance(3);
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(DocumentTest, ClosingTheWindowOfAnEditedUntitledDocumentAsksAndMayBeCancelled)
{
    Document *document = controller->makeUntitledDocument("draft", textType, false);
    ASSERT_TRUE(document);
    auto *windowController = new WindowController(new QWidget);
    document->addWindowController(windowController);
    document->showWindows();
    QWidget *window = windowController->window();

    // One answer is queued for each attempt to close: the first keeps the window and the document,
    // the second lets both go.
    interaction->saveChoices.push_back(DocumentInteraction::SaveChoice::cancel);
    window->close();
    // Runs what the close has left on the main queue before the outcome is checked.
    MainQueue::drain();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(controller->documents().contains(document));

    // A QPointer becomes null when its object is destroyed, so it can be tested safely afterwards
    // where a plain pointer would dangle.
    QPointer<Document> watched(document);
    QSignalSpy closed(document, &Document::didClose);
    interaction->saveChoices.push_back(DocumentInteraction::SaveChoice::dontSave);
    window->close();
    MainQueue::drain();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(controller->documents().isEmpty());
    // Deferred deletions normally wait for an event loop, and none is running here, so they are
    // delivered by hand. The document is expected to be gone after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

// Window restoration

TEST_F(DocumentTest, OpenDocumentsComeBackWithTheirWindowsAndStates)
{
    controller->setRestorationFilePath(m_dir.filePath(u"State/Windows.plist"_s));
    const QUrl url = file(u"restored.txt"_s, "titled");
    // Opened with windows this time, so that makeWindowControllers supplies the controller whose
    // word and frame are to be restored.
    auto *titled = static_cast<TextDocument *>(controller->openDocument(url, true).document);
    ASSERT_TRUE(titled);
    titled->caret = 7;
    auto *windowController = static_cast<RestoringWindowController *>(titled->windowControllers().first());
    windowController->word = u"across"_s;
    setWindowFrame(windowController->window(), QRect(40, 60, 420, 380));
    Document *untitled = controller->makeUntitledDocument("imported", textType, true);
    ASSERT_TRUE(untitled);
    advance(3); // the untitled document gets its autosaved copy; the state is written a second after the changes
    ASSERT_TRUE(QFile::exists(m_dir.filePath(u"State/Windows.plist"_s)));
    // Writes the state once more on request; false means there was no error.
    EXPECT_FALSE(controller->writeRestorableState());

    // The application quits and starts again.
    controller.reset();
    controller = std::make_unique<DocumentController>();
    // Interaction, folder, state file and types belong to the controller, so the new one must be
    // given them again, and before restoreWindows, which needs the type to create the documents.
    controller->setInteraction(interaction);
    controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
    controller->setRestorationFilePath(m_dir.filePath(u"State/Windows.plist"_s));
    controller->registerDocumentType({textType, u"Text"_s, {u"text/plain"_s}, {u"txt"_s}, DocumentType::Role::editor, [] { return new TextDocument; }});
    int finished = 0;
    // The block counts through a reference to finished, and the count is checked directly after
    // restoreWindows, so the notification has to be posted within that call.
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        DocumentController::DidFinishRestoringWindowsNotification, nullptr, [&](const Notification &) { ++finished; });

    EXPECT_EQ(controller->restoreWindows(), 2);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(controller->documents().size(), 2);
    auto *again = static_cast<TextDocument *>(controller->documentForURL(url));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->caret, 7);
    EXPECT_FALSE(again->isDocumentEdited());
    auto *againWindow = static_cast<RestoringWindowController *>(again->windowControllers().first());
    EXPECT_EQ(againWindow->word, u"across"_s);
    // Size alone is compared, leaving the restored position out of the test.
    EXPECT_EQ(windowFrame(againWindow->window()).size(), QSize(420, 380));
    EXPECT_TRUE(againWindow->window()->isVisible());
    // Relies on documents coming back in the order they were open: the one with a file first, then
    // the untitled one.
    auto *copy = static_cast<TextDocument *>(controller->documents().at(1));
    EXPECT_EQ(copy->text, u"imported"_s);
    EXPECT_FALSE(copy->fileURL());
    EXPECT_TRUE(copy->isDocumentEdited()) << "an untitled document still asks before it closes";
}

TEST_F(DocumentTest, ARestoredWindowTakesItsOwnSizeNotItsFramesWhateverTheWindowManagerAdds)
{
    const QUrl url = file(u"framed.txt"_s, "framed");
    // As written under a window manager whose frame adds 2 points across and 25 down: the window was 420 × 380.
    const QByteArray state = "<plist><dict><key>Documents</key><array><dict><key>FileURL</key><string>" + url.toString().toUtf8()
        + "</string><key>ContentsURL</key><string>" + url.toString().toUtf8()
        + "</string><key>Type</key><string>com.example.text</string><key>Windows</key><array><dict>"
          "<key>Frame</key><array><integer>40</integer><integer>60</integer><integer>422</integer><integer>405</integer></array>"
          "<key>ContentSize</key><array><integer>420</integer><integer>380</integer></array>"
          "</dict></array></dict></array></dict></plist>";
    // The frame in this state is 422 × 405 and the content size 420 × 380, a difference of 2 and
    // 25. Restoring must use the content size; applying the frame's numbers to the window would
    // enlarge it by that difference at each launch.
    controller->setRestorationFilePath(file(u"framed.plist"_s, state).toLocalFile());
    ASSERT_EQ(controller->restoreWindows(), 1);
    auto *document = controller->documentForURL(url);
    ASSERT_TRUE(document);
    QWidget *window = document->windowControllers().first()->window();
    EXPECT_EQ(window->size(), QSize(420, 380)) << "the window grew by its frame";

    // What is written again keeps the window's own size, so launch after launch it stays.
    controller->setRestorationFilePath(m_dir.filePath(u"again.plist"_s));
    EXPECT_FALSE(controller->writeRestorableState());
    QFile written(m_dir.filePath(u"again.plist"_s));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Each value(0) gives an empty variant if the list has no such entry, so a missing level ends
    // in a failed comparison and not in an access out of range.
    const QVariantMap entry = PropertyList::fromData(written.readAll())->toMap().value(u"Documents"_s).toList().value(0).toMap();
    EXPECT_EQ(entry.value(u"Windows"_s).toList().value(0).toMap().value(u"ContentSize"_s).toList(), (QVariantList {420, 380}));
}

TEST_F(DocumentTest, AMissingOrDamagedStateRestoresNothingAndStillSaysSo)
{
    controller->setRestorationFilePath(m_dir.filePath(u"none.plist"_s));
    int finished = 0;
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        DocumentController::DidFinishRestoringWindowsNotification, nullptr, [&](const Notification &) { ++finished; });
    // With no state file there is nothing to restore, and the notification is still expected.
    EXPECT_EQ(controller->restoreWindows(), 0);
    // The entry itself can be read and its type is registered, but the file it names does not
    // exist, so opening it fails and the document is skipped.
    controller->setRestorationFilePath(file(u"damaged.plist"_s,
        "<plist><dict><key>Documents</key><array><dict><key>ContentsURL</key>"
        "<string>file:///gone/away.txt</string><key>Type</key><string>com.example.text</string>"
        "</dict></array></dict></plist>")
                                           .toLocalFile());
    EXPECT_EQ(controller->restoreWindows(), 0) << "a document whose file went away is left out";
    // One notification for each of the two attempts, so whoever waits for restoration to finish is
    // not left waiting when nothing comes back.
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(controller->documents().isEmpty());
}

// Printing

TEST_F(DocumentTest, PrintInfoStartsFromTheControllersAndPrintingIsRefusedByDefault)
{
    TextDocument *document = open(file(u"print.txt"_s, "x"));
    ASSERT_TRUE(document);
    const QPageLayout landscape(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10));
    // Set after the document was opened and still seen by it, so a document without page settings
    // of its own takes the controller's current ones. Once it has its own, the two no longer
    // affect each other.
    controller->setDefaultPrintInfo(landscape);
    EXPECT_TRUE(document->printInfo().isEquivalentTo(landscape));
    const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20));
    document->setPrintInfo(letter);
    EXPECT_TRUE(document->printInfo().isEquivalentTo(letter));
    EXPECT_TRUE(controller->defaultPrintInfo().isEquivalentTo(landscape));

    // Left empty until the callback runs. An empty optional does not equal false, so the check
    // below fails if the callback was never called as well as if printing succeeded.
    std::optional<bool> printed;
    document->print({}, false, [&](bool success) { printed = success; });
    EXPECT_EQ(printed, false);
    EXPECT_EQ(interaction->errors.size(), 1);
}

// The open panel

class RecordingController : public DocumentController
{
public:
    QStringList offeredTypes;
    QStringList filters;
    // The files the next panel returns; an empty list makes the panel count as cancelled.
    QStringList choose;

    QString startFolder;

    // Takes the place of showing the dialog, so no user is needed. It receives the panel fully set
    // up and records its types, filters and folder.
    int runModalOpenPanel(QFileDialog &panel, const QStringList &types) override
    {
        offeredTypes = types;
        filters = panel.nameFilters();
        // Read before the choice below moves the panel to another folder, so it is the folder the
        // controller picked.
        startFolder = panel.directory().absolutePath();
        if (choose.isEmpty())
            return QDialog::Rejected;
        // With Qt's own dialog the selection made in code is held by the widget, so it can be read
        // back although the panel is never shown.
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setDirectory(QFileInfo(choose.first()).absolutePath());
        panel.selectFile(choose.first());
        return QDialog::Accepted;
    }
};

TEST_F(DocumentTest, TheOpenPanelOffersEveryTypeAndOpensWhatWasChosen)
{
    // Drops the fixture's controller first, so the recording one is the sole controller in this
    // test.
    controller.reset();
    auto recording = std::make_unique<RecordingController>();
    recording->setInteraction(interaction);
    recording->registerDocumentType({textType, u"Text"_s, {u"text/plain"_s}, {u"txt"_s}, DocumentType::Role::editor, [] { return new TextDocument; }});
    recording->registerDocumentType({notesType, u"Notes"_s, {}, {u"exnotes"_s, u"notes"_s}, DocumentType::Role::editor, [] { return new TextDocument; }});

    // Nothing has been chosen yet, so the panel is rejected and no URL comes back, but what it
    // offered has been recorded.
    EXPECT_TRUE(recording->urlsFromRunningOpenPanel().isEmpty());
    EXPECT_EQ(recording->offeredTypes, (QStringList {textType, notesType}));
    // The first filter joins the extensions of all types in registration order; one filter for
    // each type follows. Notes has two extensions, and both appear in each place.
    EXPECT_EQ(recording->filters, (QStringList {u"All Documents (*.txt *.exnotes *.notes)"_s, u"Text (*.txt)"_s, u"Notes (*.exnotes *.notes)"_s}));

    const QUrl url = file(u"chosen.txt"_s, "picked");
    recording->choose = {url.toLocalFile()};
    recording->openDocumentFromPanel();
    ASSERT_EQ(recording->documents().size(), 1);
    EXPECT_EQ(static_cast<TextDocument *>(recording->documents().first())->text, u"picked"_s);
}

// Open and save panels start where the user last chose a file, else in the documents folder, else at home; never
// in the folder the program was started from.
TEST_F(DocumentTest, PanelsStartInTheFolderLastUsedElseDocumentsElseHome)
{
    controller.reset();
    auto recording = std::make_unique<RecordingController>();
    recording->setInteraction(interaction);
    recording->registerDocumentType({textType, u"Text"_s, {u"text/plain"_s}, {u"txt"_s}, DocumentType::Role::editor, [] { return new TextDocument; }});
    // The folder is remembered in the user defaults, which outlive a controller, so an earlier
    // test could otherwise decide where the first panel starts.
    UserDefaults::standard().removeObject(DocumentController::LastPanelFolderKey);
    // The working folder belongs to the whole process. It is moved to the temporary folder so that
    // a panel starting there would be noticed, and put back at the end.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const QString documents = QDir(QDir::homePath()).filePath(u"Documents"_s);
    QDir(documents).removeRecursively();

    (void)recording->urlsFromRunningOpenPanel();
    // No folder is remembered and there is no documents folder at this point, so home is what
    // remains.
    EXPECT_EQ(recording->startFolder, QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(documents));
    (void)recording->urlsFromRunningOpenPanel();
    EXPECT_EQ(recording->startFolder, documents);

    // Made before the file, since the file helper does not create folders.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(u"chosen"_s)));
    const QUrl chosen = file(u"chosen/picked.txt"_s, "picked");
    recording->choose = {chosen.toLocalFile()};
    // An accepted choice makes its folder the remembered one. The list is then cleared, so the
    // next run is rejected and shows where a panel now starts.
    EXPECT_EQ(recording->urlsFromRunningOpenPanel().size(), 1);
    recording->choose.clear();
    (void)recording->urlsFromRunningOpenPanel();
    EXPECT_EQ(recording->startFolder, m_dir.filePath(u"chosen"_s));

    // The save panel of an untitled document starts there too.
    Document *untitled = recording->makeUntitledDocument("text", textType, false);
    ASSERT_TRUE(untitled);
    QString saveFolder;
    // Queued before runSavePanel, which blocks in the dialog's own event loop. The timer fires
    // inside that loop, finds the visible panel, notes its folder and rejects it; without this the
    // call below would not return.
    QTimer::singleShot(0, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *panel = qobject_cast<QFileDialog *>(widget); panel && panel->isVisible()) {
                saveFolder = panel->directory().absolutePath();
                panel->reject();
            }
    });
    // The interaction that shows real dialogs, used here in place of the scripted one because the
    // panel's own starting folder is under test.
    DialogDocumentInteraction dialogs;
    EXPECT_FALSE(dialogs.runSavePanel(*untitled, {textType}, nullptr));
    EXPECT_EQ(saveFolder, m_dir.filePath(u"chosen"_s));

    QDir(documents).removeRecursively();
    UserDefaults::standard().removeObject(DocumentController::LastPanelFolderKey);
    QDir::setCurrent(workingFolder);
}

} // namespace
