// The document controller: the type of a file, the types every open panel offers, and Open as New, which
// asks once before it clears puzzles that hold entries.

#include <Vantrel/App/PuzzleDocumentController.h>

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Documents/DocumentInteraction.h>

#include "TestSupport.h"

#include "ScriptedDocumentInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

// Closing an edited untitled document discards it without asking.
std::shared_ptr<vantrel::test::ScriptedDocumentInteraction> dontSaveInteraction()
{
    auto interaction = std::make_shared<vantrel::test::ScriptedDocumentInteraction>();
    interaction->saveFallback = platform::DocumentInteraction::SaveChoice::dontSave;
    return interaction;
}

// The order matters: work finishing in the pool may post to the main queue, and what runs there
// may post Qt events, so each stage is emptied before the next. It is a single pass, so pool work
// started by the last step is not waited for.
void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    QCoreApplication::processEvents();
}

// Turns an enum case into the identifier string that typeForContentsOfURL answers with, so the two
// can be compared directly.
QString uti(CrosswordFormat::Case format)
{
    return CrosswordFormat(format).uti();
}

// Gives each test its own controller and temporary folder. The folder is declared before the
// controller, so it is destroyed after it and files stay in place while documents are still
// closing.
class DocumentControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        controller = std::make_unique<PuzzleDocumentController>();
        controller->setInteraction(interaction);
        // Placing autosaves inside the temporary folder keeps them out of the user's own folders,
        // and they go when the folder is removed.
        controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
    }
    void TearDown() override
    {
        // Documents are closed while their controller still exists. Settling comes last, so work
        // queued by the closing runs before the fixture's members, and with them the folder, are
        // destroyed.
        for (platform::Document *document : controller->documents())
            document->close();
        controller.reset();
        settle();
    }
    // Creates the file, or replaces one of the same name, and returns its full path. The QFile
    // closes when it leaves scope, so the bytes are on disk before the caller uses the path. The
    // check is an EXPECT because a fatal gtest assertion cannot stand in a function that returns a
    // value.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    /** A copy of a fixture .puz, writable, under \a name. */
    QString copyFixture(const std::filesystem::path &fixtures, const char *fixture, const QString &name)
    {
        // The bytes go through write() instead of QFile::copy, which would carry over the source's
        // permissions and could leave a read-only copy.
        QFile source(QString::fromStdString((fixtures / "puz" / fixture).string()));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        return write(name, source.readAll());
    }
    // A file that cannot be opened gives an empty array, the same answer as for an empty file.
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A document without a puzzle model counts as holding no entries.
    static bool holdsEntries(const PuzzleDocument &document) { return document.puzzleModelObject() && !document.puzzleModelObject()->hasNoUserAnswers(); }

    QTemporaryDir m_dir;
    std::shared_ptr<vantrel::test::ScriptedDocumentInteraction> interaction = dontSaveInteraction();
    std::unique_ptr<PuzzleDocumentController> controller;
};

struct TypeCase
{
    const char *name;
    const char *fileName;
    const char *fixture; // a real puzzle's bytes, or null for the text below
    const char *text;
    std::optional<CrosswordFormat::Case> expected; // nothing: no type, an error
};

class DocumentTypeTest : public DocumentControllerTest, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(DocumentTypeTest, TypeOfAFile)
{
    const TypeCase &c = GetParam();
    // The text is the starting value, with null treated as empty; a fixture, when the case names
    // one, replaces it below.
    QByteArray bytes = QByteArray(c.text ? c.text : "");
    if (c.fixture) {
        // The macro stands inside the branch, so cases that bring their own text do not depend on
        // the fixture folder.
        VANTREL_REQUIRE_FIXTURES(fixtures);
        QFile source(QString::fromStdString((fixtures / "puz" / c.fixture).string()));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        bytes = source.readAll();
    }
    const QString path = write(QString::fromUtf8(c.fileName), bytes);
    platform::Error error;
    // The answer can depend on both name and content, so a real file is needed: “download” is
    // Across Lite through its bytes, “generic.puz” through its extension, and “README” holding
    // “hello” is neither.
    const auto type = controller->typeForContentsOfURL(QUrl::fromLocalFile(path), &error);
    if (!c.expected) {
        // gtest evaluates the streamed message when the check fails, which here means that type
        // holds a value, so the dereference is valid.
        EXPECT_FALSE(type.has_value()) << type->toStdString();
        EXPECT_EQ(error.code(), platform::DocumentController::UnknownTypeError);
        return;
    }
    // This must be a fatal check, because the next lines dereference type.
    ASSERT_TRUE(type.has_value()) << error.localizedDescription().toStdString();
    EXPECT_EQ(*type, uti(*c.expected));
    EXPECT_TRUE(controller->documentType(*type).has_value()) << "the answer is a registered document type";
}

// The lambda makes the name field the last part of the test name, as in
// Files/DocumentTypeTest.TypeOfAFile/NYTJSON. gtest requires these names to be unique and to
// consist of letters and digits, so a new row must follow that.
INSTANTIATE_TEST_SUITE_P(Files, DocumentTypeTest,
    ::testing::Values(TypeCase {"RealAcrossLite", "real.puz", "kotwords__test.puz", nullptr, CrosswordFormat::acrossLite},
        // Text in a .puz file: the desktop calls it plain text, the extension makes it a puzzle.
        TypeCase {"GenericallyTypedPuz", "generic.puz", nullptr, "just some text\n", CrosswordFormat::acrossLite},
        TypeCase {"UpperCaseExtension", "LOUD.PUZ", nullptr, "x", CrosswordFormat::acrossLite},
        TypeCase {"NYTJSON", "puzzle.nytjson", nullptr, "{}", CrosswordFormat::nytJSON},
        TypeCase {"UclickXML", "puzzle.uclickxml", nullptr, "<crossword/>", CrosswordFormat::uclickXML},
        TypeCase {"Native", "puzzle.vantrel", nullptr, "x", CrosswordFormat::vantrel}, TypeCase {"PlainText", "notes.txt", nullptr, "hello", std::nullopt},
        TypeCase {"NoExtension", "README", nullptr, "hello", std::nullopt},
        // The desktop knows an Across Lite file by its magic and hands it over whatever its name says.
        TypeCase {"AcrossLiteWithoutExtension", "download", "kotwords__test.puz", nullptr, CrosswordFormat::acrossLite},
        TypeCase {"AcrossLiteUnderAnotherExtension", "download.puz.bin", "kotwords__test.puz", nullptr, CrosswordFormat::acrossLite}),
    [](const auto &info) { return std::string(info.param.name); });

// What the alert of a refused file says besides "The document “…” could not be opened.": the reader's
// reason and the format the file was read as, and for plain JSON and XML names how such puzzles are named.
struct RefusalCase
{
    const char *name;
    const char *fileName;
    // A byte array and not a C string, because the truncated Across Lite header contains zero
    // bytes that would end a C string early.
    QByteArray bytes;
    QString failureReason;
    QString recoverySuggestion; // "%1": the support address
};

class DocumentRefusalTest : public DocumentControllerTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(DocumentRefusalTest, TheAlertSaysWhyAndAsWhatTheFileWasRead)
{
    const RefusalCase &c = GetParam();
    const QString path = write(QString::fromUtf8(c.fileName), c.bytes);
    const auto result = controller->openDocument(QUrl::fromLocalFile(path), false);
    EXPECT_EQ(result.document, nullptr);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->localizedDescription(), u"The document “%1” could not be opened."_s.arg(QString::fromUtf8(c.fileName)));
    EXPECT_EQ(result.error->localizedFailureReason(), c.failureReason) << result.error->localizedFailureReason().toStdString();
    // The support address is filled in while the test runs, so the expectation follows the
    // setting. The rename hint has no “%1”, and QString::arg prints a warning when it finds no
    // place marker, hence the check.
    const QString suggestion
        = c.recoverySuggestion.contains(u"%1"_s) ? c.recoverySuggestion.arg(VantrelUISettings::supportEmailAddress()) : c.recoverySuggestion;
    EXPECT_EQ(result.error->localizedRecoverySuggestion(), suggestion) << result.error->localizedRecoverySuggestion().toStdString();
}

/** An Across Lite header for a 3 × 3 grid, its solution, and then the file stops in its fill. */
QByteArray truncatedAcrossLite()
{
    // The header is 52 zero bytes with a few fields set. Each replacement is as long as the range
    // it covers, and the explicit lengths 12 and 4 keep the closing zero of each string, so later
    // offsets do not shift.
    QByteArray bytes(52, '\0');
    bytes.replace(2, 12, QByteArray("ACROSS&DOWN\0", 12));
    bytes.replace(24, 4, QByteArray("1.3\0", 4));
    bytes[44] = 3; // width
    bytes[45] = 3; // height
    bytes[46] = 2; // clues
    bytes[48] = 1;
    // A 3 × 3 grid needs nine solution letters and nine fill characters. All nine letters are here
    // but just three dashes, so the data ends at byte 64 where 70 would complete the fill.
    return bytes + "CATAREDOG" + "---";
}

// The two-argument arg() replaces both markers in one pass: “%1” is put back as itself and “%2”
// becomes the format name, leaving “%1” for the test to fill with the address. Two chained arg()
// calls would not do, since the second would put the format name where the address belongs.
const QString sendACopy = u"If you believe this is a valid %2 format file, please send a copy of the file to %1 for assistance."_s;
const QString renameHint = u"NYT JSON and Uclick XML puzzle files are opened when their names end in “.nytjson” or “.uclickxml”: rename the file to open it."_s;

// The first five cases have a puzzle extension, so the reason comes from that format's reader. In
// the NYT JSON case the key “answers” is left out of “puzzle_data”, and the reader reports it as
// “puzzleData.answers”. The last two are turned down for their type and get the rename hint.
INSTANTIATE_TEST_SUITE_P(Files, DocumentRefusalTest,
    ::testing::Values(RefusalCase {"TruncatedAcrossLite", "cut.puz", truncatedAcrossLite(),
                          u"It could not be read as a puzzle in the Across Lite format: the file is truncated."_s, sendACopy.arg(u"%1"_s, u"Across Lite"_s)},
        RefusalCase {"EmptyAcrossLite", "empty.puz", QByteArray(), u"It could not be read as a puzzle in the Across Lite format: not an Across Lite file."_s,
            sendACopy.arg(u"%1"_s, u"Across Lite"_s)},
        RefusalCase {"TextNamedAcrossLite", "list.puz", "eggs\nflour\nmilk\n",
            u"It could not be read as a puzzle in the Across Lite format: not an Across Lite file."_s, sendACopy.arg(u"%1"_s, u"Across Lite"_s)},
        RefusalCase {"NYTJSONWithoutAnswers", "daily.nytjson",
            R"({"puzzle_meta": {"formatType": "Normal", "publishType": "Daily", "title": "T", "printDate": "2024-01-05", "printDotw": 5,
                "editor": "E", "copyright": "C", "height": 1, "width": 1, "notes": [], "links": [], "layoutExtra": [], "author": "A"},
                "puzzle_data": {"layout": [1], "clues": {"A": [], "D": []}}})",
            u"It could not be read as a puzzle in the NYT JSON format: “puzzleData.answers” is missing."_s, sendACopy.arg(u"%1"_s, u"NYT JSON"_s)},
        RefusalCase {"BrokenUclickXML", "daily.uclickxml", "<crossword><Title v=\"T\"/></crossword>",
            u"It could not be read as a puzzle in the Uclick XML format: the document gives no width."_s, sendACopy.arg(u"%1"_s, u"Uclick XML"_s)},
        RefusalCase {"PlainJSONName", "daily.json", R"({"puzzle_meta": {}})", u"The application cannot open files of this type."_s, renameHint},
        RefusalCase {"PlainXMLName", "daily.xml", "<crossword/>", u"The application cannot open files of this type."_s, renameHint}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentControllerTest, EveryOpenPanelOffersExactlyTheReadablePuzzleTypes)
{
    // The expectation is built from the format registry, so a newly readable format is covered
    // without editing this test. An extension “puz” becomes the pattern “*.puz”.
    QStringList expectedPatterns;
    for (const auto &type : CrosswordFormat::readableUTTypes())
        for (const QString &extension : type.fileExtensions())
            expectedPatterns.append(u"*."_s + extension);
    // Two types may share an extension, and one pattern is enough for both.
    expectedPatterns.removeDuplicates();
    // With an empty list the loop over patterns would check nothing and still pass.
    ASSERT_FALSE(expectedPatterns.isEmpty());

    // Asking for plain text, which is no puzzle type, and asking for nothing must lead to the same
    // filters.
    for (const QStringList &asked : {QStringList {u"public.plain-text"_s}, QStringList {}}) {
        QFileDialog panel;
        panel.setOption(QFileDialog::DontUseNativeDialog);
        // The panel starts with a text filter, so finding no “*.txt” afterwards shows that the
        // controller replaced the filters instead of adding to them.
        panel.setNameFilters({u"Text (*.txt)"_s});
        // Neither Accepted (1) nor Rejected (0), so the final check also proves that the callback
        // ran.
        int result = -1;
        controller->beginOpenPanel(panel, asked, [&result](int answer) { result = answer; });
        const QStringList filters = panel.nameFilters();
        ASSERT_FALSE(filters.isEmpty());
        // The first filter offers every readable type at once, and no filter offers anything else.
        for (const QString &pattern : expectedPatterns)
            EXPECT_TRUE(filters.first().contains(pattern)) << pattern.toStdString();
        for (const QString &filter : filters)
            EXPECT_FALSE(filter.contains(u"*.txt"_s)) << filter.toStdString();
        panel.reject();
        EXPECT_EQ(result, QDialog::Rejected);
    }
    EXPECT_EQ(PuzzleDocumentController::readableTypeNames().size(), CrosswordFormat::readableUTTypes().size());
}

TEST_F(DocumentControllerTest, OpenAsNewAsksOnceNamingThePuzzlesWithEntriesAndCancelClearsNothing)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QString solved = copyFixture(fixtures, "kotwords__test-solved.puz", u"solved.puz"_s);
    const QString blank = copyFixture(fixtures, "kotwords__test.puz", u"blank.puz"_s);
    // Read before the controller touches the file, for comparison after the cancelled run.
    const QByteArray solvedBytes = bytesOf(solved);

    QList<QStringList> asked;
    bool answer = false;
    // Both variables are captured by reference, so changing answer later alters the reply without
    // installing a new callback.
    controller->setClearConfirmation([&](const QStringList &names) {
        asked.append(names);
        return answer;
    });

    // Cancel: nothing is cleared, nothing stays open, and the file keeps its entries.
    controller->openAsNew({QUrl::fromLocalFile(solved), QUrl::fromLocalFile(blank)});
    settle();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().size(), 1) << "only the puzzle holding entries is named";
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_EQ(bytesOf(solved), solvedBytes);

    // Go on: both open in windows, with every entry cleared.
    asked.clear();
    answer = true;
    controller->openAsNew({QUrl::fromLocalFile(solved), QUrl::fromLocalFile(blank)});
    settle();
    ASSERT_EQ(asked.size(), 1);
    const QList<platform::Document *> documents = controller->documents();
    ASSERT_EQ(documents.size(), 2);
    for (platform::Document *document : documents) {
        auto *puzzle = qobject_cast<PuzzleDocument *>(document);
        ASSERT_NE(puzzle, nullptr);
        EXPECT_FALSE(holdsEntries(*puzzle)) << puzzle->displayName().toStdString();
        ASSERT_NE(puzzle->mainWindowController(), nullptr) << "a newly opened puzzle gets its window";
    }
}

TEST_F(DocumentControllerTest, OpenAsNewWithoutEntriesAsksNothingAndAnOpenPuzzleIsClearedInItsOwnWindow)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QString blank = copyFixture(fixtures, "kotwords__test.puz", u"blank.puz"_s);
    const QString solved = copyFixture(fixtures, "kotwords__test-solved.puz", u"solved.puz"_s);
    int asked = 0;
    controller->setClearConfirmation([&](const QStringList &) {
        ++asked;
        return true;
    });

    // The blank puzzle goes alone first; its document stays open and counts in the totals below.
    controller->openAsNew({QUrl::fromLocalFile(blank)});
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(controller->documents().size(), 1);

    // Opening the solved puzzle the ordinary way first keeps its entries and makes the later Open
    // as New meet a document that is already open.
    const auto open = controller->openDocument(QUrl::fromLocalFile(solved), true);
    ASSERT_NE(open.document, nullptr);
    auto *document = qobject_cast<PuzzleDocument *>(open.document);
    ASSERT_TRUE(holdsEntries(*document));
    // Kept from before the clearing, so the comparison at the end shows that the same window is
    // still in use.
    PuzzleWindowController *window = document->mainWindowController();
    controller->openAsNew({QUrl::fromLocalFile(solved)});
    settle();
    EXPECT_EQ(asked, 1);
    // Two are the blank puzzle and the solved one; a second copy of the solved puzzle would make
    // three.
    EXPECT_EQ(controller->documents().size(), 2) << "the open document is reused";
    EXPECT_FALSE(holdsEntries(*document));
    EXPECT_EQ(document->mainWindowController(), window);

    // A cancelled panel opens nothing.
    controller->setOpenAsNewPanel([] { return QList<QUrl>(); });
    controller->openAsNew();
    EXPECT_EQ(controller->documents().size(), 2);
}

} // namespace
