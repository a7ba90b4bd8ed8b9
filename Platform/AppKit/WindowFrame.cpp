// The window's geometry: content size and its limits, frame, centring,
// cascading and the frame saved under an autosave name.

#include "Platform/AppKit/Window.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/WindowInternal.h"
#include "Platform/AppKit/WindowWidget.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

namespace AppKit {

QHash<QString, Window*>& autosaveNameOwners()
{
    static QHash<QString, Window*> names;
    return names;
}

namespace {
std::string frameKey(const std::string& name)
{
    return "NSWindow Frame " + name;
}
constexpr int kCascadeOffset = 22;

// The menu bar sits inside the window here, above the content.
int menuBarHeight(const QMainWindow* window)
{
    const QWidget* bar = window->menuWidget();
    return bar && bar->isVisibleTo(window) && !bar->actions().isEmpty() ? bar->sizeHint().height() : 0;
}
} // namespace

QSize Window::contentSize() const
{
    if (!widget_)
        return {};
    int toolbarHeight = menuBarHeight(widget_);
    if (toolbar_ && toolbar_->isVisible())
        toolbarHeight += toolbar_->qtToolBar()->sizeHint().height();
    return {widget_->width(), widget_->height() - toolbarHeight};
}

void Window::setContentSize(QSize size)
{
    if (!widget_)
        return;
    int toolbarHeight = menuBarHeight(widget_);
    if (toolbar_ && toolbar_->isVisible())
        toolbarHeight += toolbar_->qtToolBar()->sizeHint().height();
    if (!(styleMask_ & StyleMask::resizable))
        widget_->setMinimumSize(0, 0), widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget_->resize(size.width(), size.height() + toolbarHeight);
    applyFlags();
}

void Window::setContentMinSize(QSize size)
{
    minSize_ = size;
    applyFlags();
}

void Window::setContentMaxSize(QSize size)
{
    maxSize_ = size;
    applyFlags();
}

QRect Window::frame() const
{
    return widget_ ? widget_->geometry() : QRect();
}

void Window::setFrame(QRect frame)
{
    if (!widget_)
        return;
    // The same measure frame() reads (without the title bar), so a saved
    // frame comes back where it was instead of creeping down by the frame.
    widget_->setGeometry(frame);
}

void Window::center()
{
    if (!widget_)
        return;
    QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    QRect geometry = widget_->frameGeometry();
    geometry.moveCenter(area.center());
    widget_->move(geometry.topLeft());
}

QPoint Window::cascadeTopLeftFromPoint(QPoint topLeft)
{
    if (!widget_)
        return topLeft;
    // In the measure of frame() and setFrame (without the window manager's
    // frame), so that a cascade steps as far down as it steps right.
    if (!topLeft.isNull())
        widget_->setGeometry(QRect(topLeft, widget_->size()));
    return widget_->geometry().topLeft() + QPoint(kCascadeOffset, kCascadeOffset);
}

bool Window::setFrameAutosaveName(const std::string& name)
{
    const QString qname = QString::fromStdString(name);
    if (Window* other = autosaveNameOwners().value(qname); other && other != this)
        return false;
    if (!autosaveName_.empty())
        autosaveNameOwners().remove(QString::fromStdString(autosaveName_));
    autosaveName_ = name;
    if (name.empty())
        return true;
    autosaveNameOwners().insert(qname, this);
    const auto stored = Foundation::UserDefaults::standard()->stringForKey(frameKey(name));
    const QStringList parts = QString::fromStdString(stored.value_or(std::string())).split(QLatin1Char(' '));
    if (parts.size() == 4) {
        bool ok[4];
        const QRect saved(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]),
                          parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && saved.width() > 0 && saved.height() > 0) {
            restoringFrame_ = true;
            setFrame(saved);
            restoringFrame_ = false;
        }
    }
    saveFrame();
    return true;
}

void Window::saveFrame()
{
    if (autosaveName_.empty() || restoringFrame_ || !widget_)
        return;
    const QRect f = frame();
    Foundation::UserDefaults::standard()->setValue(
        QStringLiteral("%1 %2 %3 %4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()), frameKey(autosaveName_));
}

} // namespace AppKit
