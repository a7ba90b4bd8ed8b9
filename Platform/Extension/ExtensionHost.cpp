/*
 * extensionMain answers help and version before any QApplication exists, then creates the
 * application and wraps each path from the command line in an ExtensionItem in a new
 * ExtensionContext. It builds the host, routes termination signals into dismissRequest and
 * presents the host before running the event loop. present installs the context's end handler,
 * which closes the window once and reports 0 for a completed request, else 1. It then builds a
 * titled, closable window around the principal's view. Closing the window goes through
 * WindowCloser, which asks the principal to dismiss rather than closing, so the window only goes
 * away through the end handler.
 */
#include "Platform/Extension/ExtensionHost.h"

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Extension/ExtensionCommandLine.h"
#include "Platform/Extension/ExtensionItem.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/Foundation/TimeZone.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Extension {

// One item per path, in the given order, each with a single provider for the file's URL.
std::vector<std::any> inputItemsForPaths(const std::vector<std::string>& paths)
{
    std::vector<std::any> items;
    for (const auto& path : paths) {
        auto provider = ItemProvider::withContentsOfURL(Foundation::URL::fileURLWithPath(path));
        items.emplace_back(std::make_shared<ExtensionItem>(std::vector<ItemProviderPtr>{provider}));
    }
    return items;
}

// The window's close button and the window manager's close: the request
// decides, and closes the window itself when it has ended.
class ExtensionHost::WindowCloser : public AppKit::WindowDelegate {
public:
    explicit WindowCloser(std::weak_ptr<ExtensionViewController> principal) : principal_(std::move(principal)) {}
    // The window is never closed from here; if the principal is gone, the close request is simply
    // ignored.
    bool windowShouldClose(AppKit::Window&) override
    {
        if (auto principal = principal_.lock())
            principal->dismissRequest();
        return false;
    }

private:
    std::weak_ptr<ExtensionViewController> principal_;
};

namespace {

// A self-pipe: the signal handler writes the signal number to the write end, and the main thread
// reads it from the read end.
int signalPipe[2] = {-1, -1};

// Only write is called here, and errno is restored so the interrupted code sees its own value; a
// full non-blocking pipe drops the byte instead of blocking the handler.
void forwardSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// A termination ends the request as Cancel does, on the main thread, so
// that a run removes what it made before the program ends; a second signal
// ends the program at once.
void dismissOnTermination(const std::shared_ptr<ExtensionViewController>& principal)
{
    // If no pipe can be made, the signals keep their default action.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Parented to the application, so the notifier lives as long as it does.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    std::weak_ptr<ExtensionViewController> weak = principal;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [weak] {
        char byte = 0;
        // Drains every queued byte. Each signal is reset to its default before the dismissal, so a
        // second signal of that kind ends the program.
        while (::read(signalPipe[0], &byte, 1) == 1) {
            std::signal(static_cast<unsigned char>(byte), SIG_DFL);
            if (auto principal = weak.lock())
                principal->dismissRequest();
        }
    });
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action = {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls interrupted by these signals resume.
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

} // namespace

ExtensionHost::ExtensionHost(std::shared_ptr<ExtensionViewController> principal, ExtensionContextPtr context,
                             std::string windowTitle, std::function<void(int exitCode)> requestEnded)
    : principal_(std::move(principal)), context_(std::move(context)), windowTitle_(std::move(windowTitle)),
      requestEnded_(std::move(requestEnded))
{
}

void ExtensionHost::present()
{
    Dispatch::assertMainThread("ExtensionHost::present");
    // The context may outlive the host object (a callback of the run may
    // hold it), so its end handler keeps what it needs itself.
    struct EndState {
        bool ended = false;
        std::weak_ptr<AppKit::Window> window;
        std::function<void(int)> requestEnded;
    };
    auto state = std::make_shared<EndState>();
    state->requestEnded = requestEnded_;
    context_->setEndHandler([state](const ExtensionContext::Ending& ending) {
        // The flag makes the handler act only once even if the context reports its end again.
        if (state->ended)
            return;
        state->ended = true;
        if (auto window = state->window.lock())
            window->close();
        if (state->requestEnded)
            state->requestEnded(ending.state == ExtensionContext::State::completed ? 0 : 1);
    });
    // The end handler is already installed, so an ending reported from here on is handled, though
    // no window is known to close yet.
    principal_->setExtensionContext(context_);
    QWidget* content = principal_->view()->widget();
    // The hint grown to at least the minimum size: a hint of 300x200 with a minimum of 400x150
    // gives 400x200.
    const QSize size = content->sizeHint().expandedTo(content->minimumSize());
    // No resizable flag, so the window keeps the size it is made with.
    window_ = AppKit::Window::make(size, AppKit::StyleMask::titled | AppKit::StyleMask::closable);
    closer_ = std::make_shared<WindowCloser>(principal_);
    window_->setDelegate(closer_);
    // Only a weak reference, so the context's handler does not keep the window alive.
    state->window = window_;
    window_->setTitle(windowTitle_);
    window_->setContentViewController(principal_);
    window_->center();
    window_->makeKeyAndOrderFront();
}

int extensionMain(int argc, char** argv, const ExtensionInfo& info,
                  const std::function<std::shared_ptr<ExtensionViewController>()>& makePrincipal)
{
    Foundation::settleTimeZone();
    // Before QApplication, so help and version work without a display.
    if (auto exitCode = answerHelpOrVersion(argc, argv, info))
        return *exitCode;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromStdString(info.programName));
    QCoreApplication::setOrganizationDomain("tarnu.com");
    const std::string displayName = Foundation::localizedString(info.displayNameKey);
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(displayName));
    if (!info.windowIcon.empty())
        QGuiApplication::setWindowIcon(QIcon(QString::fromStdString(info.windowIcon)));
    // Sheets and panels come and go; only the end of the request ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // itemPaths reads the application's arguments, so this must follow the QApplication's
    // construction.
    auto context = std::make_shared<ExtensionContext>(inputItemsForPaths(itemPaths(info)));
    // Ending the request leaves the event loop with its code, which exec then returns.
    ExtensionHost host(makePrincipal(), context, displayName,
                       [](int exitCode) { QCoreApplication::exit(exitCode); });
    dismissOnTermination(host.principal());
    host.present();
    return QApplication::exec();
}

} // namespace Extension
