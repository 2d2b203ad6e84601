#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace vantrel::test
{

/** The folder of puzzle files from outside the project, or nothing when it is not beside the checkout. */
std::optional<std::filesystem::path> fixturesDir();

/** The private temporary folder the test run uses for every XDG base directory. */
std::filesystem::path isolatedHome();

/** Reads a whole file; throws std::runtime_error when it cannot. */
QByteArray readFileBytes(const std::filesystem::path &path);

} // namespace vantrel::test

/** Skips the current test with a clear message when the outside fixtures are absent; else binds `dir`. */
#define VANTREL_REQUIRE_FIXTURES(dir)                                                                                                                          \
    const auto dir##_opt = ::vantrel::test::fixturesDir();                                                                                                     \
    if (!dir##_opt)                                                                                                                                            \
        GTEST_SKIP() << "outside puzzle fixtures not found (expected ../shared/fixtures beside the project)";                                                  \
    const std::filesystem::path dir = *dir##_opt
