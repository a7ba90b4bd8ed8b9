/*
 * Mirrors each window onto a Qt main window and keeps three pieces of shared state: a
 * front-to-back list of shown windows that holds them alive, a weak reference to the key window,
 * and a map from Qt widget to window. Factories build the widget tree, which is a hidden tab bar
 * stacked above a host for the content view. Ordering calls update the list and show or hide the
 * widget. didShow and didHide turn those visibility changes into appear and disappear calls on the
 * content view controller. applyFlags turns the style mask and button switches into Qt flags and
 * size limits. Closing goes through handleCloseRequest, which checks the button and delegate, and
 * then close, which ends sheets, reselects tabs and clears the list and key.
 */
#include "Platform/AppKit/Window.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/WindowInternal.h"
#include "Platform/AppKit/WindowWidget.h"
#include "Platform/Dispatch/Dispatch.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHash>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace AppKit {

// Never destroyed: windows still open at exit must not outlive the QApplication
// in a static destructor.
std::vector<WindowPtr>& orderedWindowList()
{
    static auto* list = new std::vector<WindowPtr>;
    return *list;
}

namespace {
// Alias for the shared list, used by the ordering and closing code below.
std::vector<WindowPtr>& ordered()
{
    return orderedWindowList();
}
std::weak_ptr<Window>& key()
{
    // Held weakly, so a destroyed window leaves no dangling key; keyWindow() also drops it while
    // the window is not visible.
    static std::weak_ptr<Window> window;
    return window;
}
QHash<QWidget*, Window*>& registry()
{
    // Keyed by the top-level QMainWindow; entries are added in build() and removed in the
    // destructor before the widget is deleted.
    static QHash<QWidget*, Window*> windows;
    return windows;
}
} // namespace

// The constructor is private, so every window is owned by a shared_ptr from the start, which the
// shared_from_this calls in ordering and closing require.
WindowPtr Window::make(QSize contentSize, unsigned styleMask)
{
    Dispatch::assertMainThread("Window::make");
    WindowPtr window(new Window);
    window->build(contentSize, styleMask);
    return window;
}

WindowPtr Window::makePanel(QSize contentSize, unsigned styleMask)
{
    Dispatch::assertMainThread("Window::makePanel");
    WindowPtr window(new Window);
    // Set before build(), so anything build() calls already sees the window as a panel and not a
    // menu-bar carrier.
    window->panel_ = true;
    window->build(contentSize, styleMask);
    return window;
}

WindowPtr Window::withContentViewController(const std::shared_ptr<ViewController>& controller)
{
    auto window = make();
    window->setContentViewController(controller);
    // Only a valid preferred size replaces make()'s default 480x320; a default QSize (-1x-1) keeps
    // it.
    if (controller && controller->preferredContentSize().isValid())
        window->setContentSize(controller->preferredContentSize());
    if (controller && !controller->title().empty())
        window->setTitle(controller->title());
    return window;
}

void Window::build(QSize contentSize, unsigned styleMask)
{
    widget_ = new WindowWidget(this);
    registry().insert(widget_, this);
    contentHost_ = new QWidget;
    auto* box = new QVBoxLayout(contentHost_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    tabBar_ = new QTabBar;
    tabBar_->setDocumentMode(true);
    tabBar_->setExpanding(true);
    tabBar_->hide();
    box->addWidget(tabBar_);
    widget_->setCentralWidget(contentHost_);
    // The clicked index is a position in the group's live window list; -1 (a click off any tab) or
    // a stale index is ignored.
    QObject::connect(tabBar_, &QTabBar::tabBarClicked, widget_, [this](int index) {
        if (!tabGroup_)
            return;
        const auto windows = tabGroup_->live();
        if (index >= 0 && index < static_cast<int>(windows.size()))
            windows[index]->selectTab();
    });
    styleMask_ = styleMask;
    // Must precede applyFlags(): a non-resizable mask fixes the widget at its current size, which
    // would otherwise be Qt's default.
    widget_->resize(contentSize);
    applyFlags();
    Menu::installMenuBar(*this);
    registerStandardActions();
}

// The autosave name is released so another window can claim it, and the remaining tabs are
// refreshed to drop this one; widget_ is a QPointer, so a widget Qt already deleted is skipped.
Window::~Window()
{
    if (!autosaveName_.empty())
        autosaveNameOwners().remove(QString::fromStdString(autosaveName_));
    if (tabGroup_) {
        tabGroup_->remove(this);
        tabGroup_->refresh();
    }
    if (widget_) {
        registry().remove(widget_);
        widget_->detach();
        delete widget_.data();
    }
}

QMainWindow* Window::widget() const
{
    return widget_;
}

WindowPtr Window::forWidget(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Resolves through widget->window(), so any descendant widget finds its top-level window;
    // widgets of unregistered windows give null.
    Window* window = registry().value(widget->window());
    return window ? window->shared_from_this() : nullptr;
}

std::vector<WindowPtr> Window::orderedWindows()
{
    return ordered();
}

WindowPtr Window::keyWindow()
{
    auto window = key().lock();
    if (window && window->isVisible())
        return window;
    return nullptr;
}

void Window::setTitle(std::string title)
{
    title_ = std::move(title);
    refreshTitle();
}

void Window::setTitleVisibility(TitleVisibility visibility)
{
    titleVisibility_ = visibility;
    refreshTitle();
}

void Window::setRepresentedFilename(std::string path)
{
    representedFilename_ = std::move(path);
    refreshTitle();
}

void Window::refreshTitle()
{
    if (!widget_)
        return;
    QString text = QString::fromStdString(title_);
    // With an empty title, a represented file "/docs/notes.txt" gives the title "notes.txt".
    if (text.isEmpty() && !representedFilename_.empty())
        text = QFileInfo(QString::fromStdString(representedFilename_)).fileName();
    widget_->setWindowFilePath(QString::fromStdString(representedFilename_));
    // A hidden title leaves the window manager's title bar empty, as the
    // platform's does; the tab bar still names the window.
    widget_->setWindowTitle(titleVisibility_ == TitleVisibility::hidden ? QStringLiteral(" ") : text);
    // Tab titles follow the window title, so the group's bar is rebuilt.
    if (tabGroup_)
        tabGroup_->refresh();
}

void Window::setStyleMask(unsigned mask)
{
    styleMask_ = mask;
    applyFlags();
}

bool Window::isStandardButtonEnabled(WindowButton button) const
{
    switch (button) {
    case WindowButton::close:
        return isClosable() && closeEnabled_;
    case WindowButton::miniaturize:
        return (styleMask_ & StyleMask::miniaturizable) && miniaturizeEnabled_;
    case WindowButton::zoom:
        // Zoom is tied to the resizable bit; there is no separate zoom bit in the mask.
        return (styleMask_ & StyleMask::resizable) && zoomEnabled_;
    }
    return false;
}

void Window::setStandardButtonEnabled(WindowButton button, bool enabled)
{
    switch (button) {
    case WindowButton::close:
        closeEnabled_ = enabled;
        break;
    case WindowButton::miniaturize:
        miniaturizeEnabled_ = enabled;
        break;
    case WindowButton::zoom:
        zoomEnabled_ = enabled;
        break;
    }
    applyFlags();
}

bool Window::isStandardButtonHidden(WindowButton button) const
{
    switch (button) {
    case WindowButton::close:
        return !isClosable();
    case WindowButton::miniaturize:
        return !(styleMask_ & StyleMask::miniaturizable);
    case WindowButton::zoom:
        return !(styleMask_ & StyleMask::resizable);
    }
    return true;
}

void Window::applyFlags()
{
    if (!widget_)
        return;
    // Sheets become Qt sheet dialogs; isSheet() depends on sheetParent_, so flags change once a
    // parent is set and the window is hidden.
    Qt::WindowFlags flags = isSheet() ? (Qt::Sheet | Qt::Dialog) : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
    if (styleMask_ & StyleMask::titled)
        flags |= Qt::WindowTitleHint;
    else
        flags |= Qt::FramelessWindowHint;
    // Taking the close button away re-frames the window: a shown one would
    // be re-mapped, and one shown again (a tab) would keep the frame without
    // the button after its closable bit came back.
    wasClosable_ = wasClosable_ || isClosable();
    // wasClosable_ is never reset here. A window built titled|closable and then set to titled
    // keeps the close hint, and its close requests are refused in handleCloseRequest.
    if (closeEnabled_ && wasClosable_)
        flags |= Qt::WindowCloseButtonHint;
    if (isStandardButtonEnabled(WindowButton::miniaturize))
        flags |= Qt::WindowMinimizeButtonHint;
    if (isStandardButtonEnabled(WindowButton::zoom))
        flags |= Qt::WindowMaximizeButtonHint;
    // As Qt completes them, so that unchanged flags compare equal.
    if (flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint))
        flags |= Qt::WindowSystemMenuHint;
    // New flags re-create the native window, and the window manager then
    // places it anew from a position that already counts its frame: a shown
    // window keeps its flags and takes the new ones when it is next shown.
    if (widget_->windowFlags() != flags && !widget_->isVisible())
        widget_->setWindowFlags(flags);
    if (styleMask_ & StyleMask::resizable) {
        // An invalid limit means none: the minimum drops to 0x0 and the maximum rises to
        // QWIDGETSIZE_MAX.
        widget_->setMinimumSize(minSize_.isValid() ? minSize_ : QSize(0, 0));
        widget_->setMaximumSize(maxSize_.isValid() ? maxSize_ : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    } else {
        widget_->setFixedSize(widget_->size());
    }
}

void Window::setContentViewController(const std::shared_ptr<ViewController>& controller)
{
    // Reassigning the same controller would otherwise send a spurious disappear/appear pair.
    if (contentViewController_ == controller)
        return;
    if (contentViewController_ && appeared_) {
        contentViewController_->notifyWillDisappear();
        contentViewController_->notifyDidDisappear();
    }
    contentViewController_ = controller;
    // view() loads the controller's view on first use, before it is installed.
    setContentView(controller ? controller->view() : nullptr);
    if (controller && appeared_) {
        controller->notifyWillAppear();
        controller->notifyDidAppear();
    }
}

void Window::setContentView(const ViewPtr& view)
{
    if (contentView_ == view)
        return;
    // The layout built in build() holds the tab bar first; content is added with stretch 1 so it
    // takes all remaining height.
    auto* box = static_cast<QVBoxLayout*>(contentHost_->layout());
    if (contentView_ && contentView_->widget()) {
        box->removeWidget(contentView_->widget());
        contentView_->widget()->hide();
        // Unparented so the old view's widget leaves this window's tree and stops being drawn in
        // it.
        contentView_->widget()->setParent(nullptr);
    }
    contentView_ = view;
    if (view && view->widget()) {
        // Detached from any former superview first, since a widget can sit in only one layout.
        view->removeFromSuperview();
        box->addWidget(view->widget(), 1);
        view->widget()->show();
    }
}

void Window::bringToFront(bool makeKey)
{
    auto self = shared_from_this();
    auto& list = ordered();
    // Erasing before inserting keeps the window in the list once; the list's strong reference
    // keeps a shown window alive until it closes or is ordered out.
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    list.insert(list.begin(), self);
    // Cleared so a closed window can be shown and closed again.
    closed_ = false;
    // An unselected tab is brought up by selecting it in its group rather than by showing its own
    // widget.
    if (tabGroup_ && !isSelectedTab()) {
        selectTab();
        return;
    }
    const bool wasShown = widget_->isVisible();
    // Flags are applied only while hidden, matching applyFlags' own rule; didShow runs only on the
    // hidden-to-shown transition.
    if (!wasShown)
        applyFlags();
    widget_->show();
    widget_->raise();
    if (makeKey) {
        widget_->activateWindow();
        // The key window is recorded at once instead of waiting for Qt's activation event.
        didActivate();
    }
    if (!wasShown)
        didShow();
}

void Window::makeKeyAndOrderFront()
{
    Dispatch::assertMainThread("Window::makeKeyAndOrderFront");
    bringToFront(true);
}

void Window::orderFront()
{
    bringToFront(false);
}

void Window::orderBack()
{
    auto self = shared_from_this();
    auto& list = ordered();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    list.push_back(self);
    const bool wasShown = widget_->isVisible();
    if (!wasShown)
        applyFlags();
    widget_->show();
    widget_->lower();
    if (!wasShown)
        didShow();
}

// Does not mark the window closed or clear the key reference; keyWindow() ignores it while it is
// hidden.
void Window::orderOut()
{
    auto self = shared_from_this();
    if (widget_->isVisible()) {
        widget_->hide();
        didHide();
    }
    auto& list = ordered();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
}

bool Window::isVisible() const
{
    if (!widget_)
        return false;
    if (widget_->isVisible())
        return true;
    // A tab that is not selected still counts as on screen with its group.
    if (tabGroup_) {
        auto selected = tabGroup_->selected.lock();
        return selected && selected.get() != this && selected->widget_ && selected->widget_->isVisible();
    }
    return false;
}

bool Window::isKeyWindow() const
{
    return keyWindow().get() == this;
}

bool Window::isMiniaturized() const
{
    return widget_ && widget_->isMinimized();
}

// Returns false when refused. The delegate hears of a refusal only while the close button is still
// shown (closeEnabled_ and wasClosable_) but the closable bit is gone; a disabled button refuses
// silently.
bool Window::handleCloseRequest()
{
    if (closing_)
        return true;
    if (!isStandardButtonEnabled(WindowButton::close)) {
        if (closeEnabled_ && wasClosable_)
            if (auto d = delegate())
                d->windowDidRefuseClose(*this);
        return false;
    }
    if (auto d = delegate(); d && !d->windowShouldClose(*this))
        return false;
    close();
    return true;
}

void Window::performClose()
{
    handleCloseRequest();
}

void Window::close()
{
    Dispatch::assertMainThread("Window::close");
    if (closed_ || closing_)
        return;
    auto self = shared_from_this();
    closing_ = true;
    // closing_ is already set, so a close() that re-enters from the parent's endSheet returns at
    // once.
    if (auto parent = sheetParent()) {
        parent->endSheet(self, ModalResponseAbort);
        closing_ = false;
        return;
    }
    // An attached sheet ends with Abort before the delegate hears windowWillClose.
    if (attachedSheet_)
        endSheet(attachedSheet_, ModalResponseAbort);
    if (auto d = delegate())
        d->windowWillClose(*this);
    if (tabGroup_) {
        auto group = tabGroup_;
        const bool wasSelected = isSelectedTab();
        const auto before = group->live();
        group->remove(this);
        tabGroup_.reset();
        updateTabBar();
        const auto rest = group->live();
        if (wasSelected && !rest.empty()) {
            auto it = std::find(before.begin(), before.end(), self);
            // The next tab takes the closed one's place, clamped to the end. Closing B in [A,B,C]
            // leaves [A,C] and min(1,1)=1 selects C; closing C leaves [A,B] and min(2,1)=1 selects
            // B.
            const size_t index = std::min<size_t>(it - before.begin(), rest.size() - 1);
            group->selected.reset();
            rest[index]->selectTab();
        }
        // A single remaining window leaves the group, so no one-tab bar is kept.
        if (rest.size() == 1)
            rest.front()->tabGroup_.reset();
        group->refresh();
    }
    if (widget_->isVisible()) {
        widget_->hide();
        didHide();
    } else if (appeared_) {
        didHide();
    }
    closed_ = true;
    closing_ = false;
    auto& list = ordered();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (key().lock() == self)
        key().reset();
    if (carriesMenuBar())
        Application::mainWindowDidClose();
}

void Window::didShow()
{
    // Guarded by appeared_, so repeated shows notify the controller only once per transition;
    // didHide mirrors this.
    if (appeared_)
        return;
    appeared_ = true;
    if (contentViewController_) {
        contentViewController_->notifyWillAppear();
        contentViewController_->notifyDidAppear();
    }
}

void Window::didHide()
{
    if (!appeared_)
        return;
    appeared_ = false;
    if (contentViewController_) {
        contentViewController_->notifyWillDisappear();
        contentViewController_->notifyDidDisappear();
    }
}

void Window::didActivate()
{
    auto self = shared_from_this();
    // Reactivating the current key window does not notify the delegate again.
    if (key().lock() == self)
        return;
    key() = self;
    if (auto d = delegate())
        d->windowDidBecomeKey(*this);
}

// Toolbar and first responder

void Window::setToolbar(const std::shared_ptr<Toolbar>& toolbar)
{
    if (toolbar_ == toolbar)
        return;
    // The old QToolBar is taken out before the new one is added at the top; the new bar's
    // visibility follows the toolbar object's own flag.
    if (toolbar_)
        widget_->removeToolBar(toolbar_->qtToolBar());
    toolbar_ = toolbar;
    if (toolbar_) {
        QToolBar* bar = toolbar_->qtToolBar();
        widget_->addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible(toolbar_->isVisible());
    }
}

ViewPtr Window::firstResponderView() const
{
    if (!widget_)
        return nullptr;
    QWidget* focus = widget_->focusWidget();
    // The focused widget is mapped back to its view through View::forWidget; no focus gives null.
    return focus ? View::forWidget(focus) : nullptr;
}

bool Window::makeFirstResponder(const ViewPtr& view)
{
    // Views outside this window are rejected; true means focus was requested, not that it was
    // granted.
    if (!view || !view->widget() || view->widget()->window() != widget_)
        return false;
    view->widget()->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace AppKit
