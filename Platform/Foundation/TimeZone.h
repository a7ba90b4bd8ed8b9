#pragma once
// The process's time zone, fixed once at start-up, before any thread.
//
// While TZ is unset, glibc re-reads the zone on every localtime(), freeing
// and copying its name; libarchive calls localtime() on work threads while
// the main thread formats dates, and that is a data race. Naming the
// default zone (":/etc/localtime", what an unset TZ means to glibc and to
// Qt) and reading it once makes every later read a comparison only.

#include <cstdlib>
#include <ctime>

namespace Foundation {

inline void settleTimeZone()
{
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 1);
    ::tzset();
}

} // namespace Foundation
