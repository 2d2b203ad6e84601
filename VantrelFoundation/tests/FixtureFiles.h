#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

/**
 * The files of one folder of the outside fixtures, for a suite with a case per file. Without the fixtures the
 * list holds one empty path, so that the suite still runs a case, which skips with a message (see
 * VANTREL_SKIP_WITHOUT_FIXTURE) instead of passing silently.
 */
inline std::vector<std::filesystem::path> fixtureFilesOrPlaceholder(const char *folder)
{
    std::vector<std::filesystem::path> files;
    if (const auto dir = vantrel::test::fixturesDir()) {
        for (const auto &entry : std::filesystem::directory_iterator(*dir / folder))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
        files.emplace_back();
    return files;
}

/** A case name from the file's name, or "FixturesAbsent" for the placeholder. */
inline std::string fixtureCaseName(const testing::TestParamInfo<std::filesystem::path> &info)
{
    if (info.param.empty())
        return "FixturesAbsent";
    std::string name = info.param.stem().string();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name.substr(0, 60);
}

/** Skips the case of the placeholder with a message saying where the fixtures were looked for. */
#define VANTREL_SKIP_WITHOUT_FIXTURE(path)                                                                                                                     \
    if ((path).empty())                                                                                                                                        \
    GTEST_SKIP() << "outside puzzle fixtures not found (expected ../shared/fixtures beside the project)"
