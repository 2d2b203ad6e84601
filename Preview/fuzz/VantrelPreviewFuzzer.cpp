// Feeds arbitrary bytes to the preview as a file of each puzzle kind (the name alone chooses the reader), then
// lays the printed page out and draws it small, as the thumbnailer does for every file a user browses.
#include <Preview/PreviewImage.h>
#include <Preview/PreviewViewController.h>

#include <Gridscape/Preferences/StoredColorDefaults.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
QTemporaryDir *folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: a static one ends after Qt's thread storage, which orphans the font caches of every
    // drawing and reads as a leak at exit. The process's end frees it all.
    new QApplication(*argc, *argv);
    installGridscapeServices();
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &extension : {u"vantrel"_s, u"puz"_s, u"nytjson"_s, u"uclickxml"_s}) {
        const QString path = folder->filePath(u"input."_s + extension);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
        file.close();
        PreviewViewController controller;
        bool answered = false;
        bool shown = false;
        controller.preparePreviewOfFileAtURL(QUrl::fromLocalFile(path), [&](const std::optional<platform::Error> &error) {
            answered = true;
            shown = !error;
        });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (shown && renderPreviewImage(controller.view(), 64).isNull())
            std::abort();
    }
    return 0;
}
