/*
 * Shows a just-saved archive to the user. The workspace is asked to select it in the file viewer.
 * When that call reports failure, a critical alert sheet on the controller names the archive's
 * folder instead. In both cases `then` runs once afterwards, from the sheet's completion when
 * there is a sheet.
 */
#include "Tiberly/RevealArchive.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/Foundation/Path.h"
#include "Tiberly/KitStrings.h"
#include "Tiberly/SheetPresentation.h"

namespace Tiberly {

void revealSavedArchive(AppKit::ViewController& controller, const std::string& path, std::function<void()> then)
{
    Dispatch::assertMainThread("Tiberly::revealSavedArchive");
    if (AppKit::Workspace::shared().activateFileViewerSelectingURLs({path})) {
        then();
        return;
    }
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = kitString("KIT_UNABLE_TO_REVEAL_ARCHIVE");
    alert->informativeText =
        Foundation::format(kitString("KIT_UNABLE_TO_REVEAL_ARCHIVE_DETAIL"), {Foundation::deletingLastPathComponent(path)});
    alert->addButton(kitString("KIT_OK"));
    showModalSheet(controller, alert, [then](AppKit::ModalResponse) { then(); });
}

} // namespace Tiberly
