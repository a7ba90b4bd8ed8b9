/*
 * The application delegate: it answers launch, reopen, open-file and quit events, and it wires its
 * menu actions to its own methods when constructed. Every open request goes through openArchives.
 * That method either fills an empty visible browser or creates a new ArchiveWindowController and
 * keeps it alive in retainedWindows. The make-archive, task and preferences windows are built on
 * first request and then reused from member pointers. The delegate also serves as toolbar delegate
 * for the make-archive window, whose group item sends its selection back here. Launch, opening and
 * archiving assert that they run on the main thread.
 */
#include "Kelvora/AppDelegate.h"

#include "Kelvora/CommonWindowController.h"
#include "Kelvora/CrashReporting.h"
#include "Kelvora/PreferencesViewController.h"
#include "Kelvora/PreviewPaneLayout.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Kelvora/ToolbarItemGroup.h"
#include "Kelvora/WindowOperations.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Vantel/SharedSettings.h"

#include <QFileDialog>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>
#include <QSplitter>

#include <iostream>

AppDelegate::AppDelegate()
{
    // Registering here means the delegate answers these actions as soon as it exists, before any
    // menu is built.
    registerActions();
}

std::shared_ptr<AppDelegate> AppDelegate::shared()
{
    // The result is null when the application's delegate is not an AppDelegate, because
    // dynamic_pointer_cast then yields an empty pointer.
    return std::dynamic_pointer_cast<AppDelegate>(AppKit::Application::shared().delegate());
}

void AppDelegate::registerActions()
{
    // Adapts a member function that takes no arguments into a handler that ignores its sender; the
    // handler captures this, so it always calls into this delegate.
    auto bind = [this](const char* action, void (AppDelegate::*method)()) {
        setActionHandler(action, [this, method](AppKit::Responder*) { (this->*method)(); });
    };
    bind("newDocument:", &AppDelegate::newDocument);
    bind("newTab:", &AppDelegate::newTab);
    bind("openDocument:", &AppDelegate::openDocument);
    bind("showPreferences:", &AppDelegate::showPreferences);
    // The third argument returns true only while a key window exists; the handler checks again
    // because the key window may be gone by the time it runs.
    setActionHandler("performClose:", [](AppKit::Responder*) {
        if (auto window = AppKit::Application::shared().keyWindow())
            window->performClose();
    }, [] { return static_cast<bool>(AppKit::Application::shared().keyWindow()); });
    // This action needs its sender, so it cannot go through bind: the selected tab is read from
    // the sending group.
    setActionHandler("makeArchiveToolbarGroupItemChanged:",
                     [this](AppKit::Responder* sender) { makeArchiveToolbarGroupItemChanged(sender); });
    setActionHandler("terminate:", [](AppKit::Responder* sender) { AppKit::Application::shared().terminate(sender); });
    // The Help menu's About item sends this action, and it maps to showAboutPanel.
    bind("orderFrontStandardAboutPanel:", &AppDelegate::showAboutPanel);
}

AppKit::MenuPtr AppDelegate::makeMainMenu()
{
    using AppKit::MenuItem;
    // An empty keys string is used for items that have no shortcut; every title is looked up
    // through localizedString.
    auto item = [](const char* key, const char* action, const char* keys = "") {
        return std::make_shared<MenuItem>(localizedString(key), action, keys);
    };
    auto menu = std::make_shared<AppKit::Menu>();
    auto file = menu->addSubmenu(localizedString("MENU_FILE"));
    file->addItem(item("MENU_NEW_WINDOW", "newDocument:", "Ctrl+N"));
    file->addItem(item("MENU_NEW_TAB", "newTab:", "Ctrl+T"));
    file->addItem(item("MENU_OPEN", "openDocument:", "Ctrl+O"));
    file->addItem(MenuItem::separator());
    // The browser toolbar's buttons, within reach of the keyboard.
    file->addItem(item("MENU_MAKE_ARCHIVE", "archiveClicked:", "Ctrl+Shift+N"));
    // Neither this action nor archiveClicked: is registered in registerActions, and the same holds
    // for selectAll: and the View, tab and minimize actions.
    file->addItem(item("TOOLBAR_LABEL_UNARCHIVE", "extractClicked:", "Ctrl+E"));
    file->addItem(MenuItem::separator());
    file->addItem(item("MENU_CLOSE", "performClose:", "Ctrl+W"));
    file->addItem(MenuItem::separator());
    file->addItem(item("MENU_PREFERENCES", "showPreferences:", "Ctrl+,"));
    file->addItem(MenuItem::separator());
    file->addItem(item("MENU_QUIT", "terminate:", "Ctrl+Q"));

    auto edit = menu->addSubmenu(localizedString("MENU_EDIT"));
    edit->addItem(item("MENU_SELECT_ALL", "selectAll:", "Ctrl+A"));

    auto view = menu->addSubmenu(localizedString("MENU_VIEW"));
    auto toolbar = item("MENU_SHOW_TOOLBAR", "toggleToolbarShown:");
    auto preview = item("MENU_SHOW_PREVIEW", "togglePreviewPane:");
    view->addItem(toolbar);
    view->addItem(preview);
    view->addItem(item("TOOLBAR_LABEL_TASKS", "tasksClicked:", "Ctrl+Shift+T"));
    // The checkmarks are recomputed from the current key window each time the View menu is about
    // to open, so they follow whichever window is in front.
    view->setMenuNeedsUpdate([toolbar, preview](AppKit::Menu&) {
        auto window = AppKit::Application::shared().keyWindow();
        toolbar->setChecked(window && window->toolbar() && window->toolbar()->isVisible());
        auto browser = window ? std::dynamic_pointer_cast<FileViewController>(window->contentViewController()) : nullptr;
        // Any step in this chain may be null (no key window, content that is not a
        // FileViewController, no layout), and any missing step leaves Show Preview unchecked.
        auto* pane = browser ? PreviewPaneLayout::of(browser->splitView) : nullptr;
        preview->setChecked(pane && pane->isPaneVisible());
    });

    auto windows = menu->addSubmenu(localizedString("MENU_WINDOW"));
    windows->addItem(item("MENU_MINIMIZE", "performMiniaturize:", "Ctrl+M"));
    windows->addItem(MenuItem::separator());
    windows->addItem(item("MENU_SHOW_PREVIOUS_TAB", "selectPreviousTab:", "Ctrl+PgUp"));
    windows->addItem(item("MENU_SHOW_NEXT_TAB", "selectNextTab:", "Ctrl+PgDown"));
    windows->addItem(MenuItem::separator());
    // One item per open window or tab, remade each time the menu opens.
    auto listed = std::make_shared<std::vector<AppKit::MenuItemPtr>>();
    // For example, with key window A and another window B, the first opening adds A (checked) and
    // B; the next opening removes both before adding them again, so nothing is listed twice.
    windows->setMenuNeedsUpdate([listed](AppKit::Menu& menu) {
        for (const auto& entry : *listed)
            menu.removeItem(entry);
        listed->clear();
        for (const auto& window : AppKit::Application::shared().orderedWindows()) {
            // Windows that do not carry the menu bar, and hidden windows, get no entry.
            if (!window->carriesMenuBar() || !window->isVisible())
                continue;
            // The widget's title is preferred; when it is blank or only spaces, window->title() is
            // used instead.
            const QString shown = window->widget()->windowTitle().trimmed();
            auto entry = std::make_shared<MenuItem>(shown.isEmpty() ? window->title() : shown.toStdString(),
                                                    "makeKeyAndOrderFront:");
            // Setting the window as target sends makeKeyAndOrderFront: to that particular window.
            entry->setTarget(window);
            entry->setChecked(window->isKeyWindow());
            menu.addItem(entry);
            listed->push_back(entry);
        }
    });

    auto help = menu->addSubmenu(localizedString("MENU_HELP"));
    help->addItem(item("MENU_ABOUT", "orderFrontStandardAboutPanel:"));
    return menu;
}

void AppDelegate::showAboutPanel()
{
    const auto& bundle = Foundation::Bundle::main();
    auto alert = AppKit::Alert::make();
    alert->alertStyle = AppKit::AlertStyle::informational;
    // The display name is used twice: as the alert's message and, through ABOUT_WINDOW_TITLE, in
    // the window title.
    const std::string name = bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString().toStdString();
    alert->messageText = name;
    // The short version string fills the placeholder of the localized ABOUT_VERSION format.
    alert->informativeText = Foundation::format(
        localizedString("ABOUT_VERSION"), {bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").toString().toStdString()});
    alert->informativeText += "\n" + localizedString("ABOUT_DESCRIPTION");
    alert->icon = QIcon(QStringLiteral(":/icons/kelvora-128.png"));
    alert->addButton(localizedString("COMMON_OK"));
    alert->window()->setTitle(Foundation::format(localizedString("ABOUT_WINDOW_TITLE"), {name}));
    // There is no parent window; the empty completion holds the alert for as long as it is shown.
    alert->beginSheetModal(nullptr, [alert](AppKit::ModalResponse) {});
}

void AppDelegate::applicationDidFinishLaunching()
{
    // All launch work lives in startUp.
    startUp();
}

void AppDelegate::startUp()
{
    Dispatch::assertMainThread("AppDelegate::startUp");
    // Registered defaults only supply values for keys that have nothing stored.
    Foundation::UserDefaults::standard()->registerDefaults({{"NSApplicationCrashOnExceptions", true}});
    // Both shared-settings keys read as false until another value is stored.
    Vantel::shared()->registerDefaults({{Vantel::kDoNotAskForReorderKey, false},
                                        {Vantel::kDoNotDisplayMultiVolumeAlertKey, false}});
    // A crash-reporting failure is only logged to stderr; launch goes on.
    if (auto error = startCrashReporting())
        std::cerr << "kelvora: crash reporting is off: " << error->localizedDescription() << '\n';
    // An empty browser is opened only when no browser window is visible yet; a window that is
    // already shown is left as it is.
    if (visibleArchiveWindows().empty())
        openArchives({});
}

std::vector<std::pair<AppKit::WindowPtr, FileViewControllerPtr>> AppDelegate::visibleArchiveWindows() const
{
    // The order of orderedWindows is kept, so callers' front() is the first visible window whose
    // content is a FileViewController.
    std::vector<std::pair<AppKit::WindowPtr, FileViewControllerPtr>> result;
    for (const auto& window : AppKit::Application::shared().orderedWindows()) {
        if (!window->isVisible())
            continue;
        if (auto browser = std::dynamic_pointer_cast<FileViewController>(window->contentViewController()))
            result.emplace_back(window, browser);
    }
    return result;
}

void AppDelegate::openArchives(const std::vector<std::string>& paths)
{
    Dispatch::assertMainThread("AppDelegate::openArchives");
    const auto visible = visibleArchiveWindows();
    // Reuse happens only when there are paths: the first visible browser that has loaded its view
    // and has no currentDirectory takes them, and no new window opens.
    if (!paths.empty()) {
        for (const auto& [window, browser] : visible) {
            if (browser->isViewLoaded() && !browser->currentDirectory) {
                window->makeKeyAndOrderFront();
                browser->loadArchive(paths, true);
                return;
            }
        }
    }
    // Otherwise a new controller is made; if it has no window or no browser, nothing is shown and
    // nothing is retained.
    auto controller = ArchiveWindowController::make();
    auto window = controller->window();
    auto browser = controller->fileViewController();
    if (!window || !browser)
        return;
    // The new window is cascaded from the first visible browser window so that it does not cover
    // it exactly; it keeps its own size.
    if (!visible.empty())
        window->setFrame(QRect(visible.front().first->cascadeTopLeftFromPoint({}), window->frame().size()));
    window->makeKeyAndOrderFront();
    if (!paths.empty())
        browser->loadArchive(paths, true);
    // Without this insertion nothing here would keep the controller; the set also ignores a second
    // insertion of the same pointer.
    retainedWindows.insert(controller);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    // Reopening with no visible window gives a fresh empty browser; the reply is always true.
    if (!hasVisibleWindows)
        openArchives({});
    return true;
}

bool AppDelegate::applicationOpenFile(const std::string& path)
{
    // A single path is passed on without the existence check that applicationOpenFiles makes.
    openArchives({path});
    return true;
}

void AppDelegate::applicationOpenFiles(const std::vector<std::string>& paths)
{
    // A path that does not exist is named in an alert; the others open as usual.
    std::vector<std::string> present, missing;
    // Each path is checked once and goes into present or missing, keeping its order within its
    // list.
    for (const auto& path : paths)
        (Foundation::FileManager::fileExists(path) ? present : missing).push_back(path);
    // Posted, so that the alert comes after the launch's own window and sits on it.
    if (!missing.empty())
        Dispatch::mainQueue()->async([weak = weak_from_this(), missing] {
            if (auto self = weak.lock())
                self->alertMissingPaths(missing);
        });
    if (present.empty())
        return;
    // A single directory among the present paths, or a path that vanished since the first check,
    // stops the whole batch; for example [a.zip, dir] opens neither.
    for (const auto& path : present) {
        bool isDirectory = false;
        if (!Foundation::FileManager::fileExists(path, &isDirectory) || isDirectory)
            return;
    }
    // All paths go in one call, so they are loaded together into one browser.
    openArchives(present);
}

void AppDelegate::alertMissingPaths(const std::vector<std::string>& paths)
{
    auto alert = AppKit::Alert::make();
    alert->messageText = localizedString("ALERT_MESSAGE_ANAYLYZING_FAILED");
    // Paths are joined by newlines, with none before the first: "/a" and "/b" give "/a\n/b".
    for (const auto& path : paths)
        alert->informativeText += (alert->informativeText.empty() ? "" : "\n") + path;
    const auto visible = visibleArchiveWindows();
    // With no browser window to attach to, the alert runs as a blocking modal; otherwise it
    // becomes a sheet on the first visible browser.
    if (visible.empty()) {
        alert->runModal();
        return;
    }
    // The completion holds the alert while it is shown.
    alert->beginSheetModal(visible.front().first, [alert](AppKit::ModalResponse) {});
}

void AppDelegate::newDocument()
{
    // This always opens a new window, because openArchives reuses an empty browser only when given
    // paths.
    openArchives({});
}

void AppDelegate::newTab()
{
    const auto visible = visibleArchiveWindows();
    // With no browser window there is nothing to add a tab to, so a plain window opens.
    if (visible.empty()) {
        openArchives({});
        return;
    }
    auto controller = ArchiveWindowController::make();
    auto window = controller->window();
    if (!window)
        return;
    // The new tab joins the first visible browser window and starts empty; no cascading is needed
    // for it.
    visible.front().first->addTabbedWindow(window, AppKit::WindowOrderingMode::above);
    window->makeKeyAndOrderFront();
    // The tab's controller is kept like those made in openArchives.
    retainedWindows.insert(controller);
}

void AppDelegate::openDocument()
{
    const auto visible = visibleArchiveWindows();
    if (!visible.empty()) {
        // The request is handed to the first visible browser, and the method returns whatever the
        // outcome.
        visible.front().second->tryToPerform("openDocument", this);
        return;
    }
    // This dialog is used only when no browser window exists; WA_DeleteOnClose frees it once it
    // closes, and ExistingFiles allows several existing files.
    auto* panel = new QFileDialog;
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<AppDelegate> weakSelf = shared_from_this();
    // Using panel as the context ends the connection along with the dialog; the weak pointer makes
    // a selection do nothing if the delegate is gone.
    QObject::connect(panel, &QFileDialog::filesSelected, panel, [weakSelf](const QStringList& files) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::vector<std::string> paths;
        for (const auto& file : files)
            paths.push_back(file.toStdString());
        self->openArchives(paths);
    });
    // open() returns at once; the chosen files arrive through filesSelected and go to openArchives
    // in one call.
    panel->open();
}

void AppDelegate::showPreferences()
{
    // Read before Settings take the focus: the window they were asked from.
    const auto requester = AppKit::Window::keyWindow();
    // The settings window and its view controller are built once and kept, so later calls only
    // show them again.
    if (!preferencesWindowController_) {
        preferencesViewController_ = std::make_shared<PreferencesViewController>();
        // A window that serves the others: the menu bar stays with them.
        auto window = AppKit::Window::makePanel(
            {}, AppKit::StyleMask::titled | AppKit::StyleMask::closable | AppKit::StyleMask::miniaturizable);
        window->setContentViewController(preferencesViewController_);
        // The Close item of the menu bar is not here: the window's own keys.
        for (const QKeySequence& keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)}) {
            auto* shortcut = new QShortcut(keys, window->widget());
            QObject::connect(shortcut, &QShortcut::activated, shortcut,
                             [weak = std::weak_ptr<AppKit::Window>(window)] {
                                 if (auto settings = weak.lock())
                                     settings->performClose();
                             });
        }
        window->setTitle(localizedString(Foundation::isOperatingSystemAtLeastVersion({13, 0, 0})
                                             ? "PREFERENCES_WINDOW_TITLE"
                                             : "PREFERENCES_WINDOW_TITLE_OLD"));
        // The first content size comes from the view's fitting size.
        window->setContentSize(preferencesViewController_->view()->fittingSize());
        preferencesWindowController_ = std::make_shared<AppKit::WindowController>(window);
        preferencesWindowController_->setWindowFrameAutosaveName("PreferenceWindow");
    }
    const auto window = preferencesWindowController_->window();
    // The window is centred over the requesting window only when it was asked from another window
    // and is not already shown, so an open settings window stays where it is.
    if (requester && requester != window && !window->isVisible()) {
        QRect frame = window->frame();
        frame.moveCenter(requester->frame().center());
        window->setFrame(frame);
    }
    window->makeKeyAndOrderFront();
}

AppKit::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // With no running tasks, quitting goes ahead without asking.
    if (TaskManager::shared()->totalTaskCount() == 0)
        return AppKit::TerminateReply::terminateNow;
    auto alert = AppKit::Alert::make();
    alert->messageText = localizedString("ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING");
    alert->alertStyle = AppKit::AlertStyle::critical;
    alert->addButton(localizedString("ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING_CONFIRM"));
    alert->addButton(localizedString("COMMON_CANCEL"));
    // Only the first button (confirm) quits; Cancel, or any other response, cancels termination.
    return alert->runModal() == AppKit::AlertFirstButtonReturn ? AppKit::TerminateReply::terminateNow
                                                               : AppKit::TerminateReply::terminateCancel;
}

std::shared_ptr<TaskViewController> AppDelegate::taskViewController()
{
    // The task view and its data source, the shared TaskManager, are set up once on first request.
    if (!taskViewController_) {
        taskViewController_ = std::make_shared<TaskViewController>();
        taskViewController_->dataSource = TaskManager::shared();
    }
    return taskViewController_;
}

AppKit::WindowControllerPtr AppDelegate::taskWindowController()
{
    if (!taskWindowController_) {
        auto window = AppKit::Window::withContentViewController(taskViewController());
        setAppWindowTitle(*window);
        disableZoomButton(*window);
        // The task window's close button is disabled.
        window->setStandardButtonEnabled(AppKit::WindowButton::close, false);
        window->setTitle(localizedString("TASK_VIEW_WINDOW_TITLE"));
        taskWindowController_ = std::make_shared<AppKit::WindowController>(window);
        setFrameAutosaveNameOnScreen(*taskWindowController_, "TaskWindow");
    }
    return taskWindowController_;
}

std::shared_ptr<MakeArchiveViewController> AppDelegate::makeArchiveViewController()
{
    if (!makeArchiveViewController_)
        makeArchiveViewController_ = std::make_shared<MakeArchiveViewController>();
    return makeArchiveViewController_;
}

AppKit::WindowControllerPtr AppDelegate::ddWindowController()
{
    if (!ddWindowController_) {
        auto window = AppKit::Window::withContentViewController(makeArchiveViewController());
        // The view controller is both the window's content and its delegate.
        window->setDelegate(makeArchiveViewController());
        auto toolbar = std::make_shared<AppKit::Toolbar>(MakeArchiveToolbarIdentifier);
        // This delegate's toolbar methods below supply the toolbar's items.
        toolbar->setDelegate(shared_from_this());
        window->setToolbar(toolbar);
        addVisualEffectBackground(*window);
        setAppWindowTitle(*window);
        // The title bar is the only place here that names the window: it
        // shows what the window is for instead of being hidden.
        window->setTitle(localizedString("MAKE_ARCHIVE_WINDOW_TITLE"));
        disableZoomButton(*window);
        // Setting the same 400 by 400 size as both minimum and maximum fixes the content size.
        const QSize size(400, 400);
        window->setContentMaxSize(size);
        window->setContentMinSize(size);
        window->setContentSize(size);
        ddWindowController_ = std::make_shared<AppKit::WindowController>(window);
        setFrameAutosaveNameOnScreen(*ddWindowController_, "ArchiverWindow");
    }
    return ddWindowController_;
}

void AppDelegate::makeArchive(const std::vector<std::string>& paths)
{
    Dispatch::assertMainThread("AppDelegate::makeArchive");
    // The paths go to the view controller's ddVC, which is created on demand by
    // makeArchiveViewController.
    makeArchiveViewController()->ddVC()->createArchive(paths);
}

void AppDelegate::makeArchiveToolbarGroupItemChanged(AppKit::Responder* sender)
{
    // Only a ToolbarItemGroup sender switches the tab; any other sender is ignored.
    if (auto* group = dynamic_cast<ToolbarItemGroup*>(sender))
        makeArchiveViewController()->selectTab(group->selectedIndex());
}

std::vector<std::string> AppDelegate::toolbarDefaultItemIdentifiers(AppKit::Toolbar&)
{
    // There is a single group, and the allowed list equals the default list, so there is nothing
    // else to add.
    return {MakeArchiveGroup};
}

std::vector<std::string> AppDelegate::toolbarAllowedItemIdentifiers(AppKit::Toolbar& toolbar)
{
    return toolbarDefaultItemIdentifiers(toolbar);
}

AppKit::ToolbarItemPtr AppDelegate::toolbarItemForIdentifier(AppKit::Toolbar&, const std::string& identifier, bool)
{
    // Any other identifier gets no item.
    if (identifier != MakeArchiveGroup)
        return nullptr;
    // There are two labelled tabs with select-one mode; the group sends
    // makeArchiveToolbarGroupItemChanged: back to this delegate, as registered in registerActions.
    auto group = ToolbarItemGroup::groupWithItemIdentifier(
        identifier, {localizedString("ARCHIVE_DRAG_DROP_TAB"), localizedString("ARCHIVE_OPTIONS_TAB")},
        ToolbarItemGroupSelectionMode::selectOne, {},
        std::static_pointer_cast<AppKit::Responder>(shared_from_this()), "makeArchiveToolbarGroupItemChanged:");
    // The group starts on the first tab, index 0.
    group->setSelectedIndex(0);
    return group;
}
