#pragma once
// What a window says when it refused a close the user asked for while its
// tasks run, shared by the browser and the make-archive window.

#include "Platform/AppKit/ViewController.h"

#include <functional>
#include <memory>

// The application's last window (the task list, which goes with the tasks,
// aside) takes the close as a quit, and the quit question decides. Any other
// says why in a sheet on the presenter's window: OK keeps the tasks running,
// the second button calls stopTasks, whose owner closes the window once they
// have ended.
void answerRefusedClose(AppKit::ViewController& presenter, std::function<void()> stopTasks);

// Closes the controller's window once the current event is done: closing
// may release the controller.
void closeWindowLater(std::weak_ptr<AppKit::ViewController> controller);
