// vantrel-thumbnailer: writes a puzzle file's preview page as a PNG for file managers (freedesktop
// thumbnailers: `vantrel-thumbnailer -s <size> <input> <output>`). It runs on every puzzle file a user browses,
// often inside a sandbox, so it bounds its own time, memory and output before reading anything, writes nothing
// but the PNG, and reads nothing of the user's settings.

#include <Preview/PreviewImage.h>
#include <Preview/PreviewViewController.h>

#include <Gridscape/Preferences/StoredColorDefaults.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

using namespace Qt::StringLiterals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_THUMBNAILER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VANTREL_THUMBNAILER_SANITIZED 1
#endif
#endif

namespace
{
constexpr int MinimumSize = 16;
constexpr int MaximumSize = 2048;
constexpr rlim_t CPUSeconds = 10;
constexpr unsigned WallSeconds = 15;
constexpr rlim_t MaximumOutputBytes = rlim_t(32) << 20;
// About eight times the address space a 21 × 21 puzzle at 2048 pixels needs in a release build (measured: it
// draws within 130 MiB and fails at 120 MiB, most of it the libraries mapped, the fonts and the threads' stacks).
constexpr rlim_t MaximumAddressSpace = rlim_t(1024) << 20;

// Sets the soft limit to `value` and the hard one to `hard`, lowering only: a limit the caller set tighter stays.
void setLimit(int resource, rlim_t value, rlim_t hard)
{
    rlimit limit {};
    if (::getrlimit(resource, &limit) != 0)
        return;
    if (limit.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, limit.rlim_max);
        value = std::min(value, limit.rlim_max);
    }
    limit.rlim_cur = value;
    limit.rlim_max = hard;
    ::setrlimit(resource, &limit);
}

void setLimits()
{
    // SIGXCPU at the soft limit ends the program; the hard one, a second later, is the kernel's SIGKILL.
    setLimit(RLIMIT_CPU, CPUSeconds, CPUSeconds + 1);
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_FSIZE, MaximumOutputBytes, MaximumOutputBytes);
#ifndef VANTREL_THUMBNAILER_SANITIZED
    // The sanitizers reserve terabytes of address space up front.
    setLimit(RLIMIT_AS, MaximumAddressSpace, MaximumAddressSpace);
#endif
    // The default action of SIGALRM ends the process: no half-written output stays (QSaveFile).
    ::alarm(WallSeconds);
}

struct Arguments
{
    int size = 0;
    QString input;
    QString output;
};

std::optional<Arguments> parseArguments(int argc, char **argv)
{
    if (argc != 5 || std::strcmp(argv[1], "-s") != 0)
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const long size = std::strtol(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || size < MinimumSize || size > MaximumSize)
        return std::nullopt;
    if (argv[3][0] == '\0' || argv[4][0] == '\0')
        return std::nullopt;
    return Arguments {int(size), QFile::decodeName(argv[3]), QFile::decodeName(argv[4])};
}

// GNOME's sandbox hides /etc/fonts and the font cache: fontconfig would then scan every font installed, which
// takes longer than the whole drawing. The page's own fonts are named in a small configuration beside the program.
void useOwnFontConfigurationWhereTheSystemsIsHidden()
{
    if (::getenv("FONTCONFIG_FILE") || ::access("/etc/fonts/fonts.conf", R_OK) == 0)
        return;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    const std::filesystem::path configuration = program.parent_path().parent_path() / "share" / "vantrel" / "thumbnailer-fonts.conf";
    if (::access(configuration.c_str(), R_OK) == 0)
        ::setenv("FONTCONFIG_FILE", configuration.c_str(), 1);
}

void fail(const QString &description)
{
    std::fprintf(stderr, "%s\n", description.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char **argv)
{
    setLimits();
    const std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: vantrel-thumbnailer -s <size %d-%d> <input file> <output PNG>\n", MinimumSize, MaximumSize);
        return 2;
    }

    // Drawn off screen whatever the session, with Qt's own look: no desktop theme plug-in is loaded.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("QT_QPA_PLATFORMTHEME");
    useOwnFontConfigurationWhereTheSystemsIsHidden();
    // Qt reads no arguments of ours.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    // Starting up, Qt looks for a sandbox's marker in the runtime folder, and without XDG_RUNTIME_DIR it would make
    // one of its own under the temporary folder: a folder the program leaves behind. With a temporary folder that is
    // a device (a missing one would become "/"), that fallback finds nothing and makes nothing.
    const QByteArray temporary = qgetenv("TMPDIR");
    const bool hadTemporary = qEnvironmentVariableIsSet("TMPDIR");
    ::setenv("TMPDIR", "/dev/null", 1);
    QApplication application(qtArgc, qtArgv);
    if (hadTemporary)
        ::setenv("TMPDIR", temporary.constData(), 1);
    else
        ::unsetenv("TMPDIR");

    // Registered defaults only: the user's own Vantrel colours are not read.
    platform::UserDefaults::setStandardBundleIdentifier(u"com.fenwary.vantrel.preview"_s);
    installGridscapeServices();
    platform::Appearance::setApplicationAppearance(platform::Appearance::named(platform::Appearance::Name::Light));

    PreviewViewController controller;
    std::optional<platform::Error> failure;
    bool answered = false;
    controller.preparePreviewOfFileAtURL(QUrl::fromLocalFile(QFileInfo(arguments->input).absoluteFilePath()), [&](const std::optional<platform::Error> &error) {
        failure = error;
        answered = true;
        QCoreApplication::quit();
    });
    if (!answered)
        QCoreApplication::exec();
    if (failure) {
        const QString reason = failure->localizedFailureReason();
        fail(reason.isEmpty() ? failure->localizedDescription() : failure->localizedDescription() + u": "_s + reason);
        return 1;
    }

    const QImage image = renderPreviewImage(controller.view(), arguments->size);
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        fail(u"The preview could not be drawn"_s);
        return 1;
    }
    QSaveFile file(arguments->output);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        fail(u"The preview could not be written to %1: %2"_s.arg(arguments->output, file.errorString()));
        return 1;
    }
    // The thumbnail is written: a limit reached while the program tears down must not turn it into a failure.
    ::alarm(0);
    ::signal(SIGXCPU, SIG_IGN);
    return 0;
}
