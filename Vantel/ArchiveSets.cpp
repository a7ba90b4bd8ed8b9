/*
 * Sorts paths into split archives by their file names alone. volumeOf matches a name against RAR
 * part, numbered, split-ZIP and ZIP suffixes and gives each match a set key of folder, kind and
 * base, plus a volume number. archiveSets groups paths with equal keys and orders each group by
 * number. completedVolumeSet adds matching siblings from the first path's folder, and
 * archiveSetName strips suffixes and extensions. Folders are split at the last '/' only, so paths
 * are compared exactly as spelled.
 */
#include "Vantel/ArchiveSets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>
#include <string_view>

namespace Vantel {

namespace {

struct Volume {
    std::string setKey; // folder, kind and base: equal for the volumes of one archive
    unsigned long number; // base.zip ends a split zip: after every base.zNN
    std::string base; // the archive's extension stays on a numbered volume's base only
    bool numbered;
};

std::optional<Volume> volumeOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string original = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = original;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });

    struct Pattern {
        const char* kind;
        std::regex expression; // base, then the volume number when there is one
    };
    // Patterns are tried in order and the first match wins. backup.part02.rar is RAR volume 2 of
    // base backup; data.7z.001 is numbered volume 1 of base data.7z; a.z05 is ZIP volume 5. A name
    // ending .12 matches nothing, since numbered needs three digits.
    static const Pattern patterns[] = {
        {"rar", std::regex(R"(^(.+)\.part([0-9]+)\.rar$)")},
        {"numbered", std::regex(R"(^(.+)\.([0-9]{3,})$)")},
        {"zip", std::regex(R"(^(.+)\.z([0-9]{2,})$)")},
        {"zip", std::regex(R"(^(.+)\.zip$)")},
    };
    std::smatch match;
    for (const Pattern& pattern : patterns) {
        if (!std::regex_match(name, match, pattern.expression))
            continue;
        // The base keeps its case: only the suffixes are read case-blind.
        const std::string base = original.substr(0, static_cast<size_t>(match.length(1)));
        // NUL separators keep the three fields from running into one another in the key.
        const std::string key = folder + '\0' + pattern.kind + '\0' + base;
        // Only the plain .zip pattern has no number group; it takes the largest number, so it
        // sorts after every .zNN.
        if (match.size() < 3)
            return Volume{key, std::numeric_limits<unsigned long>::max(), base, false};
        unsigned long number = 0;
        const std::string digits = match[2].str();
        // A number too large for unsigned long makes from_chars fail, and the path then counts as
        // no volume.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc())
            return std::nullopt;
        return Volume{key, number, base, std::string_view(pattern.kind) == "numbered"};
    }
    return std::nullopt;
}

} // namespace

std::vector<std::vector<std::string>> archiveSets(const std::vector<std::string>& paths)
{
    struct Set {
        std::string key; // empty for a file of its own
        std::vector<std::pair<unsigned long, std::string>> volumes;
    };
    std::vector<Set> sets;
    for (const std::string& path : paths) {
        const auto volume = volumeOf(path);
        // A path that is no volume never joins a set: it starts one of its own with an empty key.
        auto set = volume ? std::find_if(sets.begin(), sets.end(), [&](const Set& s) { return s.key == volume->setKey; })
                          : sets.end();
        if (set == sets.end()) {
            sets.push_back({volume ? volume->setKey : std::string(), {}});
            set = sets.end() - 1;
        }
        set->volumes.emplace_back(volume ? volume->number : 0, path);
    }

    std::vector<std::vector<std::string>> archives;
    for (Set& set : sets) {
        // Pairs sort by number, then by path, so a.z02, a.zip, a.z01 come out as a.z01, a.z02,
        // a.zip.
        std::stable_sort(set.volumes.begin(), set.volumes.end());
        std::vector<std::string> ordered;
        for (const auto& volume : set.volumes)
            ordered.push_back(volume.second);
        archives.push_back(std::move(ordered));
    }
    return archives;
}

std::vector<std::string> completedVolumeSet(const std::vector<std::string>& paths)
{
    const auto given = archiveSets(paths);
    const auto first = paths.empty() ? std::nullopt : volumeOf(paths.front());
    if (given.size() != 1 || !first)
        return paths;
    const std::string& path = paths.front();
    const size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::vector<std::string> all = paths;
    std::error_code error;
    // Without a folder, the current directory is scanned; an error opening it leaves the loop
    // empty.
    for (const auto& entry : std::filesystem::directory_iterator(prefix.empty() ? "." : prefix, error)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        const std::string sibling = prefix + entry.path().filename().string();
        const auto volume = volumeOf(sibling);
        if (volume && volume->setKey == first->setKey && std::find(all.begin(), all.end(), sibling) == all.end())
            all.push_back(sibling);
    }
    auto completed = archiveSets(all).front();
    // Only a set that starts where its first volume should: names that merely
    // look numbered (report.2023, report.2024) stay apart.
    const auto lowest = volumeOf(completed.front());
    // Given a.part1.rar with a.part2.rar beside it, both come back in order; the paths are
    // returned unchanged when nothing was added.
    if (completed.size() == paths.size() || !lowest || lowest->number > 1)
        return paths;
    return completed;
}

std::string archiveSetName(const std::vector<std::string>& volumes)
{
    if (volumes.empty())
        return {};
    const std::string& path = volumes.front();
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto volume = volumeOf(path)) {
        // RAR and ZIP bases carry no archive extension and are returned as they are; a numbered
        // base such as a.7z goes on to have its extension cut.
        if (!volume->numbered)
            return volume->base;
        name = volume->base;
    }
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // A compressed tar is named without both of its extensions.
    const size_t dot = lower.rfind('.');
    // A name whose only dot leads, such as .profile, stays whole.
    if (dot == std::string::npos || dot == 0)
        return name;
    const size_t tar = lower.rfind(".tar.");
    // a.tar.gz cuts at '.tar.' to give a; a.tar.gz.bak has a dot after it and cuts at the last dot
    // to give a.tar.gz. The indexes from the lowercased copy fit name, since tolower keeps the
    // length.
    const size_t cut = tar != std::string::npos && tar > 0 && lower.find('.', tar + 5) == std::string::npos ? tar : dot;
    return name.substr(0, cut);
}

} // namespace Vantel
