#pragma once
// Which coders a 7z's data needs, read from its header: libarchive 3.6.2
// lists a 7z whatever its coders, and fails only once it reads data packed
// with one it does not know (ARM64, RISC-V, Deflate64 …), which 7zz decodes.

#include <string>
#include <vector>

namespace Brackwen {

// True when a folder of the 7z in `volumePaths` (joined in order) is packed
// with a coder libarchive cannot decode. False also when the header cannot
// be read here (encrypted, or packed with anything but LZMA): libarchive
// then tells what it makes of it.
bool sevenZipNeedsForeignCoders(const std::vector<std::string>& volumePaths);

} // namespace Brackwen
