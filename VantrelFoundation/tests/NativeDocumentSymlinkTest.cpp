// A puzzle opened through a symbolic link (a library folder linked into place, a synced folder) is saved to
// the file the link leads to, and the link stays a link.

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// A puzzle parsed from the golden file is given a link as its local URL and written back; the test
// then checks the link and the file behind it separately, so a save that replaced the link with a
// regular file would fail.
TEST(NativeDocumentSymlinkTest, WriteBackThroughALinkChangesTheTargetAndKeepsTheLink)
{
    QFile golden(QStringLiteral(VANTREL_TEST_DATA_DIR "/native-minimal.vantrel"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(golden.readAll());
    ASSERT_TRUE(puzzle);

    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(u"library"_s)));
    const QString target = folder.filePath(u"library/Daily.vantrel"_s);
    const QString link = folder.filePath(u"Daily.vantrel"_s);
    {
        // The inner scope closes the file, which flushes the stale JSON to disk before the
        // write-back runs.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{\"stale\": true}");
    }
    // A relative link target is resolved against the folder holding the link, not the working
    // directory, so this one leads to library/Daily.vantrel inside the temporary folder.
    ASSERT_TRUE(QFile::link(u"library/Daily.vantrel"_s, link));

    puzzle->setTitle(u"Saved through a link"_s);
    puzzle->setLocalPuzzleURL(QUrl::fromLocalFile(link));
    EXPECT_EQ(CrosswordPuzzleDocument::writeBackToLocalFile(*puzzle), std::nullopt);

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Reading by the target's own path shows that the stale bytes were replaced there.
    EXPECT_EQ(bytes, CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    EXPECT_EQ(CrosswordPuzzleDocument::fromVantrelJSONData(bytes)->title(), u"Saved through a link"_s);
}
