#pragma once
// The desktop's default application for a content type, by the freedesktop
// rules: the mimeapps.list files of the configuration and data folders
// (desktop-specific ones first), then the types the installed .desktop
// entries name, then the same for each broader type of the type. Read from
// the files at each call, so that a change on the desktop counts at once.

#include <optional>
#include <string>

namespace AppKit {

// The desktop file id ("org.example.Viewer.desktop") of the type's default
// application, or none when no installed application is set up for it.
std::optional<std::string> defaultApplicationForType(const std::string& mimeType);

} // namespace AppKit
