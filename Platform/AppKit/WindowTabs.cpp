/*
 * Windows are grouped by a shared TabGroup that holds weak references in tab order plus the
 * selected one. addTabbedWindow takes a window out of any earlier group and puts it next to this
 * one in this window's group, creating the group with this window as its only, selected member if
 * needed. The new tab is given this window's frame. selectTab hides the previously selected
 * window, takes its frame, moves this one to the front of the ordered window list and shows it.
 * After each change, refresh has every live member rebuild its own tab bar from tabbedWindows, so
 * all bars list the same tabs with their own window current.
 */
#include "Platform/AppKit/Window.h"

#include "Platform/AppKit/WindowInternal.h"
#include "Platform/AppKit/WindowWidget.h"

#include <QTabBar>

#include <algorithm>

namespace AppKit {

void Window::addTabbedWindow(const WindowPtr& window, WindowOrderingMode ordered)
{
    // Adding a window to itself, or with the ordering mode out, does nothing.
    if (!window || window.get() == this || ordered == WindowOrderingMode::out)
        return;
    // A window already tabbed elsewhere leaves that group first, and the members left behind
    // redraw their bars; remove also drops entries whose windows have died.
    if (window->tabGroup_) {
        window->tabGroup_->remove(window.get());
        window->tabGroup_->refresh();
    }
    if (!tabGroup_) {
        tabGroup_ = std::make_shared<TabGroup>();
        tabGroup_->windows.push_back(weak_from_this());
        tabGroup_->selected = weak_from_this();
    }
    auto& list = tabGroup_->windows;
    // Finds this window's slot. With above, the new tab goes after this window, otherwise before
    // it: from [A], A.addTabbedWindow(B, above) gives [A, B], any other mode gives [B, A].
    auto it = std::find_if(list.begin(), list.end(), [&](const std::weak_ptr<Window>& w) { return w.lock().get() == this; });
    if (ordered == WindowOrderingMode::above)
        ++it;
    list.insert(it, window);
    window->tabGroup_ = tabGroup_;
    // The new tab takes this window's frame, so switching between the two tabs does not move the
    // window.
    window->setFrame(frame());
    // The new window is shown only when it goes above a visible window; otherwise its widget stays
    // hidden behind the current tab.
    if (ordered == WindowOrderingMode::above && isVisible())
        window->makeKeyAndOrderFront();
    else
        window->widget_->hide();
    tabGroup_->refresh();
}

std::vector<WindowPtr> Window::tabbedWindows() const
{
    if (!tabGroup_)
        return {};
    return tabGroup_->live();
}

bool Window::isSelectedTab() const
{
    // A window in no group counts as its own selected tab.
    return !tabGroup_ || tabGroup_->selected.lock().get() == this;
}

void Window::selectTab()
{
    if (!tabGroup_) {
        makeKeyAndOrderFront();
        return;
    }
    auto previous = tabGroup_->selected.lock();
    tabGroup_->selected = weak_from_this();
    // The window being replaced hands over its frame and is hidden, so the switch happens in
    // place.
    if (previous && previous.get() != this && previous->widget_) {
        setFrame(previous->frame());
        previous->widget_->hide();
    }
    auto self = shared_from_this();
    auto& list = orderedWindowList();
    // Moving this window to the front of the front-to-back list also keeps it alive until it is
    // closed.
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    list.insert(list.begin(), self);
    closed_ = false;
    // Read before showing, so didShow runs only when the window had not appeared before.
    const bool wasShown = appeared_;
    if (!widget_->isVisible())
        applyFlags();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
    didActivate();
    if (!wasShown)
        didShow();
    tabGroup_->refresh();
}

std::vector<std::string> Window::tabTitles() const
{
    std::vector<std::string> titles;
    for (const auto& w : tabbedWindows())
        titles.push_back(w->widget_->windowTitle().trimmed().isEmpty() ? w->title_
                                                                       : w->widget_->windowTitle().toStdString());
    return titles;
}

void Window::updateTabBar()
{
    if (!tabBar_)
        return;
    const auto windows = tabbedWindows();
    // Signals are blocked so that clearing, refilling and setting the current index emit no
    // tab-change signals.
    QSignalBlocker block(tabBar_);
    while (tabBar_->count() > 0)
        tabBar_->removeTab(0);
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto& w = windows[i];
        tabBar_->addTab(QString::fromStdString(w->title_.empty() ? w->widget_->windowTitle().toStdString() : w->title_));
        if (w.get() == this)
            tabBar_->setCurrentIndex(static_cast<int>(i));
    }
    // With only one tab the bar is hidden.
    tabBar_->setVisible(windows.size() > 1);
}

} // namespace AppKit
