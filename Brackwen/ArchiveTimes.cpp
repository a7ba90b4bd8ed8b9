/*
 * Turns the raw seconds and nanoseconds of an archive header into a clamped ZODDate for the tree
 * or into a timespec for setting file times. Both paths go through validNanoseconds, so a
 * nanosecond field outside [0, 1 000 000 000) becomes 0 rather than spilling into the seconds.
 */
#include "Brackwen/ArchiveTimes.h"

namespace Brackwen {

namespace {

long validNanoseconds(long nanoseconds)
{
    return nanoseconds >= 0 && nanoseconds < 1'000'000'000 ? nanoseconds : 0;
}

} // namespace

ZODDate dateOfArchiveTime(int64_t seconds, long nanoseconds)
{
    using std::chrono::duration_cast;
    // One second inside the edges, so that the nanoseconds cannot pass them.
    const int64_t latest = duration_cast<std::chrono::seconds>(ZODDate::max().time_since_epoch()).count() - 1;
    const int64_t earliest = duration_cast<std::chrono::seconds>(ZODDate::min().time_since_epoch()).count() + 1;
    // Clamping before anything is built keeps the seconds from going past what ZODDate can hold;
    // for example, INT64_MAX seconds gives ZODDate::max() and not an overflowed date.
    if (seconds > latest)
        return ZODDate::max();
    if (seconds < earliest)
        return ZODDate::min();
    return ZODDate(std::chrono::seconds(seconds)) +
           duration_cast<ZODDate::duration>(std::chrono::nanoseconds(validNanoseconds(nanoseconds)));
}

struct timespec fileTimeOfArchiveTime(int64_t seconds, long nanoseconds)
{
    struct timespec t {};
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = validNanoseconds(nanoseconds);
    return t;
}

} // namespace Brackwen
