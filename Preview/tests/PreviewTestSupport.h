#pragma once

// Puzzle files for the preview's tests: the project's own sample documents and the outside fixtures, staged
// under the name that chooses their reader.

#include "TestSupport.h"

#include <Preview/PreviewViewController.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace vantrel::preview::test
{

/** A puzzle file: the project's sample (`fixture` false) or an outside fixture, and the extension it is read by. */
struct PuzzleSource
{
    const char *name;
    bool fixture;
    const char *path;
    const char *extension;
};

/** A copy of `source` in `folder` named by its extension; nothing when the outside fixtures are absent. */
inline std::optional<QString> stagePuzzle(const QTemporaryDir &folder, const PuzzleSource &source)
{
    QString original;
    if (source.fixture) {
        const auto fixtures = ::vantrel::test::fixturesDir();
        if (!fixtures)
            return std::nullopt;
        original = QString::fromStdString((*fixtures / source.path).string());
    } else {
        original = QStringLiteral(VANTREL_FOUNDATION_TEST_DATA "/") + QString::fromUtf8(source.path);
    }
    const QString staged = folder.filePath(QString::fromUtf8(source.name) + u'.' + QString::fromUtf8(source.extension));
    QFile::remove(staged);
    if (!QFile::copy(original, staged))
        return std::nullopt;
    return staged;
}

/** Writes `bytes` to `path`; false when it cannot. */
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/** The project's sample with entries, a black square and a blank white square, for probing drawn pages. */
inline const PuzzleSource SampleDocument {"Sample", false, "native-full.vantrel", "vantrel"};

struct Answer
{
    int calls = 0;
    std::optional<platform::Error> error;
};

// Asks for the preview of `path` and runs the event loop until the answer comes, then a little longer, so that a
// second answer would be seen too.
inline Answer prepare(PreviewViewController &controller, const QString &path)
{
    Answer answer;
    controller.preparePreviewOfFileAtURL(QUrl::fromLocalFile(path), [&answer](const std::optional<platform::Error> &error) {
        ++answer.calls;
        answer.error = error;
    });
    EXPECT_EQ(answer.calls, 0) << "answered before returning";
    for (int round = 0; round < 100 && answer.calls == 0; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return answer;
}

} // namespace vantrel::preview::test
