#pragma once
// Choices taken from the front of a fuzz input, the rest left as data.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace FuzzTarget {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte, 0 once there are none.
    uint8_t take() { return size_ ? (--size_, *data_++) : 0; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

inline void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A scratch folder of the process's own, made once.
std::filesystem::path scratchFolder();

} // namespace FuzzTarget
