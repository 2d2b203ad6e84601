// The desktop integration: the launcher entry and the MIME types agree with the format registry, the
// per-user installer writes a valid entry for any program path and only redoes what changed, and once
// installed every puzzle file resolves to its registry type in a fresh process.

#include "TestSupport.h"

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Formats/Registry/PuzzleContentType.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Checks the packaged desktop files by parsing them, and the installer script by running it as a
// child process and reading what it wrote. Entries are taken apart into keys and launcher
// arguments, and the expected types come from the format registry, so neither side repeats a
// hand-written list of types. Installs go to a data home inside a temporary folder, chosen through
// the child's environment. The installer tests start from a new folder each time, while the type
// resolution tests share one install and ask a separate probe process for the answers.
const QString sourceDir = QStringLiteral(VANTREL_SOURCE_DIR);
const QString installer = sourceDir + u"/scripts/install-desktop"_s;
const QString schemeType = u"x-scheme-handler/vantrel"_s;

struct ProcessResult
{
    // Stays -1 when the program did not start, ran too long or crashed. The tests expect 0 or 2,
    // so such a run cannot pass for a result.
    int exitCode = -1;
    QString output;
    QString errors;
};

ProcessResult run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessResult result;
    // Covers a failed start as well as a run of over 60 seconds. The output collected so far is
    // dropped, and a child that is still running is killed when the QProcess is destroyed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

/** The keys of a desktop file's group (by default [Desktop Entry]), values as written. */
QHash<QString, QString> readDesktopEntry(const QString &path, const QString &group = u"Desktop Entry"_s)
{
    QFile file(path);
    // An unreadable file gives an empty hash, so a caller's comparison then fails on empty values.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, QString> entry;
    bool inGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u'[')) {
            // The whole line has to match, and each header switches the state again, so keys of
            // other groups in the same file are not mixed in.
            inGroup = line == u'[' + group + u']';
            continue;
        }
        // Only the first equals sign separates key and value; later ones belong to the value.
        // Blank lines and headers have no key and are passed over, and a repeated key keeps its
        // last value.
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0)
            entry.insert(line.left(equals).trimmed(), line.mid(equals + 1));
    }
    return entry;
}

/** Splits an Exec value into its arguments the way a launcher does (string escapes, then quoting, then %%). */
QStringList execArguments(const QString &value)
{
    // The escapes are undone in two layers, and the order matters. Four backslashes in the file
    // become two in this pass, and inside quotes those two become one in the next. Swapping or
    // merging the passes would give a different path.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            // Any other escaped character stands for itself, which is how a doubled backslash
            // becomes a single one.
            unescaped += next == u's' ? u' ' : next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Kept apart from the text of the argument, so that an empty pair of quotes still counts as an
    // argument while a run of several spaces adds none.
    bool inArgument = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the quoted part. Spaces are ordinary text here.
            if (c == u'\\' && i + 1 < unescaped.size())
                current += unescaped[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
        } else if (c == u' ') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            // Quotes may open in the middle of an argument; the quoted text is joined to what came
            // before it.
            inArgument = true;
            if (c == u'"')
                inQuotes = true;
            else
                current += c;
        }
    }
    // The last argument has no space after it to end it.
    if (inArgument)
        arguments << current;
    for (QString &argument : arguments) {
        // A lone %U is the field code for the opened URLs and stays as it is. In a path a percent
        // sign is written doubled: 100%%U/vantrel becomes 100%U/vantrel.
        if (argument != u"%U"_s)
            argument.replace(u"%%"_s, u"%"_s);
    }
    return arguments;
}

/** The MIME types the registry declares, each once. */
QSet<QString> registryMimeTypes()
{
    QSet<QString> types;
    for (const PuzzleContentType &type : PuzzleContentType::declaredTypes())
        types.insert(type.mimeType());
    return types;
}

/** An executable stand-in for the program at `path` (folders made as needed). */
void makeFakeProgram(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves only this helper, so the calling test carries on. Fatal assertions
    // also need a function that returns void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // The execute permission is needed because the installer refuses a program without it, as the
    // NotExecutable case below expects.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QProcessEnvironment environmentWithDataHome(const QString &dataHome)
{
    // Starts from the inherited environment, so that the script still finds its tools through
    // PATH, and replaces only the data home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, dataHome);
    return environment;
}

/** A file's modification time in milliseconds, or -1 when it does not exist. */
qint64 modificationTime(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.fileTime(QFile::FileModificationTime).toMSecsSinceEpoch() : -1;
}

TEST(DesktopEntry, ValidatesAndNamesTheRegistryTypesAndTheScheme)
{
    const QString path = sourceDir + u"/packaging/vantrel.desktop"_s;
    const ProcessResult validation = run(QStringLiteral(VANTREL_DESKTOP_FILE_VALIDATE), {path});
    EXPECT_EQ(validation.exitCode, 0) << qPrintable(validation.output + validation.errors);
    // The validator can print warnings and still exit with 0, so the exit code alone would let
    // them through.
    EXPECT_EQ(validation.output + validation.errors, QString()) << "warnings or hints from desktop-file-validate";

    const QHash<QString, QString> entry = readDesktopEntry(path);
    const QStringList listed = entry.value(u"MimeType"_s).split(u';', Qt::SkipEmptyParts);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), registryMimeTypes() + QSet<QString> {schemeType});
    // The set comparison above hides duplicates, so the count is compared too. The extra one is
    // the scheme: four registry types need five listed names.
    EXPECT_EQ(listed.size(), registryMimeTypes().size() + 1) << "a type listed twice";
    EXPECT_EQ(execArguments(entry.value(u"Exec"_s)), (QStringList {u"vantrel"_s, u"%U"_s}));
    EXPECT_EQ(entry.value(u"Icon"_s), u"vantrel"_s);
}

/** The MIME types vantrel-puzzle-types.xml declares, each with its glob patterns. */
QHash<QString, QSet<QString>> xmlDeclaredTypes()
{
    QFile file(sourceDir + u"/KTFoundation/Types/Resources/vantrel-puzzle-types.xml"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QHash<QString, QSet<QString>> globsByType;
    QString currentType;
    // atEnd() also becomes true after a parse error, so a malformed file ends the loop and is
    // reported by the check after it.
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == "mime-type"_L1) {
            currentType = reader.attributes().value("type"_L1).toString();
            // Has to come before the subscript below, which creates the key.
            EXPECT_FALSE(globsByType.contains(currentType)) << qPrintable(currentType) << " declared twice";
            // The bare subscript adds the type with an empty set, so a type declared without any
            // pattern still shows up in the result.
            globsByType[currentType];
        } else if (reader.name() == "glob"_L1) {
            // A pattern belongs to the type element opened last, which is the one that encloses
            // it.
            globsByType[currentType].insert(reader.attributes().value("pattern"_L1).toString());
        }
    }
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    return globsByType;
}

TEST(DesktopMimeTypes, XmlDeclaresExactlyTheRegistryTypesWithTheirExtensions)
{
    QHash<QString, QSet<QString>> expected;
    for (const PuzzleContentType &type : PuzzleContentType::declaredTypes()) {
        // Content types that share a MIME type pool their extensions, and puz is expected as
        // *.puz. A type without extensions gets no key at all, so the comparison would reject an
        // XML declaration of it.
        for (const QString &extension : type.fileExtensions())
            expected[type.mimeType()].insert(u"*."_s + extension);
    }
    EXPECT_EQ(xmlDeclaredTypes(), expected);
}

// File managers run the thumbnailer for exactly the types the desktop gives puzzle files.
TEST(ThumbnailerEntry, NamesTheProgramAndTheDeclaredTypes)
{
    const QHash<QString, QString> entry = readDesktopEntry(sourceDir + u"/packaging/vantrel.thumbnailer"_s, u"Thumbnailer Entry"_s);
    EXPECT_EQ(entry.value(u"TryExec"_s), u"vantrel-thumbnailer"_s);
    // The field codes for size, input and output survive the parsing, which reduces only doubled
    // percent signs.
    EXPECT_EQ(execArguments(entry.value(u"Exec"_s)), (QStringList {u"vantrel-thumbnailer"_s, u"-s"_s, u"%s"_s, u"%i"_s, u"%o"_s}));
    const QStringList listed = entry.value(u"MimeType"_s).split(u';', Qt::SkipEmptyParts);
    const QList<QString> declared = xmlDeclaredTypes().keys();
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(declared.begin(), declared.end()));
    // Catches a type listed twice, which the sets cannot show. A newly declared type needs this
    // number raised along with the entry.
    EXPECT_EQ(listed.size(), 4);
}

// Gives each test its own temporary folder with a fake build tree: a runnable program in build/bin
// and the rendered icons in build/share. The data home is only named, not created, so that its
// existence later proves that the installer wrote something. The folder is removed together with
// the fixture.
class DesktopInstaller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_dataHome = m_folder.filePath(u"data"_s);
        // A program inside a build tree, beside which the rendered icon sizes are found.
        m_program = m_folder.filePath(u"build/bin/vantrel"_s);
        makeFakeProgram(m_program);
        // The parent folder has to exist before the link can be made in it. Linking the icon
        // folder avoids copying the rendered sizes for each test.
        QDir().mkpath(m_folder.filePath(u"build/share/icons"_s));
        ASSERT_TRUE(QFile::link(QStringLiteral(VANTREL_HICOLOR_DIR), m_folder.filePath(u"build/share/icons/hicolor"_s)));
    }

    // Installer runs of the derived tests go through here too, which keeps their files in the
    // test's own data home.
    ProcessResult install(const QStringList &arguments) { return run(installer, arguments, environmentWithDataHome(m_dataHome)); }
    QString data(const QString &relative) const { return m_dataHome + u'/' + relative; }

    QTemporaryDir m_folder {QString::fromStdString((vantrel::test::isolatedHome() / "installer-XXXXXX").string())};
    QString m_dataHome;
    QString m_program;
};

TEST_F(DesktopInstaller, InstallsTheEntryTypesAndIconsForTheProgram)
{
    const ProcessResult result = install({m_program});
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.errors);

    const QString desktopFile = data(u"applications/vantrel.desktop"_s);
    const ProcessResult validation = run(QStringLiteral(VANTREL_DESKTOP_FILE_VALIDATE), {desktopFile});
    EXPECT_EQ(validation.exitCode, 0) << qPrintable(validation.output + validation.errors);
    // Parsing the written value the way a launcher does checks the path whatever quoting the
    // installer chose.
    EXPECT_EQ(execArguments(readDesktopEntry(desktopFile).value(u"Exec"_s)), (QStringList {m_program, u"%U"_s}));

    // update-desktop-database ran: every type and the scheme lead to the entry.
    const QHash<QString, QString> handlers = [&] {
        QHash<QString, QString> map;
        QFile cache(data(u"applications/mimeinfo.cache"_s));
        EXPECT_TRUE(cache.open(QIODevice::ReadOnly));
        for (const QByteArray &line : cache.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            // Skips the group header and the empty piece after the last line, neither of which has
            // a key.
            if (equals > 0)
                map.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        return map;
    }();
    // The data home started out empty, so each type must lead to this entry and to no other.
    for (const QString &type : registryMimeTypes() + QSet<QString> {schemeType})
        EXPECT_EQ(handlers.value(type), u"vantrel.desktop;"_s) << qPrintable(type);

    EXPECT_TRUE(QFile::exists(data(u"mime/packages/vantrel-puzzle-types.xml"_s)));
    EXPECT_TRUE(QFile::exists(data(u"mime/mime.cache"_s))) << "update-mime-database did not run";
    EXPECT_TRUE(QFile::exists(data(u"icons/hicolor/scalable/apps/vantrel.svg"_s)));
    // The single size fills both places in the folder name, so 16 gives 16x16. A missing file
    // loads as a null image and fails the size check, and the loop goes on to report the other
    // sizes too.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage icon(data(u"icons/hicolor/%1x%1/apps/vantrel.png"_s.arg(size)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        // The tile is drawn, not left transparent: its middle is opaque.
        if (!icon.isNull()) {
            EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
        }
    }
}

TEST_F(DesktopInstaller, RunsTheDatabaseUpdatesOnlyWhenSomethingChanged)
{
    ASSERT_EQ(install({m_program}).exitCode, 0);
    const qint64 mimeCache = modificationTime(data(u"mime/mime.cache"_s));
    const qint64 desktopCache = modificationTime(data(u"applications/mimeinfo.cache"_s));
    // A missing file gives -1, and two missing caches would compare as equal below, so the first
    // install must really have produced one.
    ASSERT_GE(mimeCache, 0);

    const ProcessResult again = install({m_program});
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(u"up to date"_s)) << qPrintable(again.output);
    // Equal times show that the update tool did not write the cache again.
    EXPECT_EQ(modificationTime(data(u"mime/mime.cache"_s)), mimeCache);
    EXPECT_EQ(modificationTime(data(u"applications/mimeinfo.cache"_s)), desktopCache);

    // Another program path rewrites the entry and the desktop database, and leaves the MIME database alone.
    const QString moved = m_folder.filePath(u"elsewhere/vantrel"_s);
    makeFakeProgram(moved);
    // No icon folder lies beside this program, and the install still has to succeed.
    const ProcessResult movedResult = install({moved});
    ASSERT_EQ(movedResult.exitCode, 0);
    // value(0) gives an empty string when nothing was parsed, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(execArguments(readDesktopEntry(data(u"applications/vantrel.desktop"_s)).value(u"Exec"_s)).value(0), moved);
    EXPECT_EQ(modificationTime(data(u"mime/mime.cache"_s)), mimeCache);

    // A removed cache is rebuilt although no file changed.
    ASSERT_TRUE(QFile::remove(data(u"mime/mime.cache"_s)));
    // The program is the same as in the last install, so the missing cache is the only reason left
    // for work.
    ASSERT_EQ(install({moved}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(data(u"mime/mime.cache"_s)));
}

struct RefusedCall
{
    // Becomes the last part of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    // A function instead of a fixed list, because the temporary folder is not known until the
    // fixture has been set up.
    QStringList (*arguments)(const QString &folder);
};

class DesktopInstallerRefusal : public DesktopInstaller, public ::testing::WithParamInterface<RefusedCall>
{
};

// The installer must check its arguments before it creates anything. Exit code 2 sets a refusal
// apart from a run that failed in some other way.
TEST_P(DesktopInstallerRefusal, WritesNothing)
{
    const ProcessResult result = install(GetParam().arguments(m_folder.path()));
    EXPECT_EQ(result.exitCode, 2) << qPrintable(result.output + result.errors);
    EXPECT_FALSE(QFileInfo::exists(m_dataHome));
}

// Each case breaks one condition: the number of arguments, existence, execute permission or being
// a file. The folder case matters because folders normally carry execute permission, so testing
// that permission alone would accept one.
INSTANTIATE_TEST_SUITE_P(Arguments, DesktopInstallerRefusal,
    ::testing::Values(RefusedCall {"NoProgram", [](const QString &) { return QStringList {}; }},
        RefusedCall {"TwoPrograms",
            [](const QString &folder) {
                // Names the valid program twice, so that only the number of arguments can be the
                // reason for the refusal.
                return QStringList {folder + u"/build/bin/vantrel"_s, folder + u"/build/bin/vantrel"_s};
            }},
        RefusedCall {"MissingProgram", [](const QString &folder) { return QStringList {folder + u"/nothing/vantrel"_s}; }},
        RefusedCall {"NotExecutable", [](const QString &folder) { return QStringList {folder + u"/build/share/icons/hicolor/16x16/apps/vantrel.png"_s}; }},
        RefusedCall {"AFolder", [](const QString &folder) { return QStringList {folder + u"/build/bin"_s}; }}),
    [](const ::testing::TestParamInfo<RefusedCall> &info) { return std::string(info.param.name); });

struct ProgramFolder
{
    const char *name;
    // Relative to the test's temporary folder; the program is created inside it.
    QString folder;
};

class DesktopInstallerExec : public DesktopInstaller, public ::testing::WithParamInterface<ProgramFolder>
{
};

// Whatever the program's path holds, the entry is valid and a launcher runs exactly that program.
TEST_P(DesktopInstallerExec, LaunchesExactlyTheGivenProgram)
{
    const QString program = m_folder.filePath(GetParam().folder + u"/vantrel"_s);
    makeFakeProgram(program);
    const ProcessResult result = install({program});
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.errors);
    const QString desktopFile = data(u"applications/vantrel.desktop"_s);
    const ProcessResult validation = run(QStringLiteral(VANTREL_DESKTOP_FILE_VALIDATE), {desktopFile});
    EXPECT_EQ(validation.exitCode, 0) << qPrintable(validation.output + validation.errors);
    EXPECT_EQ(execArguments(readDesktopEntry(desktopFile).value(u"Exec"_s)), (QStringList {program, u"%U"_s}));
    // Has to be checked before the thumbnailer is created below, since its presence is what makes
    // the installer write this entry.
    EXPECT_FALSE(QFileInfo::exists(data(u"thumbnailers/vantrel.thumbnailer"_s))) << "no thumbnailer beside the program";

    // With the thumbnailer beside it, the per-user thumbnailer entry runs exactly that one, and is written once.
    const QString thumbnailer = QFileInfo(program).absolutePath() + u"/vantrel-thumbnailer"_s;
    makeFakeProgram(thumbnailer);
    ASSERT_EQ(install({program}).exitCode, 0);
    const QHash<QString, QString> entry = readDesktopEntry(data(u"thumbnailers/vantrel.thumbnailer"_s), u"Thumbnailer Entry"_s);
    EXPECT_EQ(execArguments(entry.value(u"Exec"_s)), (QStringList {thumbnailer, u"-s"_s, u"%s"_s, u"%i"_s, u"%o"_s}));
    // TryExec holds a bare path without quoting, so only the doubled backslashes of the string
    // escape are undone before comparing.
    EXPECT_EQ(entry.value(u"TryExec"_s).replace(u"\\\\"_s, u"\\"_s), thumbnailer);
    EXPECT_EQ(entry.value(u"MimeType"_s), readDesktopEntry(sourceDir + u"/packaging/vantrel.thumbnailer"_s, u"Thumbnailer Entry"_s).value(u"MimeType"_s));
    // The installer has to recognise its own escaped output as unchanged, also for paths with
    // special characters.
    const ProcessResult again = install({program});
    EXPECT_TRUE(again.output.contains(u"up to date"_s)) << qPrintable(again.output);
}

// Each folder name holds something that one layer of the entry format treats specially: a space
// splits arguments, quotes, backslashes, dollars and backticks need escaping inside quotes, a
// percent sign starts a field code, and a semicolon separates list items. For the Percent case an
// unescaped %U would be replaced by the opened files instead of staying in the path.
INSTANTIATE_TEST_SUITE_P(Paths, DesktopInstallerExec,
    ::testing::Values(ProgramFolder {"Plain", u"plain"_s}, ProgramFolder {"Space", u"my build"_s}, ProgramFolder {"Dollar", u"a$HOME"_s},
        ProgramFolder {"QuoteAndBackslash", u"say \"hi\\there\""_s}, ProgramFolder {"Backtick", u"run`id`"_s}, ProgramFolder {"Percent", u"100%U"_s},
        ProgramFolder {"Semicolon", u"a;b"_s}),
    [](const ::testing::TestParamInfo<ProgramFolder> &info) { return std::string(info.param.name); });

/** The MIME type a fresh process gives each path, with the XDG data folders pointing at `dataHome` first. */
QStringList resolveInFreshProcess(const QStringList &paths, const std::optional<QString> &dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (dataHome) {
        environment.insert(u"XDG_DATA_HOME"_s, *dataHome);
        // Replaces the inherited list, with the system folders kept after the test's own so that
        // the general MIME types are still found.
        environment.insert(u"XDG_DATA_DIRS"_s, *dataHome + u":/usr/local/share:/usr/share"_s);
    } else {
        // Points away from the user's real data home, where an earlier install could already
        // provide the types.
        environment.insert(u"XDG_DATA_HOME"_s, QDir::tempPath() + u"/vantrel-no-such-folder"_s);
    }
    const ProcessResult result = run(QStringLiteral(VANTREL_MIME_PROBE), paths, environment);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.errors);
    // The probe's lines are matched to the paths by position, so callers compare the counts before
    // they index. Skipping empty parts drops the piece after the final line break.
    return result.output.split(u'\n', Qt::SkipEmptyParts);
}

struct FormatFolder
{
    const char *name;
    CrosswordFormat::Case format;
    // Below the outside fixtures, or (when fromFixtures is false) below the project.
    const char *folder;
    // Also decides what happens to files with a foreign extension: those from the fixtures are
    // linked under the registry's extension, those from the project are left out.
    bool fromFixtures;
};

// Installs once for all formats, since the tests only read the installed types and add links in
// folders of their own.
class DesktopMimeResolution : public ::testing::TestWithParam<FormatFolder>
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir(QString::fromStdString((vantrel::test::isolatedHome() / "mime-XXXXXX").string()));
        const QString program = s_folder->filePath(u"bin/vantrel"_s);
        makeFakeProgram(program);
        const ProcessResult result = run(installer, {program}, environmentWithDataHome(s_folder->filePath(u"data"_s)));
        ASSERT_EQ(result.exitCode, 0) << qPrintable(result.errors);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        // Cleared so that a test running without the suite's setup stops at its null check instead
        // of using a deleted folder.
        s_folder = nullptr;
    }

    static QTemporaryDir *s_folder;
};

QTemporaryDir *DesktopMimeResolution::s_folder = nullptr;

// Files carrying one of the format's extensions, or none (recognised by content), resolve as they are. The
// registry declares NYT JSON and Uclick XML by their own extensions: saved as .json or .xml such files are
// plain JSON or XML to the desktop, so they are looked at under the registry's extension.
TEST_P(DesktopMimeResolution, EveryFileResolvesToItsRegistryType)
{
    QString folder;
    if (GetParam().fromFixtures) {
        VANTREL_REQUIRE_FIXTURES(fixtures);
        folder = QString::fromStdString((fixtures / GetParam().folder).string());
    } else {
        folder = sourceDir + u'/' + QLatin1String(GetParam().folder);
    }
    ASSERT_NE(s_folder, nullptr);
    const CrosswordFormat format(GetParam().format);
    const QStringList extensions = format.fileExtensions();
    const QString expected = format.utType().mimeType();
    // One folder per format, so that files with the same base name in two formats do not collide.
    const QString links = s_folder->filePath(u"links/"_s + QLatin1String(GetParam().name));
    QDir().mkpath(links);

    QStringList names;
    QStringList paths;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        // Suffixes are compared in lower case, so .PUZ counts as puz. A project file without a
        // suffix is skipped here as well, unlike one from the fixtures.
        if (!GetParam().fromFixtures && !extensions.contains(file.suffix().toLower()))
            continue; // the project's test data mixes formats
        // Keeps the original name for failure messages, because the path looked up may be a link
        // with another extension.
        names << file.fileName();
        if (file.suffix().isEmpty() || extensions.contains(file.suffix().toLower())) {
            paths << file.absoluteFilePath();
        } else {
            // Only the last suffix is replaced: a.b.json keeps a.b and gets the format's first
            // extension. Two files that differ only in that suffix would need the same link, and
            // the second would fail the assertion.
            const QString link = links + u'/' + file.completeBaseName() + u'.' + extensions.first();
            ASSERT_TRUE(QFile::link(file.absoluteFilePath(), link));
            paths << link;
        }
    }
    // With no files the loops below would check nothing and the test would pass.
    ASSERT_FALSE(paths.isEmpty()) << "no files in " << qPrintable(folder);

    const QStringList installed = resolveInFreshProcess(paths, s_folder->filePath(u"data"_s));
    // Guards the indexing below, which would otherwise run past a shorter answer.
    ASSERT_EQ(installed.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(installed[i], expected) << qPrintable(names[i]);

    // Without the installed types the same files are something else: the answers above come from them.
    const QStringList bare = resolveInFreshProcess(paths, std::nullopt);
    ASSERT_EQ(bare.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_NE(bare[i], expected) << qPrintable(names[i]);
}

// The name serves as test name and as link folder, so it has to suit both. Only the last case
// reads a folder of the project, where the extension filter applies.
INSTANTIATE_TEST_SUITE_P(Formats, DesktopMimeResolution,
    ::testing::Values(FormatFolder {"AcrossLite", CrosswordFormat::acrossLite, "puz", true},
        FormatFolder {"NYTJSON", CrosswordFormat::nytJSON, "nyt-json", true}, FormatFolder {"UclickXML", CrosswordFormat::uclickXML, "uclick-xml", true},
        FormatFolder {"Native", CrosswordFormat::vantrel, "VantrelFoundation/tests/data", false}),
    [](const ::testing::TestParamInfo<FormatFolder> &info) { return std::string(info.param.name); });

} // namespace
