// Other applications and the default browser against a temporary XDG tree, opening web pages, and the
// localization feedback (reporter texts and menu placement).

#include "UrlCatcher.h"

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <KTUIKit/Workspace/KTBrowserIntegration.h>
#include <KTUIKit/Workspace/KTExternalApplication.h>

#include <Platform/UI/Responders/ActionBinding.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Points every XDG folder at a temporary tree for the life of the fixture.
class XdgTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each variable gets a folder of its own name inside the tree, which is why tests can
        // write to XDG_DATA_DIRS/applications by path. The old value is saved before it is
        // overwritten, for TearDown() to put back.
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            saved.append({name, qgetenv(name)});
            const QString folder = tree.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
        QDir().mkpath(applications());
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved)
            qputenv(name, value);
    }
    QString applications() const { return tree.filePath(u"XDG_DATA_HOME/applications"_s); }
    void write(const QString &path, const QByteArray &contents)
    {
        // Creates the parent folders first, so an entry in a subfolder such as vendor/ can be
        // written directly.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    void writeEntry(const QString &relative, const QByteArray &body, const QString &folder = {})
    {
        // The comment line before the group header makes the parser prove that it skips comments.
        // body adds the remaining keys, and each of its lines must bring its own newline.
        write((folder.isEmpty() ? applications() : folder) + u'/' + relative, "# test entry\n[Desktop Entry]\nType=Application\n" + body);
    }
    void setDefaultBrowser(const QByteArray &ids)
    {
        // The line under Added Associations is a decoy: only the Default Applications group names
        // the default browser, and a reader that ignored the groups would meet ignored.desktop
        // first. ids is a list separated by semicolons.
        write(tree.filePath(u"XDG_CONFIG_HOME/mimeapps.list"_s),
            "[Added Associations]\nx-scheme-handler/http=ignored.desktop\n[Default Applications]\nx-scheme-handler/http=" + ids + "\n");
    }

    // Deleted with its contents when the fixture is destroyed, after TearDown() has pointed the
    // variables away from it.
    QTemporaryDir tree;
    // The names are string literals, which live as long as the program, so bare pointers to them
    // can be kept.
    QList<std::pair<const char *, QByteArray>> saved;
};

TEST_F(XdgTreeTest, WithoutAnHttpHandlerThereIsNoBrowser)
{
    // An entry exists, but it handles plain text and not x-scheme-handler/http, so it must not
    // count as a browser. Nothing found shows as an empty optional or an empty list.
    writeEntry(u"editor.desktop"_s, "Name=Editor\nExec=editor %f\nMimeType=text/plain;\n");
    EXPECT_FALSE(KTBrowserIntegration::defaultBrowserLocation());
    EXPECT_FALSE(KTBrowserIntegration::defaultBrowserBundleIdentifier());
    EXPECT_TRUE(KTBrowserIntegration::browserBundleIdentifiers().isEmpty());
    EXPECT_TRUE(KTBrowserIntegration::runningBrowsers().isEmpty());
}

TEST_F(XdgTreeTest, FindsTheDefaultBrowserTheBrowsersAndTheRunningOnes)
{
    // Both browsers "run" as this test program, so the process table holds one instance of each.
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    writeEntry(u"browser-a.desktop"_s, "Name=Browser A\nExec=" + self + " %u\nMimeType=text/html;x-scheme-handler/http;\n");
    // The identifier of an entry in a subfolder has a dash in place of the slash:
    // vendor/browser-b.desktop becomes vendor-browser-b.desktop.
    writeEntry(u"vendor/browser-b.desktop"_s, "Name=Browser B\nExec=" + self + " --new %U\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    // The list of browsers goes by the entries and their MIME types, so this one is in it although
    // its program does not exist; it is missing only from the running ones.
    writeEntry(u"browser-c.desktop"_s, "Name=Browser C (not installed)\nExec=/nonexistent/browser %u\nMimeType=x-scheme-handler/http;\n",
        tree.filePath(u"XDG_DATA_DIRS/applications"_s));
    // Has the same identifier as the entry in the data home, and that one wins: browser-a.desktop
    // is listed once and still counts as running, which it could not with the program named here.
    writeEntry(u"browser-a.desktop"_s, "Name=Shadowed\nExec=shadowed\nMimeType=x-scheme-handler/http;\n", tree.filePath(u"XDG_DATA_DIRS/applications"_s));
    // The first identifier has no entry, so the lookup must go on to the second.
    setDefaultBrowser("gone.desktop;vendor-browser-b.desktop;");

    EXPECT_EQ(KTBrowserIntegration::defaultBrowserBundleIdentifier(), u"vendor-browser-b.desktop"_s);
    EXPECT_EQ(KTBrowserIntegration::defaultBrowserLocation(), QUrl::fromLocalFile(applications() + u"/vendor/browser-b.desktop"_s));
    // Entries of the data home come before those of the data dirs.
    EXPECT_EQ(KTBrowserIntegration::browserBundleIdentifiers(), QStringList({u"browser-a.desktop"_s, u"vendor-browser-b.desktop"_s, u"browser-c.desktop"_s}));

    const QList<KTRunningApplication> running = KTBrowserIntegration::runningBrowsers();
    ASSERT_EQ(running.size(), 2);
    EXPECT_EQ(running[0].bundleIdentifier, u"vendor-browser-b.desktop"_s) << "the default browser first";
    EXPECT_EQ(running[1].bundleIdentifier, u"browser-a.desktop"_s);
    EXPECT_EQ(running[0].processIdentifier, qint64(::getpid()));
}

TEST(BrowserOrderTest, TheDefaultBrowsersInstancesComeFirstTheOthersKeepTheirOrder)
{
    const QUrl other = QUrl::fromLocalFile(u"/apps/other.desktop"_s);
    const QUrl fallback = QUrl::fromLocalFile(u"/apps/default.desktop"_s);
    // Instances 1 and 2 share an entry, 3 belongs to the default browser and 4 has an empty
    // address. Only 3 moves, so 1, 2, 3, 4 becomes 3, 1, 2, 4.
    const QList<KTRunningApplication> running
        = {{1, u"other.desktop"_s, other}, {2, u"other.desktop"_s, other}, {3, u"default.desktop"_s, fallback}, {4, u"x"_s, QUrl()}};
    const QList<KTRunningApplication> ordered = KTBrowserIntegration::orderedDefaultFirst(running, fallback);
    ASSERT_EQ(ordered.size(), 4);
    EXPECT_EQ(ordered[0].processIdentifier, 3);
    EXPECT_EQ(ordered[1].processIdentifier, 1);
    EXPECT_EQ(ordered[2].processIdentifier, 2);
    EXPECT_EQ(ordered[3].processIdentifier, 4);
    // Without a known default browser the list comes back unchanged.
    EXPECT_EQ(KTBrowserIntegration::orderedDefaultFirst(running, std::nullopt), running);
}

TEST_F(XdgTreeTest, AnApplicationIsFoundByIdentifierAndOpensADocumentWithoutAShell)
{
    // A shell would split this name at the semicolon and the spaces and expand $HOME. Passed on as
    // a single argument it is plain text, and the copy must appear under exactly this name.
    const QString target = tree.filePath(u"copied; rm -rf $HOME.txt"_s);
    // Opening a document with this entry copies it: %f becomes the document's path and the quoted
    // target is the second argument of cp, so the copied file shows which arguments the program
    // received.
    writeEntry(u"org.example.Copier.desktop"_s, "Name=Copier\nIcon=/nonexistent/copier.png\nExec=/bin/cp %f \"" + QFile::encodeName(target) + "\"\n");
    const auto application = KTExternalApplication::fromBundleIdentifier(u"org.example.Copier.desktop"_s);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->displayName(), u"Copier"_s);
    EXPECT_EQ(application->applicationBundleIdentifier(), u"org.example.Copier.desktop"_s);
    EXPECT_EQ(application->applicationURL(), QUrl::fromLocalFile(applications() + u"/org.example.Copier.desktop"_s))
        << qPrintable(application->applicationURL().toString());

    const QString document = tree.filePath(u"My Puzzle $(x).puz"_s);
    write(document, "grid");
    application->openDocument(QUrl::fromLocalFile(document));
    // The copy is made by another process, so the test waits for the file to appear before reading
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }));
    QFile copied(target);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("grid"));

    // No application comes back for an identifier without an entry, for one that contains a path,
    // or for a file that is not a desktop entry.
    EXPECT_FALSE(KTExternalApplication::fromBundleIdentifier(u"org.example.Missing.desktop"_s));
    EXPECT_FALSE(KTExternalApplication::fromBundleIdentifier(u"../escape.desktop"_s));
    EXPECT_FALSE(KTExternalApplication::fromApplicationURL(QUrl::fromLocalFile(document)));
}

// An Exec line and the argument list it must become; no value means that the line gives no
// command.
struct ExecCase
{
    const char *name;
    QString exec;
    std::optional<QStringList> command;
};

class ExecLineTest : public ::testing::TestWithParam<ExecCase>
{
};

TEST_P(ExecLineTest, ExpandsTheFieldCodesIntoArguments)
{
    // The entry is filled in by hand, so no file is read. name, icon and path serve the codes %c,
    // %i and %k.
    KTDesktopEntry entry;
    entry.exec = GetParam().exec;
    entry.name = u"Viewer"_s;
    entry.icon = u"viewer"_s;
    entry.path = u"/apps/viewer.desktop"_s;
    // Two addresses are passed, a local file with a space in its name and a web page, so that
    // codes for one document can be told from codes for a list.
    EXPECT_EQ(entry.commandForOpening({QUrl::fromLocalFile(u"/tmp/a b.puz"_s), QUrl(u"https://example.com/x?y=1"_s)}), GetParam().command);
}

// %f takes the first document and %F both. A local file is a plain path for these two but an
// encoded file address for %U. %i gives two arguments, --icon and the icon's name, and %% gives
// one percent sign. A dropped code that stands alone leaves an empty argument, while an unclosed
// quote or an empty line gives no command at all.
INSTANTIATE_TEST_SUITE_P(Lines, ExecLineTest,
    ::testing::Values(ExecCase {"SingleFile", u"viewer %f"_s, QStringList {u"viewer"_s, u"/tmp/a b.puz"_s}},
        ExecCase {"FileList", u"viewer %F"_s, QStringList {u"viewer"_s, u"/tmp/a b.puz"_s, u"https://example.com/x?y=1"_s}},
        ExecCase {"UrlList", u"viewer --open %U"_s, QStringList {u"viewer"_s, u"--open"_s, u"file:///tmp/a%20b.puz"_s, u"https://example.com/x?y=1"_s}},
        ExecCase {"IconNameAndEntry", u"viewer %i --title=%c %k"_s,
            QStringList {u"viewer"_s, u"--icon"_s, u"viewer"_s, u"--title=Viewer"_s, u"/apps/viewer.desktop"_s}},
        ExecCase {"QuotedProgram", uR"("/opt/My Viewer/bin/viewer" "--say=\"hi\"" %%done)"_s,
            QStringList {u"/opt/My Viewer/bin/viewer"_s, uR"(--say="hi")"_s, u"%done"_s}},
        ExecCase {"DeprecatedCodesDropped", u"viewer %d %m %f"_s, QStringList {u"viewer"_s, u""_s, u""_s, u"/tmp/a b.puz"_s}},
        ExecCase {"BrokenQuoting", u"viewer \"%f"_s, std::nullopt}, ExecCase {"Empty", u""_s, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct SuffixCase
{
    const char *name;
    QString text;
    // Chooses the function: true checks the path extension of a QUrl, false checks the end of the
    // plain text.
    bool asURL;
    bool expected;
};

class BrowserSuffixTest : public ::testing::TestWithParam<SuffixCase>
{
};

TEST_P(BrowserSuffixTest, MatchesTheListExactly)
{
    const SuffixCase &c = GetParam();
    EXPECT_EQ(
        c.asURL ? KTBrowserIntegration::urlHasBrowserHandledPathExtension(QUrl(c.text)) : KTBrowserIntegration::urlStringHasBrowserSuffix(c.text), c.expected);
}

// Case matters, so .ZIP is not matched. The text form looks only at how the string ends: an
// address ending in .dmg matches like a file path, and a query after it prevents the match.
INSTANTIATE_TEST_SUITE_P(Suffixes, BrowserSuffixTest,
    ::testing::Values(SuffixCase {"Zip", u"https://example.com/files/puzzles.zip"_s, true, true},
        SuffixCase {"DoubleExtensionGz", u"https://example.com/puzzles.tar.gz"_s, true, true},
        SuffixCase {"CapitalZip", u"https://example.com/PUZZLES.ZIP"_s, true, false}, SuffixCase {"Html", u"https://example.com/index.html"_s, true, false},
        SuffixCase {"NoExtension", u"https://example.com/download"_s, true, false},
        SuffixCase {"PathWithDmg", u"/Users/me/Downloads/Vantrel.dmg"_s, false, true},
        SuffixCase {"AddressTakenAsPath", u"https://example.com/get/Vantrel.dmg"_s, false, true},
        SuffixCase {"QueryDefeatsIt", u"https://example.com/get/Vantrel.dmg?mirror=2"_s, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BrowserSuffixListTest, HasTheThirtySixSuffixesInOrder)
{
    const QStringList &suffixes = KTBrowserIntegration::browserHandledSuffixes();
    // The count and the two ends are compared, so a suffix added, lost or moved to either end
    // shows up here.
    EXPECT_EQ(suffixes.size(), 36);
    EXPECT_EQ(suffixes.first(), u".sitx"_s);
    EXPECT_EQ(suffixes.last(), u".ice"_s);
}

TEST(OpenURLTest, WebPagesGoToTheDesktopsDefaultApplication)
{
    // Collects the https addresses opened during the test, so they can be compared in order.
    UrlCatcher catcher(u"https"_s);
    KTBrowserIntegration::openInDefaultBrowser(QUrl(u"https://example.com/a"_s));
    // The second argument must not change what is opened: b arrives once and in its turn, like a
    // and c.
    KTBrowserIntegration::openInDefaultBrowser(QUrl(u"https://example.com/b"_s), true);
    openURLInDefaultApplication(QUrl(u"https://example.com/c"_s));
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl(u"https://example.com/a"_s), QUrl(u"https://example.com/b"_s), QUrl(u"https://example.com/c"_s)}));
}

// ---- Localization feedback -------------------------------------------------------------------------------

struct LocalizationCase
{
    const char *name;
    QString localization;
    QString code;
    bool english;
};

class LanguageCodeTest : public ::testing::TestWithParam<LocalizationCase>
{
};

TEST_P(LanguageCodeTest, TakesTheLanguagePart)
{
    EXPECT_EQ(KTLocalizationFeedbackReporter::languageCode(GetParam().localization), GetParam().code);
    EXPECT_EQ(KTLocalizationFeedbackReporter::isEnglish(GetParam().localization), GetParam().english);
}

// Both - and _ end the language part, and capitals are lowered, so EN and en_US give en. A text
// made only of separators has no language part and comes back whole; an empty text stays empty and
// is not English.
INSTANTIATE_TEST_SUITE_P(Localizations, LanguageCodeTest,
    ::testing::Values(LocalizationCase {"En", u"en"_s, u"en"_s, true}, LocalizationCase {"EnGB", u"en-GB"_s, u"en"_s, true},
        LocalizationCase {"Capitals", u"EN"_s, u"en"_s, true}, LocalizationCase {"EnUnderscore", u"en_US"_s, u"en"_s, true},
        LocalizationCase {"PtBR", u"pt-BR"_s, u"pt"_s, false}, LocalizationCase {"ZhHant", u"zh-Hant"_s, u"zh"_s, false},
        LocalizationCase {"Empty", u""_s, u""_s, false}, LocalizationCase {"OnlySeparators", u"-_"_s, u"-_"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LocalizationFeedbackTest, GermanSubjectAndAMailtoAddressThatKeepsAmpersandsAndPluses)
{
    const KTLocalizationFeedbackReporter reporter(u"Vantrel"_s, u"de"_s);
    EXPECT_EQ(reporter.languageName(), u"German"_s);
    EXPECT_EQ(reporter.messageSubject(), u"Feedback about Vantrel’s German translation"_s);
    // A code that names no known language must still give some text, or the subject would have a
    // gap where the language belongs.
    EXPECT_EQ(KTLocalizationFeedbackReporter(u"Vantrel"_s, u"xx-Unknown"_s).languageName().isEmpty(), false);

    // &, + and = have a meaning of their own in a query. Left bare, the & in this name would split
    // the query into more than the two parts expected below.
    const KTLocalizationFeedbackReporter tricky(u"A&B+C=D"_s, u"pt-BR"_s);
    const std::optional<QUrl> url = tricky.messageURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), u"mailto"_s);
    EXPECT_EQ(url->path(), KTLocalizationFeedbackReporter::emailAddress());
    // In the fully encoded form an & inside a value stays %26, so split() cuts only at the real
    // separator.
    const QStringList pairs = url->query(QUrl::FullyEncoded).split(u'&');
    ASSERT_EQ(pairs.size(), 2) << qPrintable(url->toString());
    EXPECT_TRUE(pairs[0].startsWith(u"subject="_s));
    // 8 is the length of "subject=", and the 5 used for the body is the length of "body=".
    EXPECT_EQ(QUrl::fromPercentEncoding(pairs[0].mid(8).toUtf8()), tricky.messageSubject());
    EXPECT_TRUE(tricky.messageSubject().startsWith(u"Feedback about A&B+C=D’s Portuguese"_s)) << qPrintable(tricky.messageSubject());
    EXPECT_TRUE(pairs[1].startsWith(u"body="_s));
    EXPECT_TRUE(QUrl::fromPercentEncoding(pairs[1].mid(5).toUtf8()).endsWith(u"translate your feedback.\n\n"_s));
}

// Reports on German whatever the language of the test machine, so the tests that need the menu
// item do not depend on the environment.
class GermanDelegate : public KTApplicationDelegate
{
public:
    std::optional<KTLocalizationFeedbackReporter> feedbackReporter() const override { return KTLocalizationFeedbackReporter(u"Vantrel"_s, u"de"_s); }
};

// The main menu is shared by the whole program, so it is emptied after each test; menus left
// behind would change which one the next test finds.
class FeedbackMenuTest : public ::testing::Test
{
protected:
    void TearDown() override { ktMainMenu()->clear(); }
    static int itemsWithFeedbackAction(QMenu *menu)
    {
        int count = 0;
        const QList<QAction *> actions = menu->actions();
        // The comparison adds 0 or 1. Items are known by their action name, so the count does not
        // depend on the title.
        for (QAction *action : actions)
            count += platform::itemAction(action) == u"sendLocalizationFeedback:"_s;
        return count;
    }
};

TEST_F(FeedbackMenuTest, WithoutAHelpMenuTheItemGoesAtTheEndOfTheLastSubmenuOnce)
{
    GermanDelegate delegate;
    ktMainMenu()->addMenu(u"Vantrel"_s)->addAction(u"About"_s);
    QMenu *window = ktMainMenu()->addMenu(u"Window"_s);
    window->addAction(u"Minimize"_s);
    delegate.installLocalizationFeedbackMenuItem();
    // The second call must notice the item and add nothing: Minimize, a separator and the item
    // make three actions.
    delegate.installLocalizationFeedbackMenuItem();
    ASSERT_EQ(window->actions().size(), 3);
    EXPECT_TRUE(window->actions()[1]->isSeparator());
    EXPECT_EQ(window->actions()[2]->text(), u"Send Localization Feedback…"_s);
    EXPECT_EQ(itemsWithFeedbackAction(window), 1);

    UrlCatcher catcher(u"mailto"_s);
    // Triggering the item must lead to one opened mail address, which catcher records.
    window->actions()[2]->trigger();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].scheme(), u"mailto"_s);
}

TEST_F(FeedbackMenuTest, TheHelpMenuOrTheShowHelpMenuIsChosenAndSeparatorsAreNotDoubled)
{
    GermanDelegate delegate;
    QMenu *first = ktMainMenu()->addMenu(u"Vantrel"_s);
    QMenu *withHelp = ktMainMenu()->addMenu(u"Assistance"_s);
    withHelp->addAction(u"Guide"_s);
    withHelp->addSeparator();
    // The title says nothing of help; this menu is chosen for the showHelp: action on one of its
    // items. It is not the last submenu either, so falling back to the last one would fail the
    // test.
    platform::setItemAction(withHelp->actions()[0], u"showHelp:"_s);
    ktMainMenu()->addMenu(u"Window"_s);
    delegate.installLocalizationFeedbackMenuItem();
    EXPECT_EQ(withHelp->actions().size(), 3) << "no second separator";
    EXPECT_EQ(itemsWithFeedbackAction(withHelp), 1);

    QMenu *help = ktMainMenu()->addMenu(u"Help"_s);
    // A marked help menu comes before the one with showHelp:, and the item already present in
    // Assistance does not keep it from being added here.
    ktMarkAsHelpMenu(help);
    delegate.installLocalizationFeedbackMenuItem();
    EXPECT_EQ(help->actions().size(), 1) << "an empty menu gets the item without a separator";
    EXPECT_TRUE(first->actions().isEmpty());
}

TEST_F(FeedbackMenuTest, InEnglishThereIsNoItemAndTheActionBeeps)
{
    // The plain delegate goes by the interface language. In another language than English it has a
    // reporter, and then the checks below do not apply.
    KTApplicationDelegate delegate;
    if (delegate.feedbackReporter())
        GTEST_SKIP() << "the test environment's interface language is not English";
    QMenu *help = ktMainMenu()->addMenu(u"Help"_s);
    ktMarkAsHelpMenu(help);
    delegate.installLocalizationFeedbackMenuItem();
    EXPECT_TRUE(help->actions().isEmpty());
    UrlCatcher catcher(u"mailto"_s);
    // Without a reporter there is nothing to send, so no mail address may be opened. The beep
    // itself is not checked.
    delegate.sendLocalizationFeedback();
    EXPECT_TRUE(catcher.opened.isEmpty());
}

} // namespace
