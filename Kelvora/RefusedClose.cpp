/*
 * Answers a close that a window refused while its tasks run. When no main window shows besides
 * this one and the task list, it quits on a later turn of the main queue. Otherwise it puts a
 * critical sheet on the presenter's window whose second button runs the stop callback.
 * closeWindowLater defers performClose to the main queue and reaches the controller weakly, so the
 * close may release it.
 */
#include "Kelvora/RefusedClose.h"

#include "Kelvora/AppDelegate.h"
#include "Kelvora/Strings.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Window.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Tiberly/SheetPresentation.h"

#include <utility>

void answerRefusedClose(AppKit::ViewController& presenter, std::function<void()> stopTasks)
{
    Dispatch::assertMainThread("answerRefusedClose");
    auto window = presenter.window();
    // A controller without a window has nowhere to show a sheet, so the refusal goes unanswered.
    if (!window)
        return;
    auto delegate = AppDelegate::shared();
    auto taskList = delegate ? delegate->taskWindowController()->window() : nullptr;
    // The task list goes with the tasks, so it is passed with this window and does not count as a
    // remaining main window.
    if (!AppKit::Application::showsMainWindowBesides({window.get(), taskList.get()})) {
        // Once the window manager's close request has been answered.
        Dispatch::mainQueue()->async([] { AppKit::Application::shared().terminate(); });
        return;
    }
    // A sheet already on the window keeps it; a second alert is not stacked on it.
    if (window->attachedSheet())
        return;
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->messageText = localizedString("ALERT_MESSAGE_CLOSE_WITH_TASK_RUNNING");
    alert->informativeText = localizedString("ALERT_MESSAGE_CLOSE_WITH_TASK_RUNNING_DETAIL");
    alert->addButton(localizedString("COMMON_OK"));
    alert->addButton(localizedString("ALERT_MESSAGE_CLOSE_STOP_TASKS"));
    Tiberly::showModalSheet(presenter, alert, [stop = std::move(stopTasks)](AppKit::ModalResponse response) {
        // AlertFirstButtonReturn + 1 is the second button added, the stop button. OK and any other
        // response leave the tasks running.
        if (response == AppKit::AlertFirstButtonReturn + 1)
            stop();
    });
}

void closeWindowLater(std::weak_ptr<AppKit::ViewController> controller)
{
    Dispatch::mainQueue()->async([weak = std::move(controller)] {
        // If the controller is gone by the time the block runs, nothing is closed.
        auto self = weak.lock();
        if (auto window = self ? self->window() : nullptr)
            window->performClose();
    });
}
