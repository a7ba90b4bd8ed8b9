#pragma once
// One fuzz target: what it does with any bytes. Each target's source is
// built twice, into its libFuzzer program (FuzzerEntry.cpp, preset "fuzz")
// and into a test that runs every committed regression input through it
// (RegressionTest.cpp, every other preset). A target aborts on a finding.

#include <cstddef>
#include <cstdint>

namespace FuzzTarget {

// Once per process, before the first input.
void initialize();
void run(const uint8_t* data, size_t size);

} // namespace FuzzTarget
