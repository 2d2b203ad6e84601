// Pasteboard, workspace and sound conveniences.

#include <KTUIKit/Workspace/KTPasteboardUtilities.h>
#include <KTUIKit/Workspace/KTSoundUtilities.h>
#include <KTUIKit/Workspace/KTWorkspaceUtilities.h>

#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Services/Pasteboard.h>
#include <Platform/UI/Services/Workspace.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using platform::Pasteboard;

namespace
{

// Checks the pasteboard, workspace and sound helpers without touching real desktop programs. The
// pasteboard tests wrap a QMimeData in a Pasteboard, write through one side and read through the
// other, so both the helper's result and the raw formats are seen. The workspace tests put
// callbacks in place of the file manager, the bus and the URL opener; these are process-wide and
// hold references to test locals, so each test takes its own out again. The sound tests point the
// XDG variables at a temporary tree that touch() fills with one-byte files.
bool touch(const QString &path)
{
    // QFile::open does not create missing parent folders, so they are made first. A failure here
    // shows up as a failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

struct LinkCase
{
    // Becomes the last part of the gtest name, so it may hold just letters, digits and underscores
    // and must differ from case to case.
    const char *name;
    QString text;
    // nullopt means that the text does not count as a link at all, which differs from an empty
    // string.
    std::optional<QString> expected;
};

class ReadingLinks : public ::testing::TestWithParam<LinkCase>
{
};

// The text goes in through ktWriteString, so the pasteboard holds no URL and ktReadURLString has
// to judge the plain text.
TEST_P(ReadingLinks, FromPlainText)
{
    QMimeData data;
    Pasteboard pasteboard(&data);
    ktWriteString(pasteboard, GetParam().text);
    EXPECT_EQ(ktReadURLString(pasteboard), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingLinks,
    ::testing::Values(LinkCase {"TrimmedWebLink", u"  https://example.org/a \n"_s, u"https://example.org/a"_s},
        LinkCase {"Mail", u"mailto:someone@example.org"_s, u"mailto:someone@example.org"_s},
        LinkCase {"Chat", u"irc:irc.example.org"_s, u"irc:irc.example.org"_s}, LinkCase {"CapitalSchemeIsNoLink", u"HTTPS://example.org"_s, std::nullopt},
        LinkCase {"PathWithoutSpace", u"/home/user/puzzle.puz"_s, u"/home/user/puzzle.puz"_s},
        LinkCase {"PathWithSpace", u"/home/user/my puzzle.puz"_s, std::nullopt}, LinkCase {"OwnSchemeIsNoLink", u"vantrel://open"_s, std::nullopt},
        LinkCase {"PlainWords", u"just some words"_s, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Text and URL name different hosts, so the value read back tells which of the two was used.
TEST(KTPasteboard, AURLIsPreferredOverTheText)
{
    QMimeData data;
    Pasteboard pasteboard(&data);
    pasteboard.setString(Pasteboard::StringType, u"https://text.example.org"_s);
    pasteboard.setURL(QUrl(u"https://url.example.org/p"_s));
    EXPECT_EQ(ktReadURLString(pasteboard), u"https://url.example.org/p"_s);

    // With nothing on the pasteboard both readers give nullopt rather than an empty string.
    QMimeData empty;
    Pasteboard nothing(&empty);
    EXPECT_EQ(ktReadURLString(nothing), std::nullopt);
    EXPECT_EQ(ktReadString(nothing), std::nullopt);
}

TEST(KTPasteboard, LinksAreWrittenInEveryForm)
{
    QMimeData data;
    // Planted before the write, so that its absence afterwards proves the old formats were cleared
    // and not merely added to.
    data.setData(u"application/x-stale"_s, "old");
    Pasteboard pasteboard(&data);
    ASSERT_TRUE(ktWriteURLString(pasteboard, u"https://example.org/ü"_s, u"Ex"_s));

    EXPECT_FALSE(data.hasFormat(u"application/x-stale"_s)) << "writing replaces the old contents";
    // This flavour holds the address as typed, in UTF-8 (ü is C3 BC), while the URL read back
    // below equals the percent-encoded form %C3%BC.
    EXPECT_EQ(data.data(u"CorePasteboardFlavorType 0x75726C20"_s), QByteArray("https://example.org/\xc3\xbc"));
    EXPECT_EQ(data.data(u"CorePasteboardFlavorType 0x757266E"_s), QByteArray("Ex"));
    EXPECT_EQ(pasteboard.url(), QUrl(u"https://example.org/%C3%BC"_s));
    EXPECT_EQ(data.text(), u"https://example.org/ü"_s);
    // The property list holds two parallel lists: the addresses at index 0 and their titles at
    // index 1.
    const std::optional<QVariant> list = pasteboard.propertyList(u"WebURLsWithTitlesPboardType"_s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->toList().value(0).toStringList(), QStringList {u"https://example.org/ü"_s});
    EXPECT_EQ(list->toList().value(1).toStringList(), QStringList {u"Ex"_s});

    // Several addresses go into the text one per line. Passing nullopt for the titles also shows
    // that the name "Ex" from the first write does not linger.
    ktWriteURLStrings(pasteboard, {u"https://a.example"_s, u"https://b.example"_s}, std::nullopt);
    EXPECT_EQ(data.text(), u"https://a.example\nhttps://b.example"_s);
    EXPECT_FALSE(data.hasFormat(u"CorePasteboardFlavorType 0x757266E"_s)) << "no titles, no name flavour";
    EXPECT_EQ(pasteboard.propertyList(u"WebURLsWithTitlesPboardType"_s)->toList().value(1).toStringList(), QStringList());

    // An international host goes out in its ASCII form; a text no URL can be made from goes out as text alone.
    const std::pair<QString, std::optional<QByteArray>> urls[] = {
        {u"https://bücher.example/rätsel"_s, QByteArray("https://xn--bcher-kva.example/r%C3%A4tsel")},
        {u"http://exa mple.org/"_s, std::nullopt},
    };
    // Both rows must return true, even the host with a space, for which no URL can be built. Text
    // and raw flavour then keep the string exactly as given; just the URL format is missing.
    for (const auto &[text, encoded] : urls) {
        ASSERT_TRUE(ktWriteURLString(pasteboard, text, std::nullopt));
        // Compared in encoded form, because the point is the exact bytes: bücher.example has to
        // appear as xn--bcher-kva.example.
        EXPECT_EQ(pasteboard.url() ? std::optional(pasteboard.url()->toEncoded()) : std::nullopt, encoded) << text.toStdString();
        EXPECT_EQ(data.hasFormat(Pasteboard::URLType), encoded.has_value()) << text.toStdString();
        EXPECT_EQ(data.text(), text);
        EXPECT_EQ(data.data(u"CorePasteboardFlavorType 0x75726C20"_s), text.toUtf8());
    }
}

TEST(KTPasteboard, AnItemForAURLCarriesTheTitleOnlyWhenGiven)
{
    QMimeData plain;
    Pasteboard item(&plain);
    ktWriteURL(QUrl(u"https://example.org/x"_s), item);
    EXPECT_EQ(plain.text(), u"https://example.org/x"_s);
    EXPECT_EQ(item.url(), QUrl(u"https://example.org/x"_s));
    EXPECT_TRUE(plain.hasFormat(URLCorePboardType));
    EXPECT_FALSE(plain.hasFormat(URLNameCorePboardType));
    // Without a title ktWriteURL leaves this format out entirely, whereas ktWriteURLStrings
    // without titles still writes it with an empty title list.
    EXPECT_FALSE(plain.hasFormat(WebURLsWithTitlesPboardType));

    QMimeData titled;
    Pasteboard titledItem(&titled);
    ktWriteURL(QUrl(u"https://example.org/x"_s), titledItem, u"Title"_s);
    EXPECT_EQ(titled.data(URLNameCorePboardType), QByteArray("Title"));
    EXPECT_EQ(titledItem.propertyList(WebURLsWithTitlesPboardType)->toList().value(1).toStringList(), QStringList {u"Title"_s});
}

TEST(KTPasteboard, RichTextAndHTMLTypes)
{
    // The order is part of the expectation: RTF comes before HTML.
    EXPECT_EQ(ktRichTextOrHTMLTypes(), (QStringList {u"text/rtf"_s, u"text/html"_s}));
    EXPECT_FALSE(ktArrayContainsRichTextOrHTMLTypes({}));
    EXPECT_TRUE(ktArrayContainsRichTextOrHTMLTypes({u"text/plain"_s, u"text/html"_s}));
    QMimeData data;
    Pasteboard pasteboard(&data);
    ktWriteString(pasteboard, u"x"_s);
    EXPECT_FALSE(ktContainsRichTextOrHTMLTypes(pasteboard));
    // Changes the QMimeData behind the pasteboard's back; the next check passes because the
    // Pasteboard looks at the live data it wraps.
    data.setHtml(u"<b>x</b>"_s);
    EXPECT_TRUE(ktContainsRichTextOrHTMLTypes(pasteboard));
}

TEST(KTPasteboard, TheGeneralPasteboardIsTheClipboard)
{
    Pasteboard general = Pasteboard::general();
    ktWriteURLString(general, u"https://example.org"_s, u"Example"_s);
    // The clipboard owns this object and replaces it on the next write, so the pointer must not be
    // used after the ktWriteString below.
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clipboard);
    EXPECT_EQ(clipboard->text(), u"https://example.org"_s);
    EXPECT_EQ(clipboard->data(URLNameCorePboardType), QByteArray("Example"));
    EXPECT_EQ(ktReadURLString(general), u"https://example.org"_s);
    ktWriteString(general, u"plain"_s);
    EXPECT_EQ(ktReadString(general), u"plain"_s);
    EXPECT_FALSE(general.types().contains(URLNameCorePboardType));
}

// Later entries have no say: {"en-US", "ar"} is left to right although Arabic is in the list. A
// region such as -EG does not matter, and an empty list gives left to right.
TEST(KTWorkspace, LayoutDirectionFollowsTheFirstLanguage)
{
    EXPECT_EQ(ktLayoutDirectionForLanguages({u"ar-EG"_s, u"en-US"_s}), Qt::RightToLeft);
    EXPECT_EQ(ktLayoutDirectionForLanguages({u"he"_s}), Qt::RightToLeft);
    EXPECT_EQ(ktLayoutDirectionForLanguages({u"en-US"_s, u"ar"_s}), Qt::LeftToRight);
    EXPECT_EQ(ktLayoutDirectionForLanguages({}), Qt::LeftToRight);
}

// Catches what the desktop would open, so no file manager or browser starts.
class OpenedURLs : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by its name, so "open" must stay a slot taking a QUrl. The destructor
    // unregisters it, or Qt would keep pointing at a destroyed object.
    OpenedURLs() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~OpenedURLs() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

struct FileManagerCall
{
    QString method;
    QStringList uris;
    bool operator==(const FileManagerCall &) const = default;
};

TEST(KTWorkspace, RevealingAsksTheFileManagerAndFallsBackToOpeningTheFolder)
{
    QTemporaryDir folder;
    const QString file = folder.path() + u"/puzzle.puz"_s;
    const QString app = folder.path() + u"/Tool.app"_s;
    ASSERT_TRUE(touch(file));
    ASSERT_TRUE(QDir().mkpath(app));

    QList<FileManagerCall> calls;
    bool answers = true;
    platform::Workspace::setFileManagerCall([&](const QString &method, const QStringList &uris) {
        calls << FileManagerCall {method, uris};
        return answers;
    });
    OpenedURLs opened;

    revealFileInFinder(file);
    revealFileInFinder(QUrl::fromLocalFile(app));
    ASSERT_EQ(calls.size(), 2);
    // A plain file is asked for as an item, to be shown inside its folder; a directory, even one
    // ending in .app, is asked for as a folder.
    EXPECT_EQ(calls[0], (FileManagerCall {u"ShowItems"_s, {QUrl::fromLocalFile(file).toString()}}));
    EXPECT_EQ(calls[1], (FileManagerCall {u"ShowFolders"_s, {QUrl::fromLocalFile(app).toString()}})) << "a folder always opens as a folder here";
    EXPECT_TRUE(opened.urls.isEmpty());

    answers = false;
    revealFileInFinder(file);
    revealFileInFinder(QUrl::fromLocalFile(app));
    // The fallback for a file opens the folder around it, and for a folder the folder itself.
    EXPECT_EQ(opened.urls, (QList<QUrl> {QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(app)}));

    revealFileInFinder(QUrl(u"https://example.org"_s));
    // Two answered and two refused requests make four; the web address adds no fifth.
    EXPECT_EQ(calls.size(), 4) << "only local files are revealed";
    // The callback refers to locals of this test, so it has to go before they do.
    platform::Workspace::setFileManagerCall({});
}

TEST(KTWorkspace, RunningApplicationsAreThoseOwningTheirNameOnTheBus)
{
    QStringList asked;
    // Reports a single name as owned and notes each name it is asked for.
    platform::Workspace::setBusNameQuery([&](const QString &name) {
        asked << name;
        return name == u"org.example.Running"_s;
    });
    EXPECT_TRUE(ktApplicationIsRunningWithBundleIdentifier(u"org.example.Running"_s));
    EXPECT_FALSE(ktApplicationIsRunningWithBundleIdentifier(u"org.example.Stopped"_s));
    EXPECT_FALSE(ktApplicationIsRunningWithBundleIdentifier(QString()));
    // Three questions but two queries: the empty identifier is answered false without asking the
    // bus.
    EXPECT_EQ(asked.size(), 2);
    platform::Workspace::setBusNameQuery({});
}

class ActionTarget : public QObject, public platform::ActionHandlers
{
public:
    ActionTarget()
    {
        // The name has to match the one given to the button, as the click finds its handler
        // through it.
        setActionHandler(u"reveal:"_s, [this](QObject *) { ++count; });
    }
    int count = 0;
};

TEST(KTWorkspace, TheRevealButtonIsAFixedFlatImageButtonSendingItsAction)
{
    ActionTarget target;
    QToolButton *button = revealInFinderButton(16, &target, u"reveal:"_s);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_EQ(button->toolTip(), u"Show in File Manager"_s);
    EXPECT_EQ(button->accessibleName(), u"Show in File Manager"_s);
    // The two priorities work as a pair: hugging resists stretching beyond the natural width,
    // compression resistance resists shrinking below it.
    EXPECT_EQ(platform::contentHuggingPriority(button, Qt::Horizontal), 1000);
    EXPECT_EQ(platform::contentCompressionResistancePriority(button, Qt::Horizontal), 1000);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(target.count, 1);
    delete button;
}

class Sounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the overrides below, so that TearDown can put the caller's values back for
        // later tests.
        m_previous = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS")};
        m_home = m_folder.path() + u"/home"_s;
        m_system = m_folder.path() + u"/system"_s;
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home));
        // Two entries, of which the first is not absolute. The XDG base directory rules have such
        // entries ignored, so ktSoundFolders must list the second alone.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(u"relative:"_s + m_system));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_previous.first);
        qputenv("XDG_DATA_DIRS", m_previous.second);
    }
    QTemporaryDir m_folder;
    std::pair<QByteArray, QByteArray> m_previous;
    QString m_home;
    QString m_system;
};

TEST_F(Sounds, AreListedFromTheSoundFoldersInOrder)
{
    ASSERT_TRUE(touch(m_home + u"/sounds/Pop.oga"_s));
    ASSERT_TRUE(touch(m_home + u"/sounds/Bell.wav"_s));
    ASSERT_TRUE(touch(m_home + u"/sounds/readme.txt"_s));
    ASSERT_TRUE(touch(m_system + u"/sounds/Glass.ogg"_s));
    ASSERT_TRUE(QDir().mkpath(m_system + u"/sounds/theme.wav"_s)) << "a folder of a sound's name";
    // The link's target does not exist, which gives a name with no readable file behind it.
    ASSERT_TRUE(QFile::link(m_folder.path() + u"/gone.wav"_s, m_system + u"/sounds/Dangling.wav"_s));

    EXPECT_EQ(ktSoundFolders(), (QStringList {m_home + u"/sounds"_s, m_system + u"/sounds"_s}));
    // Folders keep their order, home before system, and names are sorted within each: Bell
    // precedes Pop though Pop was made first. The suffix alone decides here, so the dangling link
    // and the folder theme.wav are listed while readme.txt is not.
    EXPECT_EQ(ktAvailableSoundNames(), (QStringList {u"Bell"_s, u"Pop"_s, u"Dangling"_s, u"Glass"_s, u"theme"_s}));
    EXPECT_EQ(ktAvailableSoundsIndex().value(u"Glass"_s), m_system + u"/sounds/Glass.ogg"_s);

    // Names that resolve to no readable file are left out.
    const QList<KTSound> sounds = ktAvailableSounds();
    QStringList names;
    for (const KTSound &sound : sounds)
        names << sound.boundName();
    // Dangling and theme drop out at this stage, since a KTSound needs a real file.
    EXPECT_EQ(names, (QStringList {u"Bell"_s, u"Pop"_s, u"Glass"_s}));
    EXPECT_EQ(KTSound::named(u"Pop"_s), (KTSound {u"Pop"_s, m_home + u"/sounds/Pop.oga"_s}));
    EXPECT_EQ(KTSound::named(u"Dangling"_s), std::nullopt);
    EXPECT_EQ(KTSound::named(u"readme"_s), std::nullopt);
}

} // namespace

#include "KTWorkspaceTest.moc"
