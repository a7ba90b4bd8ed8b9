/*
 * Builds and runs one archive-browser window. make() puts a new FileViewController in the window
 * as its content, sizes and centres the window, and wraps it in this controller. It then attaches
 * the toolbar and window delegates, registers the named action handlers and the Find shortcut, and
 * validates the toolbar once. Most actions are forwarded by name to the content FileViewController
 * through tryToPerform. A new tab builds another controller through make() and parks it in the
 * delegate's retainedWindows; windowWillClose removes it from there. Closures capture weak
 * references, so widgets, shortcuts and toolbar items never keep the controller alive.
 */
#include "Kelvora/ArchiveWindowController.h"

#include "Kelvora/AppDelegate.h"
#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/CutomValidatableToolbarItem.h"
#include "Kelvora/Strings.h"
#include "Kelvora/WindowOperations.h"
#include "Platform/AppKit/Controls.h"
#include "Platform/AppKit/Image.h"
#include "Platform/AppKit/SearchField.h"
#include "Platform/Dispatch/Dispatch.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

namespace {
// The "FileView" scene of the main interface.
FileViewControllerPtr instantiateFileView()
{
    return std::make_shared<FileViewController>();
}
} // namespace

std::shared_ptr<ArchiveWindowController> ArchiveWindowController::make()
{
    // Only runs on the main thread. newWindowForTab also reaches this through make(), so it
    // carries the same requirement.
    Dispatch::assertMainThread("ArchiveWindowController::make");
    auto browser = instantiateFileView();
    auto window = AppKit::Window::withContentViewController(browser);
    setAppWindowTitle(*window);
    // Room for the listing's names beside the preview pane's third.
    window->setContentSize({900, 560});
    window->center();
    // The controller must be owned by a shared_ptr before registerActions and the toolbar run,
    // because both call shared_from_this().
    auto controller = CommonWindowController::make<ArchiveWindowController>(window);

    auto toolbar = std::make_shared<AppKit::Toolbar>(BrowserToolbar::toolbarIdentifier);
    toolbar->setDelegate(controller);
    // Icons alone leave the user guessing: each button names its action.
    QToolBar* bar = toolbar->qtToolBar();
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The tasks item has its own button as its view, so the bar's text-beside-icon style and icon
    // size are copied onto that button to match the other items. If the item has no view, or the
    // view is not a QToolButton, the button is left as it is.
    if (auto tasks = toolbar->itemWithIdentifier(BrowserToolbar::tasks); tasks && tasks->view())
        if (auto* button = qobject_cast<QToolButton*>(tasks->view()->widget())) {
            button->setToolButtonStyle(bar->toolButtonStyle());
            button->setIconSize(bar->iconSize());
        }
    window->setToolbar(toolbar);
    window->setDelegate(controller);
    controller->registerActions();
    controller->installFindKey();
    // A first pass gives each item the state the browser reports before anything is open. For
    // example, search stays disabled until the browser has a root directory.
    validateVisibleToolbarItems(*window);
    return controller;
}

ArchiveWindowController::ArchiveWindowController(AppKit::WindowPtr window)
    : CommonWindowController(std::move(window))
{
}

void ArchiveWindowController::windowDidLoad()
{
    CommonWindowController::windowDidLoad();
    // Every browser window saves and restores its frame under this one name.
    setWindowFrameAutosaveName("ArchiveBrowserWindow");
    // Sets the delegate again to this same object, cast to the delegate interface.
    if (auto w = window())
        w->setDelegate(std::dynamic_pointer_cast<AppKit::WindowDelegate>(shared_from_this()));
}

void ArchiveWindowController::registerActions()
{
    // The handlers are stored on the controller itself, so they hold only a weak reference; a
    // strong one would make a cycle.
    std::weak_ptr<ArchiveWindowController> weakSelf =
        std::static_pointer_cast<ArchiveWindowController>(shared_from_this());
    // Maps an action name to a member function. Once the controller is gone, the handler does
    // nothing.
    auto bind = [&](const char* action, void (ArchiveWindowController::*method)(AppKit::Responder*)) {
        setActionHandler(action, [weakSelf, method](AppKit::Responder* sender) {
            if (auto self = weakSelf.lock())
                ((*self).*method)(sender);
        });
    };
    // These names match the actions that toolbarItemForIdentifier sets on the items and the search
    // field.
    bind("extractClicked:", &ArchiveWindowController::extractClicked);
    bind("archiveClicked:", &ArchiveWindowController::archiveClicked);
    bind("tasksClicked:", &ArchiveWindowController::tasksClicked);
    bind("goBackOrForward:", &ArchiveWindowController::goBackOrForward);
    bind("executeSearch:", &ArchiveWindowController::executeSearch);
    bind("newWindowForTab:", &ArchiveWindowController::newWindowForTab);
}

void ArchiveWindowController::installFindKey()
{
    // The platform's standard Find key, owned by the window's widget through Qt parenting, so it
    // is destroyed with that widget.
    auto* shortcut = new QShortcut(QKeySequence(QKeySequence::Find), window()->widget());
    std::weak_ptr<ArchiveWindowController> weakSelf =
        std::static_pointer_cast<ArchiveWindowController>(shared_from_this());
    // Using the shortcut as the connection's context ends the connection when the shortcut is
    // destroyed.
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [weakSelf] {
        auto self = weakSelf.lock();
        auto toolbar = self && self->window() ? self->window()->toolbar() : nullptr;
        auto item = toolbar ? toolbar->itemWithIdentifier(BrowserToolbar::search) : nullptr;
        auto* field = item ? dynamic_cast<AppKit::SearchField*>(item->view().get()) : nullptr;
        // Each link in the lookup chain may be missing, and any gap makes the key do nothing. The
        // key also does nothing while the field is disabled, for example before an archive is
        // open.
        if (!field || !field->lineEdit()->isEnabled())
            return;
        field->lineEdit()->setFocus(Qt::ShortcutFocusReason);
        // Selecting the existing query lets new typing replace it.
        field->lineEdit()->selectAll();
    });
}

FileViewControllerPtr ArchiveWindowController::fileViewController()
{
    // Returns null before the window loads, and also when the content controller is not a
    // FileViewController.
    if (!isWindowLoaded())
        return nullptr;
    return std::dynamic_pointer_cast<FileViewController>(window()->contentViewController());
}

void ArchiveWindowController::forward(const char* action, AppKit::Responder* sender)
{
    // With no browser the action is dropped, and the result of tryToPerform is ignored.
    if (auto browser = fileViewController())
        browser->tryToPerform(action, sender);
}

void ArchiveWindowController::extractClicked(AppKit::Responder* sender)
{
    // No trailing colon here, matching the browser's parameterless unarchiveCurrentSelection.
    forward("unarchiveCurrentSelection", sender);
}

void ArchiveWindowController::archiveClicked(AppKit::Responder*)
{
    // The sender is ignored; this only brings the delegate's ddWindowController window to the
    // front.
    if (auto delegate = AppDelegate::shared())
        delegate->ddWindowController()->window()->makeKeyAndOrderFront();
}

void ArchiveWindowController::tasksClicked(AppKit::Responder* sender)
{
    // From the menu or a key the popover still hangs from the toolbar's button.
    if (!dynamic_cast<AppKit::View*>(sender) && window() && window()->toolbar())
        if (auto item = window()->toolbar()->itemWithIdentifier(BrowserToolbar::tasks); item && item->view())
            sender = item->view().get();
    forward("showTaskPopover:", sender);
}

void ArchiveWindowController::goBackOrForward(AppKit::Responder* sender)
{
    auto browser = fileViewController();
    // Only a segmented-control sender is acted on. The navigation control's own closure passes
    // itself, so clicks on it pass this check.
    auto* control = dynamic_cast<AppKit::SegmentedControl*>(sender);
    if (!browser || !control)
        return;
    const int segment = control->selectedSegment();
    // The segments act like buttons: none stays selected.
    control->setSelectedSegment(-1);
    // Segment 0 goes back and segment 1 goes forward. Any other value, such as -1 when nothing was
    // selected, does nothing.
    if (segment == 0)
        browser->tryToPerform("goBack", sender);
    else if (segment == 1)
        browser->tryToPerform("goForward", sender);
}

void ArchiveWindowController::executeSearch(AppKit::Responder* sender)
{
    forward("searchFieldChanged:", sender);
}

void ArchiveWindowController::newWindowForTab(AppKit::Responder*)
{
    auto delegate = AppDelegate::shared();
    // Without a delegate, no window is made at all.
    if (!delegate)
        return;
    auto controller = ArchiveWindowController::make();
    auto newWindow = controller->window();
    auto thisWindow = window();
    // If either window is missing, the new controller is not retained and is released when this
    // method returns.
    if (!newWindow || !thisWindow)
        return;
    thisWindow->addTabbedWindow(newWindow, AppKit::WindowOrderingMode::above);
    newWindow->makeKeyAndOrderFront();
    // This set is what keeps the new controller alive; windowWillClose erases it again.
    delegate->retainedWindows.insert(controller);
}

bool ArchiveWindowController::validateToolbarItem(AppKit::ToolbarItem& item)
{
    auto browser = fileViewController();
    // With no browser every item stays enabled.
    return browser ? browser->validateToolbarItem(item) : true;
}

void ArchiveWindowController::windowWillClose(AppKit::Window&)
{
    if (auto delegate = AppDelegate::shared())
        delegate->retainedWindows.erase(std::static_pointer_cast<ArchiveWindowController>(shared_from_this()));
}

void ArchiveWindowController::windowDidRefuseClose(AppKit::Window&)
{
    // Only answers a refused close while the browser has running tasks.
    if (auto browser = fileViewController(); browser && !browser->tasks.empty())
        browser->answerRefusedClose();
}

void ArchiveWindowController::windowDidBecomeKey(AppKit::Window& window)
{
    // Becoming key revalidates the items, so they show this window's browser state.
    validateVisibleToolbarItems(window);
}

std::vector<std::string> ArchiveWindowController::toolbarDefaultItemIdentifiers(AppKit::Toolbar&)
{
    // The flexible space pushes navigation to the left, away from the other four items.
    return {BrowserToolbar::navigation, AppKit::ToolbarFlexibleSpaceItemIdentifier, BrowserToolbar::archive,
            BrowserToolbar::unarchive, BrowserToolbar::tasks, BrowserToolbar::search};
}

std::vector<std::string> ArchiveWindowController::toolbarAllowedItemIdentifiers(AppKit::Toolbar& toolbar)
{
    // The allowed set equals the default set, so customising the toolbar cannot add other items.
    return toolbarDefaultItemIdentifiers(toolbar);
}

AppKit::ToolbarItemPtr ArchiveWindowController::toolbarItemForIdentifier(AppKit::Toolbar&,
                                                                         const std::string& identifier, bool)
{
    // Items target the controller only weakly, so a toolbar item never extends its life.
    std::weak_ptr<AppKit::Responder> target =
        std::static_pointer_cast<ArchiveWindowController>(shared_from_this());
    std::weak_ptr<ArchiveWindowController> weakSelf =
        std::static_pointer_cast<ArchiveWindowController>(shared_from_this());

    // The flexible space gets a plain item with no target or action.
    if (identifier == AppKit::ToolbarFlexibleSpaceItemIdentifier)
        return std::make_shared<AppKit::ToolbarItem>(identifier);

    auto item = std::make_shared<CutomValidatableToolbarItem>(identifier);
    item->setTarget(target);
    // Fills in the shared item: a localized label, the same text as tooltip, an image name and an
    // action. It returns that same item.
    auto labelled = [&](const char* key, const char* image, const char* action) {
        item->setLabel(localizedString(key));
        item->setToolTip(item->label());
        item->setImageName(image);
        item->setAction(action);
        return item;
    };
    if (identifier == BrowserToolbar::navigation) {
        // Two empty labels give two segments, which get only images: 0 is back and 1 is forward.
        auto control = AppKit::SegmentedControl::segmentedControlWithLabels({"", ""});
        control->setImage(AppKit::Image::named("NSGoBackTemplate"), 0);
        control->setImage(AppKit::Image::named("NSGoForwardTemplate"), 1);
        std::weak_ptr<AppKit::SegmentedControl> weakControl = control;
        control->setAction([weakSelf, weakControl] {
            auto self = weakSelf.lock();
            if (auto sender = weakControl.lock(); self && sender)
                self->goBackOrForward(sender.get());
        });
        item->setView(control);
        item->setAction("goBackOrForward:");
        return item;
    }
    // Named images: the theme has no stand-in for the platform's symbols,
    // and its "archive" icons read the wrong way round.
    if (identifier == BrowserToolbar::archive)
        return labelled("TOOLBAR_LABEL_CREATE_ARCHIVE", "kelvora-toolbar-archive", "archiveClicked:");
    if (identifier == BrowserToolbar::unarchive)
        return labelled("TOOLBAR_LABEL_UNARCHIVE", "kelvora-toolbar-unarchive", "extractClicked:");
    if (identifier == BrowserToolbar::tasks) {
        // A button of its own: the task popover hangs from it.
        labelled("TOOLBAR_LABEL_TASKS", "kelvora-toolbar-tasks", "tasksClicked:");
        auto button = AppKit::Button::buttonWithImage(AppKit::Image::named("kelvora-toolbar-tasks"));
        std::weak_ptr<AppKit::Button> weakButton = button;
        // The button passes itself as sender, so tasksClicked can anchor the popover to it.
        button->setAction([weakSelf, weakButton] {
            auto self = weakSelf.lock();
            if (auto sender = weakButton.lock(); self && sender)
                self->tasksClicked(sender.get());
        });
        button->setTitle(item->label());
        button->setToolTip(item->toolTip());
        item->setView(button);
        return item;
    }
    if (identifier == BrowserToolbar::search) {
        auto field = AppKit::SearchField::make();
        // The field sends executeSearch: to the controller, which forwards it to the browser as
        // searchFieldChanged: with the field as sender.
        field->setAction("executeSearch:");
        field->setTarget(target);
        item->setView(field);
        item->setAction("executeSearch:");
        return item;
    }
    // Unknown identifiers get no item.
    return nullptr;
}
