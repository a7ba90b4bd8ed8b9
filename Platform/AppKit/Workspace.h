#pragma once
// Stand-in for the platform's workspace: opening a file with its
// application (xdg-open through Qt's desktop services, and only when the
// desktop has a default application for the file's type: xdg-open reports
// that it started, not that anything opened the file), revealing files in
// the file manager (org.freedesktop.FileManager1.ShowItems over D-Bus, else
// the folder is opened with the folders' default application), and icons
// for files, extensions and folders.
//
// One seam: a test installs a Launcher and sees every request instead of a
// program being started; the default applications are read from the
// desktop's files (see DefaultApplications.h).

#include <QIcon>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace AppKit {

class Workspace {
public:
    struct Launcher {
        // Opens a URL with its application; false when none could.
        std::function<bool(const std::string& url)> openURL;
        // Asks the file manager to show the items; false when no file
        // manager answers on the bus.
        std::function<bool(const std::vector<std::string>& fileURLs)> showItems;
    };

    static Workspace& shared();

    // Opens the file at a local path; false when it does not exist, no
    // application is set up for its type or none could be started.
    bool openFile(const std::string& path);
    // Selects the files in their folders in the file manager; without one,
    // opens the folder of the first with the folders' application. False
    // when neither could be done.
    bool activateFileViewerSelectingURLs(const std::vector<std::string>& paths);
    // The desktop file id of the default application for a MIME type.
    std::optional<std::string> defaultApplicationForType(const std::string& mimeType) const;

    // The icon of the file on disk; of the type of a file name extension
    // (empty: a file of no particular type); of a folder.
    QIcon iconForFile(const std::string& path) const;
    QIcon iconForFileType(const std::string& extension) const;
    QIcon folderIcon() const;
    // The theme icon name behind iconForFileType (for checks without a theme).
    std::string iconNameForFileType(const std::string& extension) const;

    // Replaces the launcher (tests); an empty one restores the desktop's.
    void setLauncher(Launcher launcher);

private:
    Workspace();
    Launcher launcher_;
};

} // namespace AppKit
