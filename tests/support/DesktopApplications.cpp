/*
 * Gives each instance a fresh data root and an empty config folder, and points XDG_DATA_DIRS and
 * XDG_CONFIG_DIRS at them after saving their old values. The destructor restores those values, so
 * nested instances unwind correctly only in reverse order of construction. install and uninstall
 * write and delete .desktop files under that root. addToUserMimeApps appends to the user's real
 * mimeapps.list, and the destructor deletes that file only if this instance wrote to it.
 */
#include "tests/support/DesktopApplications.h"

#include "tests/support/EventLoop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace TestSupport {

namespace {

// Numbers the roots so that instances never share one: the first is desktop-1, the next desktop-2.
int counter = 0;

// Records whether the variable existed at all, so that restore can tell an unset variable from one
// set to an empty string.
void save(const char* variable, std::string& value, bool& had)
{
    const char* current = std::getenv(variable);
    had = current != nullptr;
    value = current ? current : "";
}

void restore(const char* variable, const std::string& value, bool had)
{
    if (had)
        setenv(variable, value.c_str(), 1);
    else
        unsetenv(variable);
}

} // namespace

DesktopApplications::DesktopApplications()
{
    const std::string root = scratchDirectory() + "/desktop-" + std::to_string(++counter);
    share_ = root + "/share";
    fs::create_directories(share_ + "/applications");
    fs::create_directories(root + "/xdg");
    // Types are still told from names and contents as on the system.
    std::error_code error;
    // The error_code overload keeps a failed link from throwing, and construction goes on without
    // it.
    fs::create_directory_symlink("/usr/share/mime", share_ + "/mime", error);
    save("XDG_DATA_DIRS", savedDataDirs_, hadDataDirs_);
    save("XDG_CONFIG_DIRS", savedConfigDirs_, hadConfigDirs_);
    setenv("XDG_DATA_DIRS", share_.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
}

DesktopApplications::~DesktopApplications()
{
    restore("XDG_DATA_DIRS", savedDataDirs_, hadDataDirs_);
    restore("XDG_CONFIG_DIRS", savedConfigDirs_, hadConfigDirs_);
    // Removes the whole file, including any lines it held before this instance appended.
    if (wroteUserMimeApps_)
        fs::remove(userMimeApps());
}

void DesktopApplications::install(const std::string& id, const std::vector<std::string>& mimeTypes)
{
    std::string types;
    // For example, {"text/plain", "image/png"} becomes "text/plain;image/png;".
    for (const auto& type : mimeTypes)
        types += type + ";";
    std::ofstream(applicationsFolder() + "/" + id + ".desktop")
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=true %U\nMimeType=" << types << "\n";
}

void DesktopApplications::uninstall(const std::string& id)
{
    fs::remove(applicationsFolder() + "/" + id + ".desktop");
}

std::string DesktopApplications::userMimeApps() const
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Uses XDG_CONFIG_HOME only when it is set and non-empty, and otherwise falls back to
    // $HOME/.config.
    return (config && *config ? std::string(config) : std::string(std::getenv("HOME")) + "/.config")
        + "/mimeapps.list";
}

void DesktopApplications::addToUserMimeApps(const std::string& lines)
{
    fs::create_directories(fs::path(userMimeApps()).parent_path());
    std::ofstream(userMimeApps(), std::ios::app) << lines;
    wroteUserMimeApps_ = true;
}

} // namespace TestSupport
