// The thumbnailer program run as file managers run it: the PNG at each size with its transparent corners, page,
// squares, letters and header probed; refusals and bad arguments; hostile files bounded in time and memory; and
// the installed program in GNOME's thumbnailer sandbox.

#include "PreviewTestSupport.h"
#include "ThumbnailerSandbox.h"

#include <Gridscape/Printing/MacPrintingView.h>
#include <Gridscape/Printing/PrintedGridView.h>

#include <KTUIKit/Views/KTPlacard.h>

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleCellAttributes.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <tests/support/GridLineRuns.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vantrel::preview::test;

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

const QString thumbnailer = QStringLiteral(VANTREL_THUMBNAILER);
const QString loadFailure = u"Failed to load puzzle data for preview"_s;
// The program's own wall-clock limit, and the margin a loaded machine may add to it.
constexpr double WallLimitSeconds = 15;
constexpr double WallSlackSeconds = 10;
// Peak resident memory of one run: the sanitizers' shadow memory and quarantine multiply what a run holds.
constexpr long PeakResidentBoundKiB = Sanitized ? 1536L * 1024 : 512L * 1024;

struct ChildResult
{
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    QString errors;
    double seconds = 0;
    // The child's own peak resident memory, read at its exit (0 when it could not be read).
    long peakResidentKiB = 0;
};

// The peak resident memory of a process, from its status file.
long residentHighWaterKiB(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

enum class Measure { nothing, peakMemory };

// Runs a program with its standard error in a file and waits for it. To measure its memory the program is traced,
// only to stop it at its exit while its memory still exists and read its peak resident memory there: what wait4
// reports would include the memory of this process, which the child's memory starts from.
ChildResult runChild(
    const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), Measure measure = Measure::nothing)
{
    ChildResult result;
    QTemporaryFile errors;
    if (!errors.open())
        return result;
    QList<QByteArray> argumentBytes;
    for (const QString &argument : arguments)
        argumentBytes.append(QFile::encodeName(argument));
    QList<QByteArray> environmentBytes;
    for (const QString &entry : environment.toStringList())
        environmentBytes.append(entry.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int errorsHandle = errors.handle();
    const bool traced = measure == Measure::peakMemory;

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(errorsHandle, 2);
        if (traced)
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    bool optionsSet = false;
    while (true) {
        if (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            return result;
        }
        if (!WIFSTOPPED(status))
            break;
        int passOn = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            result.peakResidentKiB = residentHighWaterKiB(pid);
        } else if (WSTOPSIG(status) == SIGTRAP && !optionsSet) {
            // The stop after the program started: from now on, only its exit stops it.
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
            optionsSet = true;
        } else {
            passOn = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(intptr_t(passOn)));
    }
    result.seconds = timer.elapsed() / 1000.0;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    errors.seek(0);
    result.errors = QString::fromLocal8Bit(errors.readAll());
    return result;
}

ChildResult thumbnail(const QString &input, const QString &output, int size, Measure measure = Measure::nothing)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The leak check at the end of a sanitized program traces it, which a traced program cannot be.
    if (measure == Measure::peakMemory)
        environment.insert(u"ASAN_OPTIONS"_s, environment.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
    return runChild({thumbnailer, u"-s"_s, QString::number(size), input, output}, environment, measure);
}

int grey(const QImage &image, QPointF pixel)
{
    return qGray(image.pixel(int(pixel.x()), int(pixel.y())));
}

// The darkest grey in a rectangle of the image (pixels), 255 for an empty one.
int darkest(const QImage &image, const QRectF &area)
{
    int result = 255;
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            result = std::min(result, qAlpha(image.pixel(x, y)) == 0 ? 255 : qGray(image.pixel(x, y)));
    return result;
}

class ThumbnailSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(ThumbnailSizes, DrawsThePageWithTransparentCornersSquaresLettersAndHeader)
{
    const int size = GetParam();
    QTemporaryDir folder;
    const std::optional<QString> input = stagePuzzle(folder, SampleDocument);
    ASSERT_TRUE(input);

    // Where the page puts the squares: the same preview laid out in this process (same fonts, same page).
    PreviewViewController controller;
    ASSERT_FALSE(prepare(controller, *input).error);
    MacPrintingView *page = controller.quickLookContainerView()->findChild<MacPrintingView *>();
    ASSERT_TRUE(page && page->gridView());
    const QRectF grid = page->gridView()->exactFrame().translated(PreviewViewController::PageMargin, PreviewViewController::PageMargin);
    const double cell = grid.width() / 3;
    const double scale = size / 800.0;
    auto squareCentre = [&](int column, int row) { return (grid.topLeft() + QPointF((column + 0.5) * cell, (row + 0.5) * cell)) * scale; };
    // The middle of a square, away from its number in the top-left corner.
    auto squareMiddle = [&](int column, int row) {
        const QPointF centre = squareCentre(column, row);
        return QRectF(centre - QPointF(cell, cell) * scale * 0.25, QSizeF(cell, cell) * scale * 0.5);
    };

    const QString output = folder.filePath(u"thumbnail.png"_s);
    const ChildResult run = thumbnail(*input, output, size);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    const QImage image = QImage(output).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(int(std::lround(size * 618 / 800.0)), size));

    // Rounded corners: the corner pixels are at most partly covered, and fully transparent once the radius spans
    // several pixels.
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, size - 1), QPoint(image.width() - 1, size - 1)})
        EXPECT_LT(qAlpha(image.pixel(corner)), size >= 512 ? 1 : 255) << "corner " << corner.x() << "," << corner.y();
    const QPoint paper(image.width() / 2, size - int(12 * scale) - 1);
    EXPECT_EQ(image.pixel(paper), qRgba(255, 255, 255, 255)) << "white paper in the bottom margin";

    EXPECT_LT(grey(image, squareCentre(0, 1)), 60) << "the black square";
    EXPECT_GT(darkest(image, squareMiddle(2, 0)), 200) << "the blank white square";
    EXPECT_LT(darkest(image, squareMiddle(0, 0)), 160) << "the entered letter";
    // Every line of the grid shows, also where it is narrower than a pixel: the top edge over the blank square.
    const QPointF topEdge = (grid.topLeft() + QPointF(2.5 * cell, 0)) * scale;
    EXPECT_LT(darkest(image, QRectF(topEdge - QPointF(1, 1), QSizeF(2, 3))), 240) << "the grid's top edge";

    const QRectF headerBand = QRectF(24, 24, 570, 20);
    const QRectF footerBand = QRectF(24, 800 - 24 - 40, 570, 40);
    auto pixels = [&](const QRectF &points) { return QRectF(points.topLeft() * scale, points.size() * scale); };
    EXPECT_LT(darkest(image, pixels(headerBand)), 200) << "the title in the header band";
    EXPECT_EQ(darkest(image, pixels(footerBand)), 255) << "no footer";
}

INSTANTIATE_TEST_SUITE_P(Pixels, ThumbnailSizes, ::testing::Values(128, 256, 512), [](const auto &info) { return std::to_string(info.param); });

struct GridThumbnail
{
    const char *name;
    PuzzleSource source;
    int columns;
    int rows;
    int size;
};

void PrintTo(const GridThumbnail &thumbnail, std::ostream *stream)
{
    *stream << thumbnail.name;
}

class ThumbnailGridLines : public ::testing::TestWithParam<GridThumbnail>
{
};

// At file-manager sizes a square is a few pixels: every line must still be a whole, dark pixel line of the same
// width, and the border must read as the grid's frame.
TEST_P(ThumbnailGridLines, AreWholeDarkPixelsOfOneWidthInsideAHeavierBorder)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const GridThumbnail &param = GetParam();
    QTemporaryDir folder;
    const std::optional<QString> input = stagePuzzle(folder, param.source);
    ASSERT_TRUE(input);

    PreviewViewController controller;
    ASSERT_FALSE(prepare(controller, *input).error);
    MacPrintingView *page = controller.quickLookContainerView()->findChild<MacPrintingView *>();
    ASSERT_TRUE(page && page->gridView());
    ASSERT_EQ(page->gridView()->puzzle()->gridWidth(), param.columns);
    ASSERT_EQ(page->gridView()->puzzle()->gridHeight(), param.rows);

    const QString output = folder.filePath(u"thumbnail.png"_s);
    const ChildResult run = thumbnail(*input, output, param.size);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    const QImage image = QImage(output).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());

    // The grid's frame in pixels, and a pixel of paper round it.
    const QRectF frame = page->gridView()->exactFrame().translated(PreviewViewController::PageMargin, PreviewViewController::PageMargin);
    const double scaleX = image.width() / PreviewViewController::PageSize.width();
    const double scaleY = image.height() / PreviewViewController::PageSize.height();
    const QRectF pixels(frame.left() * scaleX, frame.top() * scaleY, frame.width() * scaleX, frame.height() * scaleY);
    const QRect box = QRect(
        QPoint(int(std::floor(pixels.left())) - 1, int(std::floor(pixels.top())) - 1), QPoint(int(std::ceil(pixels.right())), int(std::ceil(pixels.bottom()))))
                          .intersected(image.rect());

    for (const Qt::Orientation lines : {Qt::Vertical, Qt::Horizontal}) {
        const bool vertical = lines == Qt::Vertical;
        SCOPED_TRACE(vertical ? "lines between columns" : "lines between rows");
        // Sampled away from the borders across the lines: half a square in.
        const int margin = int(std::ceil(vertical ? pixels.height() / param.rows / 2 : pixels.width() / param.columns / 2)) + 1;
        const std::vector<int> runs = vantrel::test::darkLineRuns(image, box, lines, margin, 95);
        const int squares = vertical ? param.columns : param.rows;
        ASSERT_EQ(int(runs.size()), squares + 1) << "every line a run of fully dark pixels, and the two borders";
        const std::vector<int> inner(runs.begin() + 1, runs.end() - 1);
        for (size_t i = 0; i < inner.size(); ++i)
            EXPECT_EQ(inner[i], inner.front()) << "line " << i + 1 << " is not as wide as the first";
        EXPECT_GT(runs.front(), inner.front()) << "the first border is no heavier than the lines";
        EXPECT_GT(runs.back(), inner.front()) << "the last border is no heavier than the lines";
    }
}

const PuzzleSource FifteenSquares {"FifteenSquares", true, "puz/xdtools__alpha-bits.puz", "puz"};
const PuzzleSource TwentyOneSquares {"TwentyOneSquares", true, "puz/shortyz__2010-7-4-LosAngelesTimes.puz", "puz"};

INSTANTIATE_TEST_SUITE_P(Fixtures, ThumbnailGridLines,
    ::testing::Values(GridThumbnail {"Fifteen128", FifteenSquares, 15, 15, 128}, GridThumbnail {"Fifteen256", FifteenSquares, 15, 15, 256},
        GridThumbnail {"Fifteen512", FifteenSquares, 15, 15, 512}, GridThumbnail {"TwentyOne128", TwentyOneSquares, 21, 21, 128},
        GridThumbnail {"TwentyOne256", TwentyOneSquares, 21, 21, 256}, GridThumbnail {"TwentyOne512", TwentyOneSquares, 21, 21, 512}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedInput
{
    const char *name;
    const char *fileName;
    std::function<QByteArray()> bytes;
    // The reader's reason, printed after the failure so that whoever runs the program by hand learns why.
    const char *reason;
};

class ThumbnailerRefusals : public ::testing::TestWithParam<RefusedInput>
{
};

TEST_P(ThumbnailerRefusals, ExitWithTheLoadFailureAndWriteNothing)
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QString::fromUtf8(GetParam().fileName));
    ASSERT_TRUE(writeFile(input, GetParam().bytes()));
    const QString output = folder.filePath(u"thumbnail.png"_s);
    const ChildResult run = thumbnail(input, output, 256);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(loadFailure + u": "_s + QString::fromUtf8(GetParam().reason))) << qPrintable(run.errors);
    EXPECT_FALSE(QFileInfo::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Files, ThumbnailerRefusals,
    ::testing::Values(RefusedInput {"GarbageNamedPuz", "garbage.puz", [] { return QByteArray(8192, '\x7f'); }, "not an Across Lite file"},
        RefusedInput {"Empty", "empty.puz", [] { return QByteArray(); }, "the file is empty"},
        RefusedInput {"Truncated", "truncated.puz",
            [] {
                QFile sample(QStringLiteral(VANTREL_FOUNDATION_TEST_DATA "/blank-squares.puz"));
                return sample.open(QIODevice::ReadOnly) ? sample.readAll().left(56) : QByteArray();
            },
            "not an Across Lite file"},
        RefusedInput {"UnknownExtension", "puzzle.txt",
            [] {
                QFile sample(QStringLiteral(VANTREL_FOUNDATION_TEST_DATA "/native-full.vantrel"));
                return sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
            },
            "the file name does not say which kind of puzzle it holds"}),
    [](const auto &info) { return std::string(info.param.name); });

struct BadArguments
{
    const char *name;
    QStringList arguments; // after the program; "IN" and "OUT" stand for the input and output paths
};

class ThumbnailerArguments : public ::testing::TestWithParam<BadArguments>
{
};

TEST_P(ThumbnailerArguments, PrintTheUsageAndExitWithTwo)
{
    QTemporaryDir folder;
    const std::optional<QString> input = stagePuzzle(folder, SampleDocument);
    ASSERT_TRUE(input);
    const QString output = folder.filePath(u"thumbnail.png"_s);
    QStringList arguments {thumbnailer};
    for (const QString &argument : GetParam().arguments)
        arguments << (argument == u"IN"_s ? *input : argument == u"OUT"_s ? output : argument);
    const ChildResult run = runChild(arguments);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.startsWith(u"usage: vantrel-thumbnailer -s"_s)) << qPrintable(run.errors);
    EXPECT_FALSE(QFileInfo::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Calls, ThumbnailerArguments,
    ::testing::Values(BadArguments {"Nothing", {}}, BadArguments {"SizeTooSmall", {u"-s"_s, u"15"_s, u"IN"_s, u"OUT"_s}},
        BadArguments {"SizeTooLarge", {u"-s"_s, u"2049"_s, u"IN"_s, u"OUT"_s}}, BadArguments {"SizeNotANumber", {u"-s"_s, u"256px"_s, u"IN"_s, u"OUT"_s}},
        BadArguments {"NoSizeOption", {u"256"_s, u"IN"_s, u"OUT"_s, u"extra"_s}}, BadArguments {"NoOutputPath", {u"-s"_s, u"256"_s, u"IN"_s}},
        BadArguments {"EmptyInputPath", {u"-s"_s, u"256"_s, u""_s, u"OUT"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ThumbnailerSizes, TheSmallestAndLargestSizesAreDrawn)
{
    QTemporaryDir folder;
    const std::optional<QString> input = stagePuzzle(folder, SampleDocument);
    ASSERT_TRUE(input);
    for (const int size : {16, 2048}) {
        const QString output = folder.filePath(u"thumbnail-%1.png"_s.arg(size));
        const ChildResult run = thumbnail(*input, output, size);
        ASSERT_EQ(run.exitCode, 0) << size << qPrintable(run.errors);
        EXPECT_EQ(QImage(output).size(), QSize(int(std::lround(size * 618 / 800.0)), size));
    }
}

// File managers hand over an Across Lite file by its magic whatever its name, and the thumbnailer may run where
// no runtime folder is set: it draws the file all the same and leaves nothing behind but the PNG.
TEST(ThumbnailerNames, AnAcrossLiteFileWhoseNameSaysNothingIsDrawnAndNoFolderIsMade)
{
    QFile sample(QStringLiteral(VANTREL_FOUNDATION_TEST_DATA "/blank-squares.puz"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    for (const QString &name : {u"download"_s, u"download.puz.bin"_s}) {
        QTemporaryDir folder;
        QTemporaryDir temporary;
        const QString input = folder.filePath(name);
        ASSERT_TRUE(writeFile(input, bytes));
        const QString output = folder.filePath(u"thumbnail.png"_s);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"XDG_RUNTIME_DIR"_s);
        environment.insert(u"TMPDIR"_s, temporary.path());
        const ChildResult run = runChild({thumbnailer, u"-s"_s, u"128"_s, input, output}, environment);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exitCode, 0) << qPrintable(name) << ": " << qPrintable(run.errors);
        EXPECT_FALSE(QImage(output).isNull()) << qPrintable(name);
        EXPECT_TRUE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << qPrintable(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u", "_s));
    }
}

// Files made to exhaust the program: each ends within its limits, exits 0 or 1 (or is ended by its own limit,
// leaving no output), and its peak memory stays bounded.
std::shared_ptr<PuzzleClue> longClue(int number, PuzzleFocusDirection direction, qsizetype length)
{
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += u"A clue that runs on and on, "_s;
    return std::make_shared<PuzzleClue>(text.left(length), std::nullopt, number, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 1, direction, number, 0));
}

QByteArray nativeDocument(GridSize size, int cluesEachWay, qsizetype clueLength)
{
    auto puzzle = CrosswordPuzzle::make(size);
    puzzle->setNotificationsEnabled(false);
    for (int row = 0; row < size.height; ++row)
        for (int column = 0; column < size.width; ++column)
            puzzle->setCellAttributes(PuzzleCellAttributes::white, GridPosition {column, row});
    puzzle->setTitle(u"Hostile"_s);
    CrosswordPuzzle::ClueList across;
    CrosswordPuzzle::ClueList down;
    for (int i = 0; i < cluesEachWay; ++i) {
        across.append(longClue(i + 1, PuzzleFocusDirection::across, clueLength));
        down.append(longClue(i + 1, PuzzleFocusDirection::down, clueLength));
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    return CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
}

struct HostileFile
{
    const char *name;
    const char *fileName;
    // Makes the file at the path; false when it cannot.
    std::function<bool(const QString &path)> make;
};

class ThumbnailerHostileFiles : public ::testing::TestWithParam<HostileFile>
{
};

TEST_P(ThumbnailerHostileFiles, EndWithinTheLimitsAndBoundedMemory)
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QString::fromUtf8(GetParam().fileName));
    ASSERT_TRUE(GetParam().make(input));
    const QString output = folder.filePath(u"thumbnail.png"_s);
    const ChildResult run = thumbnail(input, output, 256, Measure::peakMemory);
    std::cout << GetParam().name << ": " << run.seconds << " s, peak " << run.peakResidentKiB / 1024 << " MiB, "
              << (run.exited ? "exit " + std::to_string(run.exitCode) : "signal " + std::to_string(run.signal)) << std::endl;
    EXPECT_LT(run.seconds, WallLimitSeconds + WallSlackSeconds);
    if (run.exited) {
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << qPrintable(run.errors);
        EXPECT_EQ(QFileInfo::exists(output), run.exitCode == 0);
    } else {
        EXPECT_TRUE(run.signal == SIGXCPU || run.signal == SIGALRM || run.signal == SIGKILL) << "signal " << run.signal << qPrintable(run.errors);
        // Only the kernel's last word (the hard CPU limit) may fall after the thumbnail was written; never a part of one.
        if (QFileInfo::exists(output)) {
            EXPECT_EQ(run.signal, SIGKILL);
            EXPECT_FALSE(QImage(output).isNull());
        }
    }
    EXPECT_GT(run.peakResidentKiB, 0) << "the peak was not read";
    EXPECT_LT(run.peakResidentKiB, PeakResidentBoundKiB);
}

INSTANTIATE_TEST_SUITE_P(Files, ThumbnailerHostileFiles,
    ::testing::Values(HostileFile {"OneColumnOfTheMostSquares", "column.vantrel",
                          [](const QString &path) {
                              return writeFile(path, nativeDocument(GridSize {1, 255 * 255}, 10, 40));
                          }},
        HostileFile {"LargestGridWithLongClues", "large.vantrel",
            [](const QString &path) {
                return writeFile(path, nativeDocument(GridSize {255, 255}, 255, 2000));
            }},
        HostileFile {"SixteenMegabytesOfClues", "clues.vantrel",
            [](const QString &path) {
                return writeFile(path, nativeDocument(GridSize {15, 15}, 30, 270 * 1024));
            }},
        HostileFile {
            "NestedPastTheBound", "nested.nytjson", [](const QString &path) { return writeFile(path, QByteArray(100000, '[') + QByteArray(100000, ']')); }},
        HostileFile {"FIFO", "pipe.puz", [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        HostileFile {"Oversized", "huge.puz",
            [](const QString &path) {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.resize(qint64(4) << 30);
            }}),
    [](const auto &info) { return std::string(info.param.name); });

// GNOME Files runs thumbnailers in a bubblewrap sandbox that sees /usr and little else: the installed program must
// draw there, its libraries found through its RUNPATH.
TEST(ThumbnailerSandbox, TheInstalledProgramDrawsInGnomesSandbox)
{
    const QString bwrap = QStringLiteral(VANTREL_BWRAP);
    if (bwrap.isEmpty())
        GTEST_SKIP() << "bubblewrap (bwrap) is not installed";
    const ChildResult probe = runChild({bwrap, u"--ro-bind"_s, u"/"_s, u"/"_s, u"--unshare-all"_s, u"/bin/true"_s});
    if (!probe.exited || probe.exitCode != 0)
        GTEST_SKIP() << "bwrap cannot make its namespaces here: " << qPrintable(probe.errors);

    QTemporaryDir stage;
    QProcessEnvironment installEnvironment = QProcessEnvironment::systemEnvironment();
    installEnvironment.insert(u"DESTDIR"_s, stage.path());
    const ChildResult install = runChild(
        {QStringLiteral(VANTREL_CMAKE_COMMAND), u"--install"_s, QStringLiteral(VANTREL_BINARY_DIR), u"--prefix"_s, u"/usr/local"_s}, installEnvironment);
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.errors);
    ASSERT_TRUE(QFileInfo(stage.filePath(u"usr/local/share/thumbnailers/vantrel.thumbnailer"_s)).isFile());

    QTemporaryDir temporary;
    const QString input = QStringLiteral(VANTREL_FOUNDATION_TEST_DATA "/blank-squares.puz");
    const QString inside = u"/tmp/gnome-desktop-file-to-thumbnail.puz"_s;
    const QStringList arguments = vantrel::test::gnomeThumbnailerSandbox(bwrap, {{stage.filePath(u"usr/local"_s), u"/usr/local"_s}}, temporary.path(), input,
        inside, u"/usr/local/bin/vantrel-thumbnailer"_s, {u"-s"_s, u"256"_s, inside, u"/tmp/gnome-desktop-thumbnailer.png"_s});
    // The file manager's environment, less what names files outside the sandbox; the sanitizers' leak check
    // needs to trace the process, which the sandbox's namespaces forbid.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"FONTCONFIG_FILE"_s);
    environment.insert(u"ASAN_OPTIONS"_s, environment.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
    const ChildResult run = runChild(arguments, environment);
    std::cout << "sandboxed run: " << run.seconds << " s" << std::endl;
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);

    const QImage image = QImage(temporary.filePath(u"gnome-desktop-thumbnailer.png"_s)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(198, 256));
    const double scale = 256 / 800.0;
    EXPECT_LT(darkest(image, QRectF(QPointF(24, 24) * scale, QSizeF(570, 20) * scale)), 200) << "text drawn in the header band";
}

} // namespace
