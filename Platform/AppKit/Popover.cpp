#include "Platform/AppKit/Popover.h"

#include "Platform/Dispatch/Dispatch.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace AppKit {

class PopoverFrame : public QFrame {
public:
    PopoverFrame(Popover* owner, QWidget* parent, Qt::WindowFlags flags)
        : QFrame(parent, flags), owner_(owner)
    {
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_DeleteOnClose);
        new QVBoxLayout(this);
        layout()->setContentsMargins(6, 6, 6, 6);
    }
    // Deleted with the anchor's window while shown: the popover still
    // hears of it, while the content's widget is still here to take back.
    ~PopoverFrame() override
    {
        if (Popover* owner = std::exchange(owner_, nullptr))
            owner->frameClosed();
    }
    // Detached before the popover goes, so a late close reaches nobody.
    void detach() { owner_ = nullptr; }

    void setAnchor(QWidget* anchor) { anchor_ = anchor; }

    // A popover that leaves the keyboard with its window only informs: it
    // gives way to any question that comes up, which it would otherwise
    // cover (a window manager keeps it above its window's dialogs).
    void giveWayToQuestions() { qApp->installEventFilter(this); }
    // Without a popup's grab, the clicks of the application and the Escape
    // of its window reach it through the same filter.
    void closeOnInputElsewhere() { transient_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() || watched == this)
            return false;
        auto* target = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            if (target->isWindow() && target->windowModality() != Qt::NonModal)
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!transient_ || target->window() == this)
                return false;
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return onAnchor(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!transient_ || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !anchor_
                || target->window() != anchor_->window() || QApplication::activeModalWidget())
                return false;
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A popup's press outside closes it and is then handed to what lies
        // under it: never to the anchor, whose click would show it again.
        if (!rect().contains(event->position().toPoint()) && onAnchor(event->globalPosition().toPoint()))
            setAttribute(Qt::WA_NoMouseReplay);
        QFrame::mousePressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        QFrame::closeEvent(event);
        if (event->isAccepted()) {
            // The keys go back to the window the popover came from, unless
            // a question has them.
            if (isActiveWindow() && !QApplication::activeModalWidget() && parentWidget()
                && parentWidget()->window()->isVisible())
                parentWidget()->window()->activateWindow();
            if (Popover* owner = std::exchange(owner_, nullptr))
                owner->frameClosed();
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // A popup's grab would swallow the keys of the window's menu bar
        // (Quit among them): they close it and act as in the window.
        if (QAction* action = menuAction(QKeySequence(event->keyCombination()))) {
            event->accept();
            close();
            action->trigger();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    QAction* menuAction(const QKeySequence& keys) const
    {
        auto* window = parentWidget() ? qobject_cast<QMainWindow*>(parentWidget()->window()) : nullptr;
        auto* bar = window ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
        if (!bar)
            return nullptr;
        const QList<QAction*> top = bar->actions();
        std::vector<QAction*> pending(top.begin(), top.end());
        while (!pending.empty()) {
            QAction* action = pending.back();
            pending.pop_back();
            if (QMenu* menu = action->menu()) {
                const QList<QAction*> items = menu->actions();
                pending.insert(pending.end(), items.begin(), items.end());
            }
            else if (!action->shortcut().isEmpty() && action->shortcut() == keys)
                return action;
        }
        return nullptr;
    }

    bool onAnchor(QPoint global) const
    {
        return anchor_ && anchor_->isVisible() && QRect(anchor_->mapToGlobal(QPoint()), anchor_->size()).contains(global);
    }

    Popover* owner_;
    QPointer<QWidget> anchor_;
    bool transient_ = false;
};

namespace {

// The top-left of a popup of the size next to the anchor (global
// coordinates) on the edge, flipped to the other side when it would leave
// the screen. The y axis points down here, so the maximum-Y edge is the top.
QPoint placement(QRect anchor, QSize size, RectEdge edge, QRect screen)
{
    auto at = [&](RectEdge e) {
        switch (e) {
        case RectEdge::maxY:
            return QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height());
        case RectEdge::minY:
            return QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
        case RectEdge::minX:
            return QPoint(anchor.left() - size.width(), anchor.center().y() - size.height() / 2);
        case RectEdge::maxX:
            return QPoint(anchor.right() + 1, anchor.center().y() - size.height() / 2);
        }
        return anchor.topLeft();
    };
    auto opposite = [](RectEdge e) {
        switch (e) {
        case RectEdge::maxY: return RectEdge::minY;
        case RectEdge::minY: return RectEdge::maxY;
        case RectEdge::minX: return RectEdge::maxX;
        case RectEdge::maxX: return RectEdge::minX;
        }
        return e;
    };
    QPoint origin = at(edge);
    if (!screen.isEmpty() && !screen.contains(QRect(origin, size)))
        origin = at(opposite(edge));
    if (!screen.isEmpty()) {
        origin.setX(std::clamp(origin.x(), screen.left(), std::max(screen.left(), screen.right() - size.width())));
        origin.setY(std::clamp(origin.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height())));
    }
    return origin;
}

} // namespace

std::shared_ptr<Popover> Popover::make()
{
    return std::shared_ptr<Popover>(new Popover);
}

Popover::~Popover()
{
    if (frame_) {
        frame_->detach();
        if (content_ && content_->isViewLoaded() && content_->view()->widget())
            content_->view()->widget()->setParent(nullptr);
        delete frame_.data();
    }
}

void Popover::setContentViewController(const std::shared_ptr<ViewController>& controller)
{
    content_ = controller;
}

QWidget* Popover::widget() const
{
    return frame_;
}

bool Popover::isShown() const
{
    return frame_ && frame_->isVisible();
}

void Popover::show(QRect relativeToRect, const ViewPtr& ofView, RectEdge preferredEdge)
{
    Dispatch::assertMainThread("Popover::show");
    if (frame_ || !content_ || !ofView || !ofView->widget())
        return;
    const bool popup = behavior_ != PopoverBehavior::applicationDefined && takesKeyboard_;
    if (!popup && QApplication::activeModalWidget())
        return;
    QWidget* anchor = ofView->widget();
    const Qt::WindowFlags flags = popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Tool | Qt::FramelessWindowHint;
    frame_ = new PopoverFrame(this, anchor->window(), flags);
    frame_->setAnchor(anchor);
    shownAsPopup_ = popup;
    // One that leaves the keyboard with the window: a popup would take it,
    // and the window would not get it back.
    if (!popup) {
        frame_->setAttribute(Qt::WA_ShowWithoutActivating);
        frame_->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        frame_->giveWayToQuestions();
        if (behavior_ != PopoverBehavior::applicationDefined)
            frame_->closeOnInputElsewhere();
    }
    QWidget* contentWidget = content_->view()->widget();
    frame_->layout()->addWidget(contentWidget);
    contentWidget->show();

    QSize size = contentSize_;
    if (size.isEmpty())
        size = content_->preferredContentSize();
    if (size.isEmpty())
        size = content_->view()->fittingSize();
    if (!size.isEmpty())
        contentWidget->setFixedSize(size);
    frame_->adjustSize();

    const QRect local = relativeToRect.isEmpty() ? anchor->rect() : relativeToRect;
    const QRect global(anchor->mapToGlobal(local.topLeft()), local.size());
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    frame_->move(placement(global, frame_->size(), preferredEdge, screen ? screen->availableGeometry() : QRect()));

    selfWhileShown_ = shared_from_this();
    content_->notifyWillAppear();
    frame_->show();
    content_->notifyDidAppear();
}

void Popover::close()
{
    if (frame_)
        frame_->close();
}

void Popover::frameClosed()
{
    // The content outlives this showing: take its widget back before Qt
    // deletes the frame.
    auto keep = selfWhileShown_;
    selfWhileShown_.reset();
    // Where the platform activated such a popover after all, its window
    // takes the keyboard back once it has gone, unless a question has it.
    QPointer<QWidget> window = frame_ ? frame_->parentWidget() : nullptr;
    if (window && !shownAsPopup_)
        QMetaObject::invokeMethod(
            window,
            [window] {
                if (window && window->isVisible() && !QApplication::activeWindow()
                    && !QApplication::activeModalWidget())
                    window->activateWindow();
            },
            Qt::QueuedConnection);
    if (content_) {
        content_->notifyWillDisappear();
        if (content_->isViewLoaded() && content_->view()->widget()) {
            content_->view()->widget()->hide();
            content_->view()->widget()->setParent(nullptr);
        }
        content_->notifyDidDisappear();
    }
    frame_ = nullptr;
    if (auto callback = didClose)
        callback();
}

void ViewController::present(const std::shared_ptr<ViewController>& controller, QRect relativeToRect,
                             const ViewPtr& ofView, RectEdge preferredEdge, PopoverBehavior behavior,
                             bool takesKeyboard)
{
    Dispatch::assertMainThread("ViewController::present");
    if (!controller || controller->presentingViewController())
        return;
    auto popover = Popover::make();
    popover->setContentViewController(controller);
    popover->setBehavior(behavior);
    popover->setTakesKeyboard(takesKeyboard);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<ViewController> weakController = controller;
    popover->didClose = [weakSelf, weakController] {
        auto self = weakSelf.lock();
        auto presented = weakController.lock();
        if (self && presented)
            self->removePresented(presented);
    };
    addPresented(controller, [weakPopover = std::weak_ptr<Popover>(popover)] {
        if (auto p = weakPopover.lock())
            p->close();
    });
    popover->show(relativeToRect, ofView, preferredEdge);
    if (!popover->isShown())
        removePresented(controller);
}

} // namespace AppKit
