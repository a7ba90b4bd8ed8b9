#include "Platform/AppKit/DefaultApplications.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace AppKit {

namespace {

namespace fs = std::filesystem;

using Lists = std::map<std::string, std::vector<std::string>>;

std::string environment(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string home() { return environment("HOME", ""); }

// The applications folders, the most important first.
std::vector<std::string> applicationFolders()
{
    std::vector<std::string> folders{environment("XDG_DATA_HOME", home() + "/.local/share") + "/applications"};
    for (const auto& dir : split(environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        folders.push_back(dir + "/applications");
    return folders;
}

// The mimeapps.list files, the most important first.
std::vector<std::string> mimeAppsLists()
{
    std::vector<std::string> folders{environment("XDG_CONFIG_HOME", home() + "/.config")};
    for (const auto& dir : split(environment("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
        folders.push_back(dir);
    for (const auto& dir : applicationFolders())
        folders.push_back(dir);
    std::string desktops = environment("XDG_CURRENT_DESKTOP", "");
    std::transform(desktops.begin(), desktops.end(), desktops.begin(), [](unsigned char c) { return std::tolower(c); });
    std::vector<std::string> lists;
    for (const auto& folder : folders) {
        for (const auto& desktop : split(desktops, ':'))
            lists.push_back(folder + "/" + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    }
    return lists;
}

// The groups of a key file: group name, then key, then the value's list.
std::map<std::string, Lists> readKeyFile(const std::string& path)
{
    std::map<std::string, Lists> groups;
    std::ifstream in(path);
    std::string group;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            group = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        auto key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        groups[group][key] = split(line.substr(equals + 1), ';');
    }
    return groups;
}

struct Entry {
    size_t folder; // index into applicationFolders()
    std::vector<std::string> mimeTypes;
};

// The installed entries by id: the one in the most important folder wins,
// and an entry marked hidden there hides the id altogether.
std::map<std::string, Entry> installedEntries(const std::vector<std::string>& folders)
{
    std::map<std::string, Entry> entries;
    std::set<std::string> seen;
    for (size_t index = 0; index < folders.size(); ++index) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folders[index], error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() != ".desktop" || !it->is_regular_file())
                continue;
            // A subfolder's name is part of the id: kde4/foo.desktop is kde4-foo.desktop.
            std::string id = it->path().lexically_relative(folders[index]).string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second)
                continue;
            auto groups = readKeyFile(it->path().string());
            const auto& keys = groups["Desktop Entry"];
            const auto hidden = keys.find("Hidden");
            if (hidden != keys.end() && !hidden->second.empty() && hidden->second.front() == "true")
                continue;
            const auto types = keys.find("MimeType");
            entries[id] = Entry{index, types == keys.end() ? std::vector<std::string>{} : types->second};
        }
    }
    return entries;
}

std::optional<std::string> defaultFor(const std::string& type, const std::map<std::string, Entry>& entries,
                                      const std::vector<std::map<std::string, Lists>>& lists, size_t folderCount)
{
    const auto installed = [&](const std::string& id) { return entries.count(id) != 0; };
    for (const auto& list : lists)
        if (auto group = list.find("Default Applications"); group != list.end())
            if (auto it = group->second.find(type); it != group->second.end())
                for (const auto& id : it->second)
                    if (installed(id))
                        return id;
    // Associations: those the lists add, in order of importance, then the
    // entries' own types, the most important folder first (within one, by
    // id). A removal holds for every list after it and for every entry.
    std::set<std::string> removed;
    for (const auto& list : lists) {
        if (auto group = list.find("Added Associations"); group != list.end())
            if (auto it = group->second.find(type); it != group->second.end())
                for (const auto& id : it->second)
                    if (!removed.count(id) && installed(id))
                        return id;
        if (auto group = list.find("Removed Associations"); group != list.end())
            if (auto it = group->second.find(type); it != group->second.end())
                removed.insert(it->second.begin(), it->second.end());
    }
    std::optional<std::string> best;
    size_t bestFolder = folderCount;
    for (const auto& [id, entry] : entries) {
        if (entry.folder >= bestFolder || removed.count(id))
            continue;
        if (std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), type) != entry.mimeTypes.end()) {
            best = id;
            bestFolder = entry.folder;
        }
    }
    return best;
}

} // namespace

std::optional<std::string> defaultApplicationForType(const std::string& mimeType)
{
    const auto folders = applicationFolders();
    const auto entries = installedEntries(folders);
    std::vector<std::map<std::string, Lists>> lists;
    for (const auto& path : mimeAppsLists())
        if (fs::exists(path))
            lists.push_back(readKeyFile(path));

    std::vector<std::string> types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(mimeType));
    if (type.isValid()) {
        types.front() = type.name().toStdString(); // an alias names its type
        for (const QString& ancestor : type.allAncestors())
            types.push_back(ancestor.toStdString());
    }
    for (const auto& candidate : types)
        if (auto id = defaultFor(candidate, entries, lists, folders.size()))
            return id;
    return std::nullopt;
}

} // namespace AppKit
