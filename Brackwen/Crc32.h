#pragma once
// CRC-32 as zip and gzip use it (zlib's crc32), folded with carry-less
// multiplication where the processor has it: zlib's own runs at a third
// of the speed at which stored data comes out of a zip.

#include <cstddef>
#include <cstdint>

namespace Brackwen {

// The CRC of `size` bytes at `data` following `crc` (0 to start), as zlib's
// crc32(crc, data, size) gives it; no bytes (`data` null or not) leave it.
uint32_t crc32Update(uint32_t crc, const void* data, size_t size);

} // namespace Brackwen
