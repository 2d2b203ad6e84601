// The file picker: what it shows, choosing through a scripted panel, clearing and the default file, and the
// open panel's proxy that disables the files a handler refuses.

#include <KTUIKit/Controllers/KTFilePicker.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Panels/OpenPanel.h>

#include <ScriptedOpenPanelRunner.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using vantrel::test::ScriptedOpenPanelRunner;

namespace
{

// Each test gets a new fixture: its own temporary folder holding two files, and a scripted runner
// in place of the real open panel. A test queues the panel's answers in runner->choices and reads
// back what the picker asked for from runner->panels.
class KTFilePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and gtest skips the test body, so no test runs on a
        // folder that could not be made.
        ASSERT_TRUE(folder.isValid());
        runner = ScriptedOpenPanelRunner::install();
        // The entry's Name differs from its file name, so a label of "Plain Editor" can only come
        // from reading the entry, not from the URL. Name[xx] is a translation that must not be
        // picked up in place of the plain Name.
        editor = write(u"editor.desktop"_s, "[Desktop Entry]\nType=Application\nName=Plain Editor\nName[xx]=Other\nExec=true\nIcon=text-editor\n");
        other = write(u"notes.txt"_s, "notes");
    }
    // Undoes SetUp's install, so a later test in the same process does not meet this test's
    // runner.
    void TearDown() override { ScriptedOpenPanelRunner::uninstall(); }

    // Returns the URL in the form the tests compare with the picker's. The file is closed, and so
    // flushed, when the local QFile goes, before the caller uses the URL. The open is checked with
    // EXPECT because gtest's ASSERT macros need a function returning void.
    QUrl write(const QString &name, const QByteArray &data)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    }

    static QString label(const KTFilePicker &picker) { return picker.fileLabelTextField()->text(); }
    // Asks isHidden() and not isVisible(): the pickers here are never shown on screen, and a child
    // of an unshown widget is not visible even when nothing has hidden it.
    static bool clearShown(const KTFilePicker &picker) { return !picker.clearFileButton()->isHidden(); }

    // Removed with its contents when the fixture is destroyed, so tests can add files without
    // cleaning up.
    QTemporaryDir folder;
    std::shared_ptr<ScriptedOpenPanelRunner> runner;
    QUrl editor;
    QUrl other;
};

TEST_F(KTFilePickerTest, DefaultsSuitChoosingAnApplication)
{
    KTFilePicker picker;
    // Stops the test before a null view is used below.
    ASSERT_TRUE(picker.containerView() && picker.chooseFileButton() && picker.fileIconView() && picker.fileLabelTextField() && picker.clearFileButton());
    ASSERT_EQ(picker.allowedContentTypes.size(), 1);
    EXPECT_EQ(picker.allowedContentTypes.first().preferredMIMEType(), u"application/x-desktop"_s);
    EXPECT_EQ(picker.directoryURL, QUrl::fromLocalFile(u"/usr/share/applications"_s));
    EXPECT_EQ(picker.defaultFileLabelText, u"No editor selected"_s);
    EXPECT_EQ(label(picker), u"No editor selected"_s);
    EXPECT_FALSE(picker.defaultFileIcon.isNull());
    EXPECT_FALSE(clearShown(picker));
    // QMarginsF takes left, top, right, bottom, so the picker's right inset is 0 and the others 2.
    // The container view has insets of its own, 8 on each side.
    EXPECT_EQ(picker.alignmentRectInsets(), QMarginsF(2, 2, 0, 2));
    EXPECT_EQ(dynamic_cast<platform::LayoutHooks *>(picker.containerView())->alignmentRectInsets(), QMarginsF(8, 8, 8, 8));
    // This picker has no parent, unlike the ones that do open a panel in the tests below, so the
    // runner must record no request.
    picker.chooseFile();
    EXPECT_TRUE(runner->panels.isEmpty()) << "without a window nothing happens";
}

struct DisplayCase
{
    // Becomes the last part of the generated test name, so it must be unique among the cases and
    // hold only letters, digits and underscores.
    const char *name;
    // Which file is chosen and which is the default: "editor", "other", "missing" or "".
    const char *chosen;
    const char *defaultFile;
    bool fullPath;
    // The expected label: a file's display name, its full path, or the default text.
    enum class Label { EditorName, OtherName, EditorPath, DefaultText } label;
    bool clearShown;
};

// Inherits the fixture as well, so each case runs with its own folder and files.
class KTFilePickerDisplay : public KTFilePickerTest, public ::testing::WithParamInterface<DisplayCase>
{
};

TEST_P(KTFilePickerDisplay, ShowsTheChosenOrDefaultFile)
{
    const DisplayCase &c = GetParam();
    // Turns a case's word into a URL: an empty word means no file at all, while "missing" falls
    // through to a URL inside the folder for a file that is never written.
    const auto url = [&](const char *which) -> std::optional<QUrl> {
        const QString name = QString::fromUtf8(which);
        if (name.isEmpty())
            return std::nullopt;
        if (name == u"editor"_s)
            return editor;
        if (name == u"other"_s)
            return other;
        return QUrl::fromLocalFile(folder.filePath(u"gone.desktop"_s));
    };
    KTFilePicker picker;
    // Set before the URLs, so the label is made with this choice already in place.
    picker.showsFileFullPath = c.fullPath;
    picker.setFileURL(url(c.chosen));
    picker.setDefaultFileURL(url(c.defaultFile));
    // Sets the file again now that the default is known. In DefaultOnly, fileURL() is by then the
    // adopted default, so editor itself is passed back in, and the clear button must still stay
    // hidden.
    picker.setFileURL(picker.fileURL());
    switch (c.label) {
    case DisplayCase::Label::EditorName:
        EXPECT_EQ(label(picker), u"Plain Editor"_s) << "a desktop entry shows its name";
        break;
    case DisplayCase::Label::OtherName:
        EXPECT_EQ(label(picker), u"notes.txt"_s);
        break;
    case DisplayCase::Label::EditorPath:
        EXPECT_EQ(label(picker), editor.toLocalFile());
        break;
    case DisplayCase::Label::DefaultText:
        EXPECT_EQ(label(picker), u"No editor selected"_s);
        break;
    }
    EXPECT_EQ(clearShown(picker), c.clearShown);
    // Holds in every case, including a missing file and no file at all: the icon view is never
    // left empty.
    EXPECT_FALSE(picker.fileIconView()->pixmap().isNull());
}

// The clear button goes with a chosen file that differs from the default. ChosenEqualsDefault
// therefore hides it, while MissingFile shows it although the label falls back to the default
// text, since there is still a chosen URL to clear.
INSTANTIATE_TEST_SUITE_P(Files, KTFilePickerDisplay,
    ::testing::Values(DisplayCase {"Chosen", "editor", "", false, DisplayCase::Label::EditorName, true},
        DisplayCase {"ChosenPlainFile", "other", "editor", false, DisplayCase::Label::OtherName, true},
        DisplayCase {"DefaultOnly", "", "editor", false, DisplayCase::Label::EditorName, false},
        DisplayCase {"ChosenEqualsDefault", "editor", "editor", false, DisplayCase::Label::EditorName, false},
        DisplayCase {"MissingFile", "missing", "", false, DisplayCase::Label::DefaultText, true},
        DisplayCase {"FullPath", "editor", "", true, DisplayCase::Label::EditorPath, true},
        DisplayCase {"Nothing", "", "", false, DisplayCase::Label::DefaultText, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KTFilePickerTest, ChoosingClearingAndAdoptingTheDefaultTellTheHandler)
{
    QWidget window;
    // The window owns the picker and gives it the window its panel needs.
    auto *picker = new KTFilePicker(&window);
    QList<std::optional<QUrl>> told;
    picker->selectionHandler = [&](KTFilePicker *sender, const std::optional<QUrl> &url) {
        EXPECT_EQ(sender, picker);
        told.append(url);
    };
    picker->setDefaultFileURL(editor);
    EXPECT_EQ(picker->fileURL(), editor) << "nothing chosen: the default is adopted";
    // The handler is called once for the adoption, but with no URL: it hears that nothing is
    // chosen, not which default took its place.
    EXPECT_EQ(told, (QList<std::optional<QUrl>> {std::nullopt}));
    EXPECT_FALSE(clearShown(*picker));

    picker->enabledFilesHandler = [&](const QUrl &url) { return url != other; };
    // Two answers, used in turn: the button click gets notes.txt, the later chooseFile() gets an
    // empty list, which stands for cancelling. The script returns notes.txt although the handler
    // refuses it, and the picker takes what the panel returns.
    runner->choices = {{other}, {}};
    picker->chooseFileButton()->performClick();
    ASSERT_EQ(runner->panels.size(), 1);
    // A reference into the list of panels, so it must not be used after the second chooseFile()
    // below, when the list may grow and move its elements.
    const platform::OpenPanelOptions &options = runner->panels.first().options;
    EXPECT_EQ(runner->panels.first().window, &window);
    EXPECT_EQ(options.mimeTypeFilters, QStringList {u"application/x-desktop"_s});
    EXPECT_EQ(options.directoryURL, picker->directoryURL);
    EXPECT_FALSE(options.allowsMultipleSelection);
    ASSERT_TRUE(options.enabledFilesHandler);
    EXPECT_FALSE(options.enabledFilesHandler(other));
    EXPECT_TRUE(options.enabledFilesHandler(editor));
    EXPECT_EQ(picker->fileURL(), other);
    EXPECT_EQ(told.last(), other);
    EXPECT_TRUE(clearShown(*picker));

    picker->chooseFile();
    // The two entries are the nullopt from adopting the default and notes.txt from the first
    // panel.
    EXPECT_EQ(told.size(), 2) << "a cancelled panel tells nothing";
    EXPECT_EQ(picker->fileURL(), other);

    const QUrl newDefault = write(u"second.desktop"_s, "[Desktop Entry]\nName=Second\n");
    picker->setDefaultFileURL(newDefault);
    EXPECT_EQ(picker->fileURL(), other) << "a chosen file stays";
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(label(*picker), u"notes.txt"_s);

    // Clearing drops the chosen file and falls back to the newest default. The last entry told was
    // notes.txt, so finding nullopt there shows that the handler was called again.
    picker->clearFileButton()->performClick();
    EXPECT_EQ(picker->fileURL(), newDefault);
    EXPECT_EQ(told.last(), std::nullopt) << "clearing tells nothing, though the default is now the file";
    EXPECT_EQ(label(*picker), u"Second"_s);
    EXPECT_FALSE(clearShown(*picker));
}

TEST_F(KTFilePickerTest, PanelProxyDisablesRefusedFilesButNotFolders)
{
    QDir(folder.path()).mkdir(u"sub.desktop"_s);
    QFileSystemModel model;
    // Made before setRootPath(), so the signal cannot be missed. The model reads folders in the
    // background, and its rows are there only once the folder has loaded.
    QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = model.setRootPath(folder.path());
    ASSERT_TRUE(loaded.wait(5000));
    platform::OpenPanelEnabledFilesProxy proxy([](const QUrl &url) { return url.fileName().endsWith(u".desktop"_s); });
    proxy.setSourceModel(&model);
    const QModelIndex proxyRoot = proxy.mapFromSource(root);
    // Keyed by name because the test does not rely on the order of the rows.
    QMap<QString, Qt::ItemFlags> flags;
    for (int row = 0; row < proxy.rowCount(proxyRoot); ++row) {
        const QModelIndex index = proxy.index(row, 0, proxyRoot);
        flags.insert(index.data().toString(), proxy.flags(index));
    }
    ASSERT_EQ(flags.size(), 3);
    // Masks out the other flags the model sets, so only being enabled and selectable is compared.
    const Qt::ItemFlags usable = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    EXPECT_EQ(flags.value(u"editor.desktop"_s) & usable, usable);
    EXPECT_EQ(flags.value(u"notes.txt"_s) & usable, Qt::ItemFlags()) << "refused: neither enabled nor selectable";
    EXPECT_EQ(flags.value(u"sub.desktop"_s) & usable, usable) << "folders stay open";
    // With an empty handler nothing is refused: notes.txt, disabled by the first proxy, is usable
    // here.
    platform::OpenPanelEnabledFilesProxy everything({});
    everything.setSourceModel(&model);
    const QModelIndex notes = everything.mapFromSource(model.index(folder.filePath(u"notes.txt"_s)));
    EXPECT_EQ(everything.flags(notes) & usable, usable);
}

} // namespace
