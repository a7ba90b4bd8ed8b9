/*
 * Implements the Qt side of TableView. TableModel answers Qt's queries by reading its owner's
 * columns, content and callbacks, and TableWidget turns mouse, key, context-menu and drag events
 * into the owner's double action, clicked row, menu and drop callbacks. Both hold a back pointer
 * that detach clears, which is why the handlers check owner_ before using it.
 * PromisedFilesMimeData advertises a URI list it does not have yet; the first request for it asks
 * the promise callback to write the files, then runs the event loop until a PromisedFilesWritten
 * report, posted to the main queue, marks the writing finished.
 */
#include "Platform/AppKit/TableWidget.h"

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Uuid.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QUrl>

#include <mutex>

namespace AppKit {

int TableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: any valid parent has no rows, and a detached model reports nothing.
    return parent.isValid() || !owner_ ? 0 : owner_->numberOfRowsShown();
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !owner_ ? 0 : int(owner_->columns_.size());
}

std::optional<TableCellView> TableModel::cell(const QModelIndex& index) const
{
    // A table with a rowView callback paints no cell values; its rows are shown by index widgets.
    if (!owner_ || index.column() >= int(owner_->columns_.size()) || owner_->rowView)
        return std::nullopt;
    const TableColumn& column = *owner_->columns_[index.column()];
    // With bound content, the text comes from the column's key path on the arranged object, passed
    // through the formatter if one is set. A column without a key path, or a null object, shows
    // nothing.
    if (const auto& content = owner_->content_) {
        const auto& objects = content->arrangedObjects();
        if (index.row() >= int(objects.size()) || column.valueKeyPath.empty() || !objects[index.row()])
            return std::nullopt;
        const QVariant value = valueForKeyPath(*objects[index.row()], column.valueKeyPath);
        TableCellView cell;
        cell.text = column.formatter ? column.formatter(value) : value.toString().toStdString();
        // A binding may also give the cell its image.
        if (owner_->viewForRow)
            if (auto extra = owner_->viewForRow(column, index.row()))
                cell.image = extra->image;
        return cell;
    }
    if (!owner_->viewForRow)
        return std::nullopt;
    return owner_->viewForRow(column, index.row());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    // Only the display, decoration and tool tip roles are answered. A null image gives no
    // decoration, and without toolTipForRow the tool tip falls back to the cell text.
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole)
        return {};
    const auto c = cell(index);
    if (!c)
        return {};
    if (role == Qt::DecorationRole)
        return c->image.isNull() ? QVariant() : QVariant(c->image);
    if (role == Qt::ToolTipRole && owner_->toolTipForRow)
        return QString::fromStdString(owner_->toolTipForRow(index.row()));
    return QString::fromStdString(c->text);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!owner_ || orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= int(owner_->columns_.size()))
        return {};
    return QString::fromStdString(owner_->columns_[section]->title);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Rows can be dragged only when the owner has a writeRows callback.
    if (owner_ && owner_->writeRows && index.isValid())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

void TableWidget::detach()
{
    // Called from the TableView destructor, so later events and model queries find no owner.
    owner_ = nullptr;
    if (auto* m = dynamic_cast<TableModel*>(model()))
        m->detach();
}

void TableWidget::setRowMenu(QMenu* menu)
{
    // The previous menu's connections to this widget are dropped so its signals no longer clear
    // the clicked row.
    if (menu_)
        QObject::disconnect(menu_, nullptr, this, nullptr);
    menu_ = menu;
    if (!menu_)
        return;
    // An item's action runs right after the menu hides: the clicked row is
    // cleared once it has, or soon after a menu closed without one.
    QObject::connect(menu_, &QMenu::triggered, this, [this] {
        if (owner_)
            owner_->setClickedRow(-1);
    });
    QObject::connect(menu_, &QMenu::aboutToHide, this, [this] {
        // The hide check is queued and compares the showing count. If another showMenu ran in the
        // meantime, that menu's clicked row is kept rather than cleared by this stale callback.
        const int shown = menuShowings_;
        QMetaObject::invokeMethod(
            this,
            [this, shown] {
                if (owner_ && shown == menuShowings_)
                    owner_->setClickedRow(-1);
            },
            Qt::QueuedConnection);
    });
}

void TableWidget::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // Columns are fitted on show because autoresizeColumns does nothing while the table is hidden.
    if (owner_)
        owner_->autoresizeColumns();
}

void TableWidget::mousePressEvent(QMouseEvent* event)
{
    // As on the platform, a right-click leaves the selection alone: the
    // context menu then acts on the selection and the row under the pointer.
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TableWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    // The base handler runs first, and a double-click off any row sends the action with -1.
    if (!owner_ || event->button() != Qt::LeftButton)
        return;
    sendDoubleAction(rowAt(event->position().toPoint().y()));
}

void TableWidget::sendDoubleAction(int row)
{
    if (!owner_ || !owner_->doubleAction)
        return;
    owner_->setClickedRow(row);
    owner_->doubleAction();
    // owner_ is checked again because the action may destroy the table, whose destructor detaches
    // this widget.
    if (owner_)
        owner_->setClickedRow(-1);
}

int TableWidget::keyboardRow() const
{
    if (!owner_)
        return -1;
    // Prefers the current row when it is selected, then the lowest selected row, then -1.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const IndexSet selected = owner_->selectedRowIndexes();
    if (selected.contains(current))
        return current;
    return selected.empty() ? -1 : *selected.begin();
}

void TableWidget::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is masked off so keypad Enter counts as Return. The key is consumed whenever
    // a double action exists, even when there is no row to send it for.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool opens = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    if (opens && owner_ && owner_->doubleAction) {
        if (const int row = keyboardRow(); row >= 0)
            sendDoubleAction(row);
        event->accept();
        return;
    }
    // Shift+F10 opens the context menu at the keyboard row when a menu is set.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier && menu_) {
        showMenuForKeyboard();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TableWidget::viewportEvent(QEvent* event)
{
    // The menu of a click on the rows comes in the viewport's coordinates.
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        openMenu(*menuEvent, menuEvent->pos());
        return true;
    }
    // A resized viewport refits the columns after the base class has handled the event.
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize && owner_)
        owner_->autoresizeColumns();
    return handled;
}

void TableWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Events on the widget itself are mapped into viewport coordinates so rowAt works in the same
    // space as in viewportEvent.
    openMenu(*event, viewport()->mapFrom(this, event->pos()));
}

void TableWidget::openMenu(QContextMenuEvent& event, QPoint viewportPosition)
{
    if (!owner_ || !menu_)
        return;
    event.accept();
    // A keyboard request places the menu under the keyboard row; a mouse request uses the row
    // under the pointer, which is -1 off the rows.
    if (event.reason() == QContextMenuEvent::Keyboard)
        showMenuForKeyboard();
    else
        showMenu(rowAt(viewportPosition.y()), event.globalPos());
}

void TableWidget::showMenuForKeyboard()
{
    const int row = keyboardRow();
    // Without a keyboard row, the menu opens at the viewport's top-left corner.
    const QPoint at = row >= 0 ? owner_->rectOfRow(row).bottomLeft() : QPoint(0, 0);
    showMenu(row, viewport()->mapToGlobal(at));
}

void TableWidget::showMenu(int row, QPoint globalPosition)
{
    // Incrementing the showing count invalidates any queued clear from an earlier menu before the
    // new clicked row is set.
    ++menuShowings_;
    owner_->setClickedRow(row);
    if (owner_->menuWillOpen && owner_->menu_)
        owner_->menuWillOpen(*owner_->menu_);
    // Not exec(): the clicked row must stay readable by the item's action,
    // which runs after the menu closed.
    menu_->popup(globalPosition);
}

void TableWidget::startDrag(Qt::DropActions)
{
    // The actions Qt proposes are ignored: the data always covers the selected rows, and the
    // actions come from draggingSourceOperationMaskNonLocal. Without data nothing is dragged.
    if (!owner_)
        return;
    QMimeData* data = owner_->mimeDataForRows(owner_->selectedRowIndexes());
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    Qt::DropActions actions;
    const unsigned mask = unsigned(owner_->draggingSourceOperationMaskNonLocal);
    if (mask & unsigned(DragOperation::copy))
        actions |= Qt::CopyAction;
    if (mask & unsigned(DragOperation::link))
        actions |= Qt::LinkAction;
    // Move is for rows rearranged inside a table that takes drops. Files go
    // to other applications as the mask says: a file manager offered a move
    // would take away the copy it was handed.
    if (mask & unsigned(DragOperation::move) || (owner_->acceptDrop && !data->hasUrls()))
        actions |= Qt::MoveAction;
    // Copy is the default action when the target does not pick one.
    drag->exec(actions, Qt::CopyAction);
}

DraggingInfo TableWidget::info(const QDropEvent* event, Pasteboard& pasteboard) const
{
    // Qt's possible actions are mapped back to mask bits, and a drag counts as coming from this
    // table when its source is this widget.
    unsigned mask = 0;
    if (event->possibleActions() & Qt::CopyAction)
        mask |= unsigned(DragOperation::copy);
    if (event->possibleActions() & Qt::LinkAction)
        mask |= unsigned(DragOperation::link);
    if (event->possibleActions() & Qt::MoveAction)
        mask |= unsigned(DragOperation::move);
    return {&pasteboard, DragOperation(mask), event->source() == this};
}

Qt::DropAction qtDropAction(DragOperation operation)
{
    switch (operation) {
    case DragOperation::copy: return Qt::CopyAction;
    case DragOperation::link: return Qt::LinkAction;
    case DragOperation::move: return Qt::MoveAction;
    // generic has no Qt action of its own and is carried out as a copy; none, or any combined mask
    // value, gives IgnoreAction.
    case DragOperation::generic: return Qt::CopyAction;
    case DragOperation::none: break;
    }
    return Qt::IgnoreAction;
}

void TableWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Entry depends only on the registered types; validateDrop is first consulted once the drag
    // moves.
    if (owner_ && owner_->acceptsTypesOf(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TableWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // The indicator is cleared on every move and set again only for a validated drop, so a
    // rejected position shows none; the repaint happens either way.
    indicatorRow_ = -1;
    if (!owner_ || !owner_->acceptsTypesOf(event->mimeData()) || !owner_->validateDrop) {
        event->ignore();
        viewport()->update();
        return;
    }
    Pasteboard pasteboard(event->mimeData());
    const auto [row, op] = owner_->dropTarget(event->position().toPoint());
    // The operation validateDrop returns becomes the Qt drop action, and none rejects this
    // position.
    const DragOperation answer = owner_->validateDrop(info(event, pasteboard), row, op);
    if (answer == DragOperation::none) {
        event->ignore();
    } else {
        event->setDropAction(qtDropAction(answer));
        event->accept();
        indicatorRow_ = row;
        indicatorOperation_ = op;
    }
    viewport()->update();
}

void TableWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    indicatorRow_ = -1;
    viewport()->update();
    event->accept();
}

void TableWidget::dropEvent(QDropEvent* event)
{
    indicatorRow_ = -1;
    viewport()->update();
    if (!owner_ || !owner_->acceptsTypesOf(event->mimeData()) || !owner_->validateDrop || !owner_->acceptDrop) {
        event->ignore();
        return;
    }
    Pasteboard pasteboard(event->mimeData());
    const auto [row, op] = owner_->dropTarget(event->position().toPoint());
    const DraggingInfo drag = info(event, pasteboard);
    // The drop is validated once more at the final point before acceptDrop decides; a false answer
    // ignores the event, so the source sees no action taken.
    const DragOperation answer = owner_->validateDrop(drag, row, op);
    if (answer == DragOperation::none || !owner_->acceptDrop(drag, row, op)) {
        event->ignore();
        return;
    }
    event->setDropAction(qtDropAction(answer));
    event->accept();
}

void TableWidget::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (indicatorRow_ < 0 || !owner_)
        return;
    QPainter p(viewport());
    p.setPen(QPen(palette().highlight().color(), 2));
    // An on drop outlines the row inset by one pixel. An above drop draws a line at the row's top,
    // below the last row when the row equals the count, or at 0 in an empty table.
    if (indicatorOperation_ == TableViewDropOperation::on) {
        p.drawRect(owner_->rectOfRow(indicatorRow_).adjusted(1, 1, -1, -1));
    } else {
        const int rows = owner_->numberOfRowsShown();
        const int y = indicatorRow_ < rows ? rowViewportPosition(indicatorRow_)
                                           : (rows ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0);
        p.drawLine(0, y, viewport()->width(), y);
    }
}

PromisedFilesMimeData::PromisedFilesMimeData(const QMimeData* declared, IndexSet rows, Promise promise)
    : rows_(std::move(rows)), promise_(std::move(promise))
{
    // The declared formats are copied into this object, since the pasteboard that held them is
    // local to mimeDataForRows.
    for (const QString& f : declared->formats())
        setData(f, declared->data(f));
}

QStringList PromisedFilesMimeData::formats() const
{
    // text/uri-list is advertised even though no data is stored for it, so that a request for it
    // reaches retrieveData.
    QStringList f = QMimeData::formats();
    if (!f.contains("text/uri-list"))
        f << "text/uri-list";
    return f;
}

bool PromisedFilesMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == "text/uri-list" || QMimeData::hasFormat(mimeType);
}

QVariant PromisedFilesMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType != "text/uri-list")
        return QMimeData::retrieveData(mimeType, type);
    fulfil();
    // A target copies what it is handed at once, so it gets the URLs only
    // when the files exist. Nested requests (a target asking again while
    // the first one waits) each wait on the same flag. The wait serves
    // every event, so it keeps what it needs should the drag data go.
    const auto writing = writing_;
    const QList<QUrl> promised = urls_;
    while (!writing->finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // When writing fails, the target gets an empty list and copies nothing. The byte form ends
    // each encoded URL with CRLF, as text/uri-list does; other types get a list of QUrl values.
    const QList<QUrl> urls = writing->written ? promised : QList<QUrl>();
    if (type.id() == QMetaType::QByteArray) {
        QByteArray bytes;
        for (const QUrl& u : urls)
            bytes += u.toEncoded() + "\r\n";
        return bytes;
    }
    QVariantList list;
    for (const QUrl& u : urls)
        list << u;
    return list;
}

void PromisedFilesMimeData::fulfil() const
{
    // Asked once per drag, however often the target reads the list.
    if (writing_)
        return;
    Dispatch::assertMainThread("promised files");
    // writing_ is set first, so every later request returns early, even when this one ends below
    // with finished set at once.
    writing_ = std::make_shared<Writing>();
    auto folder = Foundation::FileManager::urlForDirectory(Foundation::FileManager::SearchPathDirectory::itemReplacementDirectory);
    // The folder is the item-replacement directory when one is found, else the temporary
    // directory, with a fresh UUID subfolder for each drag.
    const std::string base = folder.isSuccess() ? folder.value().path() : Foundation::FileManager::temporaryDirectory();
    const std::string path = base + "/" + Foundation::uuidString();
    if (Foundation::FileManager::createDirectory(path, true)) {
        writing_->finished = true;
        return;
    }
    // The files are still to be written; the folder must outlive the drag.
    folder_ = QString::fromStdString(path);
    // The report holds only a weak reference, so a report that arrives after this data is gone
    // does nothing. It is posted to the main queue because the callback may report from any
    // thread, while the wait loop reads the flag on the main thread.
    std::weak_ptr<Writing> writing = writing_;
    PromisedFilesWritten written([writing](bool ok) {
        Dispatch::mainQueue()->async([writing, ok] {
            if (auto state = writing.lock()) {
                state->written = ok;
                state->finished = true;
            }
        });
    });
    // Each returned name becomes a file URL inside the folder; the URLs are handed out only once
    // the writing is reported.
    for (const auto& name : promise_(path, rows_, written))
        urls_ << QUrl::fromLocalFile(folder_ + "/" + QString::fromStdString(name));
}

struct PromisedFilesWritten::State {
    std::mutex mutex;
    std::function<void(bool)> report;
    ~State()
    {
        // If no report was made before the last copy goes, false is sent, so a waiting request
        // always ends.
        if (report)
            report(false);
    }
};

PromisedFilesWritten::PromisedFilesWritten(std::function<void(bool written)> report)
    : state_(std::make_shared<State>())
{
    state_->report = std::move(report);
}

void PromisedFilesWritten::operator()(bool written) const
{
    // A default-constructed reporter has no state and does nothing.
    if (!state_)
        return;
    std::function<void(bool)> report;
    {
        // The report is taken out under the mutex, so only the first call across threads and
        // copies runs it and later calls find nothing; it then runs outside the lock.
        std::lock_guard lock(state_->mutex);
        report = std::move(state_->report);
        state_->report = nullptr;
    }
    if (report)
        report(written);
}

} // namespace AppKit
