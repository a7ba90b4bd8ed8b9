// sellwick: the file manager's "extract here…" action. The selected
// archives are the arguments.

#include "Platform/Extension/ExtensionHost.h"
#include "Sellwick/ActionViewController.h"

int main(int argc, char** argv)
{
    return Extension::extensionMain(argc, argv, {"sellwick", "EXTENSION_DISPLAY_NAME", "archives",
                                     "Extracts the archives into a folder chosen in a window.",
                                     ":/ActionFrame/kelvora-128.png"},
                                    [] { return std::make_shared<Sellwick::ActionViewController>(); });
}
