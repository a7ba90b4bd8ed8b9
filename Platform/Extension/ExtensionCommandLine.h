#pragma once
// The action programs' command line: --help and --version are answered on
// standard output before any window (or display) is needed; everything else
// names the items of the request. "--" ends the options, for items whose
// names begin with a dash.

#include "Platform/Extension/ExtensionHost.h"

#include <optional>
#include <string>
#include <vector>

namespace Extension {

// The exit code when the arguments asked for help or the version (already
// printed), else none. Call before the application exists.
std::optional<int> answerHelpOrVersion(int argc, char** argv, const ExtensionInfo& info);

// The items named by the running application's arguments (Qt's own options
// taken out), as absolute paths. An unknown option ends the program with a
// message on standard error.
std::vector<std::string> itemPaths(const ExtensionInfo& info);

} // namespace Extension
