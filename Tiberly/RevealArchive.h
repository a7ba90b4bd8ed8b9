#pragma once
// The kit's reveal of a saved archive: selected in the file manager, else its
// folder opened with the folders' application; when neither can be done, an
// alert sheet on the controller says where the archive is, so that a save
// never ends without the user learning where it went.

#include "Platform/AppKit/ViewController.h"

#include <functional>
#include <string>

namespace Tiberly {

// `then` runs once the archive is shown, or once the alert is closed.
void revealSavedArchive(AppKit::ViewController& controller, const std::string& path, std::function<void()> then);

} // namespace Tiberly
