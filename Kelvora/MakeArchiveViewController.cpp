/*
 * Holds the drop zone and the settings controllers, each created on first use, as children of one
 * plain view and switches between them by hiding. A child, once added, is only hidden and shown
 * again, so it keeps its state.
 */
#include "Kelvora/MakeArchiveViewController.h"

#include "Platform/Dispatch/Dispatch.h"

std::shared_ptr<KVUDragDropViewController> MakeArchiveViewController::ddVC()
{
    if (!ddVC_)
        ddVC_ = std::make_shared<KVUDragDropViewController>();
    return ddVC_;
}

std::shared_ptr<Tiberly::ArchiveSettingViewController> MakeArchiveViewController::optionsVC()
{
    if (!optionsVC_)
        optionsVC_ = std::make_shared<Tiberly::ArchiveSettingViewController>();
    return optionsVC_;
}

void MakeArchiveViewController::loadView()
{
    setView(AppKit::View::make());
}

void MakeArchiveViewController::viewDidLoad()
{
    AppKit::ViewController::viewDidLoad();
    selectTab(0);
}

void MakeArchiveViewController::windowDidRefuseClose(AppKit::Window&)
{
    // Forwarded only when the drop zone exists; if it was never created, it cannot have started a
    // compression.
    if (ddVC_)
        ddVC_->answerRefusedClose();
}

void MakeArchiveViewController::selectTab(int index)
{
    Dispatch::assertMainThread("MakeArchiveViewController::selectTab");
    AppKit::ViewControllerPtr target = index == 1 ? AppKit::ViewControllerPtr(optionsVC()) : ddVC();
    if (currentVC_ == target)
        return;
    if (currentVC_)
        currentVC_->view()->setHidden(true);
    currentVC_ = target;
    // A parent means the child was added before, so it is shown again rather than added a second
    // time.
    if (target->parentViewController()) {
        target->view()->setHidden(false);
        return;
    }
    addChildViewController(target);
    // Both children fill this view; the layout pins whichever is shown.
    view()->addSubview(target->view(), AppKit::Placement::fill());
}
