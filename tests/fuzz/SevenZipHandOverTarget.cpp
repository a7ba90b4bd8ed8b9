// Any bytes as a 7z whose headers the hand-over reads to choose a path:
// the plan is made without harm, and a listing it gives names only entries
// that stay inside the destination.

#include "tests/fuzz/FuzzBytes.h"
#include "tests/fuzz/FuzzTarget.h"

#include "Brackwen/SevenZipHandOver.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "sevenzip_handover_fuzzer: %s\n", what);
    std::abort();
}

} // namespace

void FuzzTarget::initialize()
{
    ::setenv("LANG", "C.UTF-8", 1);
}

void FuzzTarget::run(const uint8_t* data, size_t size)
{
    const auto path = scratchFolder() / "input.7z";
    writeFile(path, data, size);
    const auto plan = Brackwen::planSevenZipHandOver({path.string()}, int64_t(size));
    if (!plan.listing)
        return;
    for (const auto& e : plan.listing->entries)
        if (e.path.empty() || e.path.front() == '/' || e.path == ".." || e.path.rfind("../", 0) == 0
            || e.path.find("/../") != std::string::npos || e.size < 0)
            fail("the listing names an entry outside the destination");
}
