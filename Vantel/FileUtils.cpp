#include "Vantel/FileUtils.h"

#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/StringCompare.h"

#include <fstream>
#include <string_view>

namespace Vantel {

std::optional<std::string> FileUtils::getFolderPath(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return std::nullopt;
    std::string parent = Foundation::deletingLastPathComponent(paths.front());
    for (size_t i = 1; i < paths.size(); ++i) {
        if (!Foundation::isCanonicallyEqual(Foundation::deletingLastPathComponent(paths[i]), parent))
            return std::nullopt;
    }
    return parent;
}

bool FileUtils::isZipArchive(const std::string& path)
{
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    const std::string_view start(magic, sizeof magic);
    return start == std::string_view("PK\x03\x04", 4) || start == std::string_view("PK\x07\x08", 4);
}

} // namespace Vantel
