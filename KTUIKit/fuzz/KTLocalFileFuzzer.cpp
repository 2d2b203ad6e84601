// Feeds arbitrary drags and pastes to the local-file reading: the input is a list of (type, bytes) entries put on a
// pasteboard (URI lists, GIF and other image data, rich text, the promised-content marker), read in both modes,
// with and without a type restriction. Temporary files go to a folder private to the run, emptied after each input.
#include <KTUIKit/Images/KTLocalFile.h>

#include <Platform/UI/Services/Pasteboard.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace
{

const char *const kTypes[]
    = {"text/uri-list", "image/gif", "image/png", "text/html", "text/rtf", "com.apple.pasteboard.promised-file-content-type", "image/jpeg", "image/bmp"};
std::filesystem::path s_temporary;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char folder[] = "/tmp/KTLocalFileFuzzer-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    s_temporary = folder;
    ::setenv("TMPDIR", folder, 1);
    // Image readers are plug-ins, which need the application object.
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QMimeData mime;
    size_t at = 0;
    // Entries: one type byte, a two-byte length, then that many bytes (cut short at the end of the input).
    while (at + 3 <= size) {
        const char *type = kTypes[data[at] % std::size(kTypes)];
        const size_t length = std::min<size_t>(size - at - 3, size_t(data[at + 1]) << 8 | data[at + 2]);
        mime.setData(QString::fromLatin1(type), QByteArray(reinterpret_cast<const char *>(data + at + 3), qsizetype(length)));
        at += 3 + length;
    }
    const platform::Pasteboard pasteboard(&mime);
    for (const bool favoringText : {false, true}) {
        (void)KTLocalFile::canRequestLocalFile(pasteboard, favoringText);
        for (const QString &path : KTLocalFile::readLocalFilePaths(pasteboard, favoringText, std::nullopt)) {
            // Only paths of files: never a folder, and never a URL's path that was not a local file URL.
            if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || QFileInfo(path).isDir())
                __builtin_trap();
        }
    }
    (void)KTLocalFile::readLocalFilePaths(pasteboard, false, QStringLiteral("image/png"));
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(s_temporary, error))
        std::filesystem::remove_all(entry.path(), error);
    return 0;
}
