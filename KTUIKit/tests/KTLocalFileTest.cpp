// Local files: the kit's temporary image files and their clean-up, the shared image picker, and the local files
// read from what a drag or a paste offers.

#include <KTUIKit/Images/KTImagePicker.h>
#include <KTUIKit/Images/KTLocalFile.h>

#include <Platform/Core/Files/UserTemporaryFolder.h>
#include <Platform/UI/Services/Pasteboard.h>

#include "ImageWellTestSupport.h"
#include <ScriptedOpenPanelRunner.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>

#include <filesystem>

using namespace Qt::StringLiterals;
using vantrel::test::ScopedTemporaryLocation;
namespace fs = std::filesystem;

namespace
{

class KTLocalFileTest : public ::testing::Test
{
protected:
    ScopedTemporaryLocation temporary;

    QString userFolder() const { return QFile::decodeName(QByteArray::fromStdString(platform::userTemporaryFolder().value().string())); }
};

TEST_F(KTLocalFileTest, TemporaryImageFilesAreNamedRecognisedAndCleanedUpAfterADay)
{
    const auto image = KTImage::fromData(vantrel::test::pngData(QSize(8, 4)));
    ASSERT_TRUE(image);
    const std::optional<QString> path = KTLocalFile::temporaryFileForImage(*image);
    ASSERT_TRUE(path);
    const QFileInfo info(*path);
    EXPECT_EQ(info.absolutePath(), userFolder());
    EXPECT_TRUE(info.fileName().startsWith(u"KTLocalFile-"_s));
    EXPECT_EQ(info.fileName().size(), QString(u"KTLocalFile-"_s).size() + 36 + 4) << "a UUID and \".png\"";
    EXPECT_TRUE(info.fileName().endsWith(u".png"_s));
    const auto written = KTImage::fromContentsOfFile(*path);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->nativeFormatMIMEType(), u"image/png"_s);
    EXPECT_EQ(written->size(), QSizeF(8, 4));
    const std::optional<QString> jpeg = KTLocalFile::temporaryFileForImage(*image, KTBitmapImageFileType::jpeg, QSizeF(4, 2));
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->endsWith(u".jpeg"_s) || jpeg->endsWith(u".jpg"_s)) << jpeg->toStdString();
    EXPECT_NE(*jpeg, *path);

    for (const auto &[name, temporaryFile] : {std::pair {u"/tmp/KTLocalFile-1234.png"_s, true}, std::pair {u"KT-QKFILE-TEMP-x.gif"_s, true},
             std::pair {u"/tmp/KTLocalFile-/photo.png"_s, false}, std::pair {u"/home/u/photo.png"_s, false}, std::pair {u"ktlocalfile-1.png"_s, false}})
        EXPECT_EQ(KTLocalFile::isTemporaryImageFile(name), temporaryFile) << name.toStdString();

    // The launch-time clean-up takes files as well as folders, once they are a day old.
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(path->toStdString(), twoDaysAgo);
    platform::removeStaleUserTemporaryItems();
    EXPECT_FALSE(QFile::exists(*path));
    EXPECT_TRUE(QFile::exists(*jpeg)) << "a fresh file stays";
}

TEST_F(KTLocalFileTest, MimeTypeOfThePathsFileName)
{
    KTLocalFile file;
    EXPECT_EQ(file.mimeType(), std::nullopt);
    file.originalFilepath = u"/pictures/cat.JPG"_s;
    EXPECT_EQ(file.mimeType(), u"image/jpeg"_s);
    file.originalFilepath = u"/pictures/anim.gif"_s;
    EXPECT_EQ(file.mimeType(), u"image/gif"_s);
}

TEST_F(KTLocalFileTest, ImagePickerOpensWhereTheLastChoiceWasMade)
{
    const auto runner = vantrel::test::ScriptedOpenPanelRunner::install();
    const auto picker = std::make_shared<KTImagePicker>();
    QWidget window;
    const QUrl first = QUrl::fromLocalFile(u"/pictures/2024/cat.png"_s);
    const QUrl second = QUrl::fromLocalFile(u"/pictures/2025/dog.jpeg"_s);
    runner->choices = {{first}, {second}, {}};
    QList<QList<QUrl>> answers;
    const auto record = [&](const QList<QUrl> &urls) { answers.append(urls); };

    picker->beginPickerSheetModal(&window, false, record);
    picker->beginPickerSheetModal(&window, true, record);
    picker->beginPickerSheetModal(&window, false, record);
    vantrel::test::ScriptedOpenPanelRunner::uninstall();

    ASSERT_EQ(runner->panels.size(), 3);
    EXPECT_EQ(answers, (QList<QList<QUrl>> {{first}, {second}, {}}));
    EXPECT_EQ(runner->panels[0].window, &window);
    EXPECT_TRUE(runner->panels[0].options.directoryURL.isEmpty()) << "the first panel opens wherever the dialog likes";
    EXPECT_EQ(runner->panels[1].options.directoryURL, first) << "the next opens at the file chosen last";
    EXPECT_EQ(runner->panels[2].options.directoryURL, second);
    EXPECT_FALSE(runner->panels[0].options.allowsMultipleSelection);
    EXPECT_TRUE(runner->panels[1].options.allowsMultipleSelection);
    EXPECT_TRUE(runner->panels[0].options.mimeTypeFilters.contains(u"image/png"_s));
    EXPECT_FALSE(runner->panels[0].options.mimeTypeFilters.contains(u"text/plain"_s));
    EXPECT_EQ(picker->lastSelectedFile(), second) << "a cancelled panel leaves the last choice";
    EXPECT_EQ(KTImagePicker::shared(), KTImagePicker::shared());
}

// --- Local files on pasteboards --------------------------------------------------------------------------

enum class Expect { Nothing, Paths, TemporaryGIF, TemporaryPNG };

struct PasteboardCase
{
    const char *name;
    std::function<void(QMimeData &, const QString &folder)> fill;
    bool favoringText = false;
    std::optional<QString> restrictedTo;
    bool canRequest = false;
    Expect expect = Expect::Nothing;
    // File names (inside the case's folder) expected, in order, for Expect::Paths.
    QStringList files {};
};

class KTLocalFilePasteboard : public KTLocalFileTest, public ::testing::WithParamInterface<PasteboardCase>
{
};

QByteArray uriList(const QStringList &uris)
{
    return uris.join(u"\r\n"_s).toUtf8() + "\r\n";
}

QString fileURI(const QString &folder, const QString &name)
{
    return QUrl::fromLocalFile(folder + u'/' + name).toString(QUrl::FullyEncoded);
}

TEST_P(KTLocalFilePasteboard, ReadsLocalFiles)
{
    const PasteboardCase &c = GetParam();
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    for (const QString &name : {u"a.png"_s, u"b.txt"_s, u"link.webloc"_s, u"note.textClipping"_s})
        QFile(files.filePath(name)).open(QIODevice::WriteOnly);
    QDir(files.path()).mkdir(u"folder"_s);
    QMimeData data;
    c.fill(data, files.path());
    const platform::Pasteboard pasteboard(&data);

    EXPECT_EQ(KTLocalFile::canRequestLocalFile(pasteboard, c.favoringText, c.restrictedTo), c.canRequest);
    int calls = 0;
    QStringList paths;
    KTLocalFile::requestLocalFiles(pasteboard, false, c.favoringText, c.restrictedTo, [&](const QStringList &found) {
        ++calls;
        paths = found;
    });
    EXPECT_EQ(calls, 1) << "the handler is called once, at once";
    switch (c.expect) {
    case Expect::Nothing:
        EXPECT_TRUE(paths.isEmpty()) << paths.join(u", "_s).toStdString();
        break;
    case Expect::Paths: {
        QStringList expected;
        for (const QString &name : c.files)
            expected.append(files.filePath(name));
        EXPECT_EQ(paths, expected);
        break;
    }
    case Expect::TemporaryGIF:
    case Expect::TemporaryPNG: {
        ASSERT_EQ(paths.size(), 1);
        const QFileInfo info(paths.first());
        EXPECT_EQ(info.absolutePath(), userFolder());
        EXPECT_TRUE(KTLocalFile::isTemporaryImageFile(paths.first()));
        EXPECT_EQ(info.suffix(), c.expect == Expect::TemporaryGIF ? u"gif"_s : u"png"_s);
        const auto image = KTImage::fromContentsOfFile(paths.first());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->isAnimatable(), c.expect == Expect::TemporaryGIF);
        break;
    }
    }
}

const auto fileURLs = [](QStringList names) {
    return [names](QMimeData &data, const QString &folder) {
        QStringList uris;
        for (const QString &name : names)
            uris.append(name.contains(u':') ? name : fileURI(folder, name));
        data.setData(u"text/uri-list"_s, uriList(uris));
    };
};

INSTANTIATE_TEST_SUITE_P(Cases, KTLocalFilePasteboard,
    ::testing::Values(
        PasteboardCase {"RichTextOnly", [](QMimeData &data, const QString &) { data.setData(u"text/rtf"_s, "{\\rtf1 x}"); }, false, std::nullopt, false},
        PasteboardCase {"FileAndHTMLFavoringText",
            [](QMimeData &data, const QString &folder) {
                fileURLs({u"a.png"_s})(data, folder);
                data.setHtml(u"<b>x</b>"_s);
            },
            true, std::nullopt, false, Expect::Paths, {u"a.png"_s}},
        PasteboardCase {"FileAndHTML",
            [](QMimeData &data, const QString &folder) {
                fileURLs({u"a.png"_s})(data, folder);
                data.setHtml(u"<b>x</b>"_s);
            },
            false, std::nullopt, true, Expect::Paths, {u"a.png"_s}},
        PasteboardCase {"FolderAmongFiles", fileURLs({u"folder"_s, u"b.txt"_s}), false, std::nullopt, true, Expect::Paths, {u"b.txt"_s}},
        PasteboardCase {"WeblocAndClippingFavoringText", fileURLs({u"link.webloc"_s, u"note.textClipping"_s}), true, std::nullopt, true},
        PasteboardCase {"WeblocAndClipping", fileURLs({u"link.webloc"_s, u"note.textClipping"_s}), false, std::nullopt, true, Expect::Paths,
            {u"link.webloc"_s, u"note.textClipping"_s}},
        PasteboardCase {"PromisedWebLocationFavoringText",
            [](QMimeData &data, const QString &folder) {
                fileURLs({u"a.png"_s})(data, folder);
                data.setData(u"com.apple.pasteboard.promised-file-content-type"_s, "com.apple.web-internet-location");
            },
            true, std::nullopt, false, Expect::Paths, {u"a.png"_s}},
        PasteboardCase {"AnimatedGIF", [](QMimeData &data, const QString &) { data.setData(u"image/gif"_s, vantrel::test::gifData(3)); }, false, std::nullopt,
            true, Expect::TemporaryGIF},
        PasteboardCase {"OneFrameGIF", [](QMimeData &data, const QString &) { data.setData(u"image/gif"_s, vantrel::test::gifData(1)); }, false, std::nullopt,
            true, Expect::TemporaryPNG},
        PasteboardCase {"ImageFavoringTextWithRichText",
            [](QMimeData &data, const QString &) {
                data.setData(u"image/png"_s, vantrel::test::pngData(QSize(4, 4)));
                data.setData(u"text/rtf"_s, "{\\rtf1 x}");
            },
            true, std::nullopt, false},
        PasteboardCase {"PNGRestrictionSkipsFileURLs",
            [](QMimeData &data, const QString &folder) {
                fileURLs({u"a.png"_s})(data, folder);
                data.setData(u"image/png"_s, vantrel::test::pngData(QSize(4, 4)));
            },
            false, u"image/png"_s, true, Expect::TemporaryPNG},
        PasteboardCase {"RestrictionToATypeNotOffered", fileURLs({u"a.png"_s}), false, u"image/png"_s, false},
        // A URI list names any URL: a web link's path or another computer's file is no local file.
        PasteboardCase {"WebLinkAmongFiles", fileURLs({u"https://example.org/etc/passwd"_s, u"b.txt"_s, u"ftp://example.org/a.png"_s}), false, std::nullopt,
            true, Expect::Paths, {u"b.txt"_s}},
        PasteboardCase {"OtherHostsFile", fileURLs({u"file://otherhost/etc/passwd"_s}), false, std::nullopt, true},
        PasteboardCase {"LocalhostFile",
            [](QMimeData &data, const QString &folder) { data.setData(u"text/uri-list"_s, uriList({u"file://localhost"_s + folder + u"/b.txt"_s})); }, false,
            std::nullopt, true, Expect::Paths, {u"b.txt"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTLocalFileTypes, UriListThenTheImageTypesQtReadsAndNoMacOnlyTypes)
{
    const QStringList types = KTLocalFile::localFileDraggingTypes();
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.first(), u"text/uri-list"_s);
    QStringList images;
    for (const QByteArray &type : QImageReader::supportedMimeTypes())
        images.append(QString::fromLatin1(type));
    EXPECT_EQ(types.mid(1), images);
    EXPECT_TRUE(types.contains(u"image/gif"_s));
    EXPECT_FALSE(types.contains(u"com.apple.pasteboard.promised-file-content-type"_s));
}

} // namespace
