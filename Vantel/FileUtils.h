#pragma once
// The common parent folder of chosen items, the starting folder of panels,
// the rule that keeps a saved archive from going with its sources, and
// whether an archive is a zip.

#include <optional>
#include <string>
#include <vector>

namespace Vantel {

class FileUtils {
public:
    FileUtils() = delete;

    // The parent shared by every path (last component removed by the path
    // rule; compared under canonical equivalence, case-sensitive, paths taken
    // as written); absent for no paths or differing parents.
    static std::optional<std::string> getFolderPath(const std::vector<std::string>& paths);

    // Where a save panel for an archive of the paths starts: their common
    // parent, unless that lies in a folder the application empties (its
    // temporary folder, its documents folder), where a saved archive would
    // later be deleted; absent then, as for paths with no common parent.
    static std::optional<std::string> savePanelFolder(const std::vector<std::string>& paths);

    // Whether removing the item would take the file at `path` with it: the
    // item is that file or a folder above it. Links in the item's parents and
    // in `path` are followed; the item itself is taken as a link when it is one.
    static bool removalWouldTake(const std::string& item, const std::string& path);

    // Whether the file starts as a zip's first volume does (a local header,
    // or the mark of a split zip); false when it cannot be read.
    static bool isZipArchive(const std::string& path);
};

} // namespace Vantel
