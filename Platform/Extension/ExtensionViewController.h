#pragma once
// Stand-in for the view controller of an action extension: the platform's
// view controller, which carries the extension context of the request it
// serves (none until the host sets it).

#include "Platform/AppKit/ViewController.h"
#include "Platform/Extension/ExtensionContext.h"

namespace Extension {

class ExtensionViewController : public AppKit::ViewController {
public:
    ExtensionContextPtr extensionContext() const { return extensionContext_; }
    // Set by the host before the view appears.
    void setExtensionContext(ExtensionContextPtr context) { extensionContext_ = std::move(context); }

    // The host's window was closed, or the program was asked to end: the
    // request ends as the extension's Cancel ends it. Here it is cancelled
    // at once; an extension with work under way ends that first.
    virtual void dismissRequest()
    {
        constexpr int64_t userCancelled = 3072;
        if (extensionContext_ && extensionContext_->state() == ExtensionContext::State::open)
            extensionContext_->cancelRequestWithError(
                Foundation::Error::make(Foundation::NSCocoaErrorDomain, userCancelled));
    }

private:
    ExtensionContextPtr extensionContext_;
};

} // namespace Extension
