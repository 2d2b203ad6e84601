/*
 * Finds the folders that tests use, from the environment first and built-in paths otherwise, and
 * reads files whole.
 */
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <stdexcept>

namespace vantrel::test
{

std::optional<std::filesystem::path> fixturesDir()
{
#ifdef VANTREL_FIXTURES_DIR
    std::filesystem::path dir(VANTREL_FIXTURES_DIR);
#else
    std::filesystem::path dir("../shared/fixtures");
#endif
    // A variable that is set but empty counts as unset.
    if (const char *overridden = std::getenv("VANTREL_FIXTURES_DIR"); overridden && *overridden)
        dir = overridden;
    // With an error code, a missing or unreadable folder gives nullopt instead of an exception.
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return std::filesystem::canonical(dir, ec);
    return std::nullopt;
}

std::filesystem::path isolatedHome()
{
    const char *home = std::getenv("VANTREL_TEST_HOME");
    // Without the test entry point's variable this is the system's shared temporary folder.
    return home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

QByteArray readFileBytes(const std::filesystem::path &path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.string());
    return file.readAll();
}

} // namespace vantrel::test
