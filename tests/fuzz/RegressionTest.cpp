// Every input under tests/fuzz/regressions/<target>/ (each one a crash, a
// hang or a slow run once) through the target's own code, every time the
// tests run.

#include "tests/fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(FUZZ_SUITE, EveryCommittedInputRunsClean)
{
    const fs::path folder = FUZZ_REGRESSIONS;
    std::vector<fs::path> inputs;
    // A target without findings yet has no folder.
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    FuzzTarget::initialize();
    const uint8_t empty = 0;
    FuzzTarget::run(&empty, 0);
    for (const auto& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A finding aborts: the last input named is the one.
        std::fprintf(stderr, "fuzz regression: %s\n", input.c_str());
        FuzzTarget::run(bytes.data(), bytes.size());
    }
}
