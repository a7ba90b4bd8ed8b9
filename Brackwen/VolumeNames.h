#pragma once
// The volume a numbered set lacks, told from the names of the volumes given:
// a number skipped (x.7z.001 x.7z.003, x.part1.rar x.part3.rar, x.z01 x.z03
// x.zip, x.rar x.r01), or a split zip without its closing .zip. Readers
// report what they make of the bytes instead (data that ends early, damage,
// or nothing at all), never the file that is not there.

#include <optional>
#include <string>
#include <vector>

namespace Brackwen {

std::optional<std::string> missingVolumeName(const std::vector<std::string>& volumePaths);

} // namespace Brackwen
