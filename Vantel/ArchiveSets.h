#pragma once
// Which files are the volumes of one archive. The file managers pass every
// selected file at once, or only the one clicked: some are the volumes of
// one archive, others archives of their own.

#include <string>
#include <vector>

namespace Vantel {

// Groups the paths into archives. Files of one folder whose names share a
// base with volume suffixes (base.001, base.002, …; base.part1.rar,
// base.part2.rar, …; base.z01, …, base.zip) are one archive, its volumes in
// their number order (the .zip last); any other file is an archive of its
// own. Archives come in the order of their first path.
std::vector<std::vector<std::string>> archiveSets(const std::vector<std::string>& paths);

// The volumes of one archive with every sibling of the same set that sits
// in their folder (plain files only), in number order; the paths as they
// are when they are not the volumes of one archive.
std::vector<std::string> completedVolumeSet(const std::vector<std::string>& paths);

// The name an archive is known by: its first volume's file name without
// the volume suffix and the archive's extensions ("a" for a.part1.rar,
// a.7z.001, a.z01 or a.tar.gz).
std::string archiveSetName(const std::vector<std::string>& volumes);

} // namespace Vantel
