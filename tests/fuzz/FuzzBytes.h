#pragma once
// Helpers of the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace FuzzTarget {

// Choices read from the input's last bytes, backwards, which stay part of
// the data: a seed keeps its magic bytes, and a mutation of its tail
// changes how it is fed.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    // The next byte, 0 once there are none.
    uint8_t next() { return left_ ? data_[--left_] : 0; }

private:
    const uint8_t* data_;
    size_t left_;
};

inline void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A scratch folder of the process's own, made once.
std::filesystem::path scratchFolder();

} // namespace FuzzTarget
