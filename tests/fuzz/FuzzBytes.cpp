/*
 * Gives each fuzz process one scratch folder, created under `TMPDIR` or "/tmp" on first use.
 */
#include "tests/fuzz/FuzzBytes.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::filesystem::path FuzzTarget::scratchFolder()
{
    // The function-local static is initialized only on the first call.
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvora-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}
