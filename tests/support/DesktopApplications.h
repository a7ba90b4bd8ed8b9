#pragma once
// A desktop whose installed applications the test decides: while it lives,
// the system data folders are one fresh folder (with the system's MIME
// database in it) and the system configuration folders an empty one, so
// that only the entries installed here handle any type.

#include <string>
#include <vector>

namespace TestSupport {

class DesktopApplications {
public:
    DesktopApplications();
    ~DesktopApplications();
    DesktopApplications(const DesktopApplications&) = delete;
    DesktopApplications& operator=(const DesktopApplications&) = delete;

    // Installs the entry "<id>.desktop" for the types.
    void install(const std::string& id, const std::vector<std::string>& mimeTypes);
    void uninstall(const std::string& id);
    // Appends lines to the user's mimeapps.list (removed again at the end).
    void addToUserMimeApps(const std::string& lines);
    std::string applicationsFolder() const { return share_ + "/applications"; }

private:
    std::string userMimeApps() const;

    std::string share_;
    bool wroteUserMimeApps_ = false;
    std::string savedDataDirs_;
    std::string savedConfigDirs_;
    bool hadDataDirs_ = false;
    bool hadConfigDirs_ = false;
};

} // namespace TestSupport
