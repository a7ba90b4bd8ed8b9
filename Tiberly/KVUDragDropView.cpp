/*
 * Implements the drop zone. A private QWidget takes Qt's drag events and finds its KVUDragDropView
 * through the widget registry. It asks that view, and so the delegate, which operation applies,
 * keeps the highlight in step, and on a drop passes the paths on. Painting draws a tinted frame,
 * or an opaque red panel with the refusal reason. The setters repaint only on a real change.
 */
#include "Tiberly/KVUDragDropView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QUrl>

namespace Tiberly {

namespace {

// The reason text is inset 16 pixels from the frame and drawn at 1.5 times the widget's font size.
constexpr int reasonMargin = 16;
constexpr double reasonScale = 1.5;

std::vector<std::string> localPaths(const QMimeData* data)
{
    // Null mime data yields no paths.
    return data ? AppKit::Pasteboard(data).filePaths() : std::vector<std::string>{};
}

} // namespace

// The view owns no Qt object of its own; the widget finds it through the
// layer's widget registry, so a drop after the view is gone does nothing.
class DropZoneWidget : public QWidget {
public:
    DropZoneWidget() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { offer(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { offer(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        if (auto view = zone())
            view->setHighlighted(false);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        auto view = zone();
        if (!view)
            return event->ignore();
        // The highlight is cleared before the delegate is asked, whatever it answers.
        view->setHighlighted(false);
        const auto paths = localPaths(event->mimeData());
        // A drop with no local paths never reaches the delegate.
        const auto operation = paths.empty() ? DragOperation::none : view->operationFor(paths);
        if (operation == DragOperation::none)
            return event->ignore();
        event->setDropAction(AppKit::qtDropAction(operation));
        event->accept();
        // The delegate gets the paths only after the drop has been accepted with its operation.
        view->receive(paths);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        auto view = zone();
        if (!view || !view->isHighlighted())
            return;
        QPainter painter(this);
        const bool refusing = view->isRefusing();
        // The theme has no colour for "cannot"; red is what users read as it.
        QColor colour = refusing ? QColor(Qt::red) : palette().color(QPalette::Highlight);
        painter.setPen(QPen(colour, 3));
        // The pen was set while the colour was still opaque, so the outline stays solid. The fill
        // is fully opaque when refusing, otherwise 40 of 255.
        colour.setAlpha(refusing ? 255 : 40);
        painter.setBrush(colour);
        // The 2-pixel inset keeps the 3-pixel pen inside the widget.
        painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 8, 8);
        if (!refusing)
            return;
        // Opaque, covering the hint beneath, so that the reason reads alone.
        painter.setPen(Qt::white);
        QFont bold = font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * reasonScale);
        painter.setFont(bold);
        painter.drawText(rect().adjusted(reasonMargin, reasonMargin, -reasonMargin, -reasonMargin),
                         Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(view->refusalReason()));
    }

private:
    std::shared_ptr<KVUDragDropView> zone()
    {
        return std::dynamic_pointer_cast<KVUDragDropView>(AppKit::View::forWidget(this));
    }

    void offer(QDragMoveEvent* event)
    {
        auto view = zone();
        const AppKit::Pasteboard pasteboard(event->mimeData());
        // Promised files are written when their URLs are read: not on a hover.
        const bool promised = pasteboard.hasType(AppKit::PasteboardTypeFilesPromise);
        // During a promised-files hover the delegate is asked with an empty path list, so it must
        // answer for no paths.
        const auto paths = promised ? std::vector<std::string>{} : pasteboard.filePaths();
        const bool files = promised || !paths.empty();
        // With the view gone or no files offered, the drag is refused and the highlight left as it
        // was.
        const auto operation = view && files ? view->operationFor(paths) : DragOperation::none;
        if (view)
            view->setHighlighted(operation != DragOperation::none);
        if (operation == DragOperation::none)
            return event->ignore();
        event->setDropAction(AppKit::qtDropAction(operation));
        event->accept();
    }
};

KVUDragDropView::KVUDragDropView() : AppKit::View(new DropZoneWidget) {}

std::shared_ptr<KVUDragDropView> KVUDragDropView::make() { return std::make_shared<KVUDragDropView>(); }

DragOperation KVUDragDropView::operationFor(const std::vector<std::string>& paths)
{
    auto delegate = delegate_.lock();
    return delegate ? delegate->dragOperationForFiles(*this, paths) : DragOperation::none;
}

void KVUDragDropView::receive(const std::vector<std::string>& paths)
{
    if (auto delegate = delegate_.lock())
        delegate->didReceiveDroppedFiles(*this, paths);
}

void KVUDragDropView::setRefusalReason(std::optional<std::string> reason)
{
    // An equal reason causes no repaint.
    if (refusalReason_ == reason)
        return;
    refusalReason_ = std::move(reason);
    // The reason is drawn only while highlighted, so only then is a repaint needed.
    if (highlighted_ && widget())
        widget()->update();
}

void KVUDragDropView::setHighlighted(bool highlighted)
{
    // An unchanged state causes no repaint, which matters because drag-move events call this
    // repeatedly.
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    if (widget())
        widget()->update();
}

} // namespace Tiberly
