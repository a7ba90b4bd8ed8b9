#pragma once
// Byte counts as the platform's byte-count formatter writes them with its
// default settings: decimal units, "Zero KB", "1 byte", whole kilobytes,
// one decimal from megabytes on, two from gigabytes on. The one size format
// of every list and pane.

#include <cstdint>
#include <string>

namespace Foundation {

std::string byteCountString(int64_t bytes);

} // namespace Foundation
