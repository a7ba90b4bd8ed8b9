#pragma once
// Times as archives give them: any 64-bit count of seconds and nanoseconds
// that a header could hold, made safe before anything converts them.

#include "Brackwen/ZODArchiveModel.h"

#include <cstdint>
#include <ctime>

namespace Brackwen {

// A date for the tree. A time beyond what a date can hold becomes the
// earliest or latest date (ZODDate::min(), ZODDate::max()), which stand for
// "out of range"; nanoseconds outside a second are dropped.
ZODDate dateOfArchiveTime(int64_t seconds, long nanoseconds);

// The time to set on a file written out: the seconds as given (the file
// system holds what it can), nanoseconds outside a second dropped, which
// the kernel would refuse.
struct timespec fileTimeOfArchiveTime(int64_t seconds, long nanoseconds);

} // namespace Brackwen
