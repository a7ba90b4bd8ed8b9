/*
 * Answers path questions for archive work: the folder a selection shares, where a save panel
 * should open, whether removing one item would also remove a given file, and whether a file starts
 * with a zip signature. getFolderPath feeds savePanelFolder, which drops the folder when it lies
 * inside the application's temporary or documents folder. The local isInside helper and
 * removalWouldTake both resolve paths and compare them component by component with std::mismatch,
 * not as strings. Every function is static and keeps no state.
 */
#include "Vantel/FileUtils.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace Vantel {

std::optional<std::string> FileUtils::getFolderPath(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return std::nullopt;
    // The first path's parent is the reference every other parent must match, so a single path
    // yields its own parent; e.g. {"/x/a.txt"} gives "/x".
    std::string parent = Foundation::deletingLastPathComponent(paths.front());
    for (size_t i = 1; i < paths.size(); ++i) {
        // One differing parent ends the search: {"/x/a", "/y/b"} gives no folder.
        if (!Foundation::isCanonicallyEqual(Foundation::deletingLastPathComponent(paths[i]), parent))
            return std::nullopt;
    }
    return parent;
}

namespace {

// Whether the path is the folder or lies below it, links resolved in both.
bool isInside(const std::string& path, const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path inner = fs::weakly_canonical(path, error);
    // A path that cannot be resolved counts as outside, so the folder is kept.
    if (error)
        return false;
    // Whole components are compared, so folder /a/b holds /a/b/c but not /a/bc; every folder
    // component matching means inside.
    auto [end, rest] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
    return end == folder.end();
}

} // namespace

std::optional<std::string> FileUtils::savePanelFolder(const std::vector<std::string>& paths)
{
    namespace FM = Foundation::FileManager;
    auto folder = getFolderPath(paths);
    if (!folder)
        return folder;
    // Looked up without being made: a folder that does not exist holds nothing.
    for (auto directory : {FM::SearchPathDirectory::itemReplacementDirectory, FM::SearchPathDirectory::documentDirectory}) {
        auto emptied = FM::urlForDirectory(directory, std::nullopt, false);
        std::error_code error;
        // A directory the platform cannot name is skipped rather than treated as a match.
        if (!emptied.isSuccess())
            continue;
        // canonical fails for a missing folder, which skips it; resolving links here matches what
        // isInside does to the selection's folder.
        const auto resolved = std::filesystem::canonical(emptied.value().path(), error);
        if (!error && isInside(*folder, resolved))
            return std::nullopt;
    }
    return folder;
}

bool FileUtils::removalWouldTake(const std::string& item, const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path itemPath = fs::path(item).lexically_normal();
    // A trailing separator leaves an empty filename; e.g. "/a/b/" becomes "/a/b", so b is the last
    // component, kept unresolved below.
    if (itemPath.filename().empty() && itemPath.has_relative_path())
        itemPath = itemPath.parent_path();
    std::error_code parentError;
    std::error_code pathError;
    // Removing a link removes the link, not what it points to.
    const fs::path outer = fs::weakly_canonical(itemPath.parent_path(), parentError) / itemPath.filename();
    const fs::path inner = fs::weakly_canonical(path, pathError);
    // Unresolvable: nothing tells them apart, so the item is spared.
    if (parentError || pathError)
        return true;
    const fs::path normal = outer.lexically_normal();
    // E.g. item /data/b against /data/b/f.txt gives true, against /data/bc gives false, since
    // components, not characters, are compared.
    auto [end, rest] = std::mismatch(normal.begin(), normal.end(), inner.begin(), inner.end());
    return end == normal.end();
}

bool FileUtils::isZipArchive(const std::string& path)
{
    // Zero-filled, so a missing or short file leaves bytes that match neither signature, giving
    // false.
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    const std::string_view start(magic, sizeof magic);
    return start == std::string_view("PK\x03\x04", 4) || start == std::string_view("PK\x07\x08", 4);
}

} // namespace Vantel
