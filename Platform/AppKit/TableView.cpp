/*
 * Implements TableView on top of a TableWidget and its TableModel. The view owns the column list,
 * sort descriptors, content binding and row views, and the model reads them back whenever Qt asks
 * for counts, cells or headers. Every change to the columns or rows goes through a model reset
 * bracketed by detachRowViews and placeRowViews, so reused row views survive the widgets Qt
 * deletes. Column widths flow both ways: header resizes store the user's width into the column,
 * while resizes made by code run with restoring_ set, so they neither overwrite that width nor
 * autosave. Autosave keeps identifier and width pairs in the standard user defaults.
 */
#include "Platform/AppKit/TableView.h"

#include <QVBoxLayout>

#include "Platform/AppKit/TableWidget.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

namespace AppKit {

std::shared_ptr<TableView> TableView::make() { return std::make_shared<TableView>(); }

// The widget is created first, handed to View, and then fetched back through widget(). The
// vertical header is fixed-size with a minimum of 1, so setRowHeight can go as low as one pixel.
TableView::TableView() : View(new TableWidget(this))
{
    table_ = static_cast<TableWidget*>(widget());
    model_ = new TableModel(this, table_);
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(rowHeight_);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSectionsMovable(true);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDragEnabled(true);
    table_->setAcceptDrops(false);
    table_->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Rows are chosen, not edited: Tab leaves the table for the next control.
    table_->setTabKeyNavigation(false);

    auto* header = table_->horizontalHeader();
    QObject::connect(header, &QHeaderView::sectionClicked, table_, [this](int s) { headerClicked(s); });
    // A drag past a limit is answered by resizing the section to the clamped width. That re-enters
    // this handler with an in-range size, and returning here keeps the out-of-range width from
    // being stored or saved. Example: with minWidth 20, a drag to 12 resizes to 20, and the nested
    // call stores 20. While restoring_ is set, widths come from code and are neither stored here
    // nor saved by saveColumns.
    QObject::connect(header, &QHeaderView::sectionResized, table_, [this](int section, int, int size) {
        // A column is never dragged past its own limits; the width the user
        // gives it is the one a wider table gives back.
        if (!restoring_ && section >= 0 && section < int(columns_.size())) {
            const int allowed = std::clamp(size, columns_[section]->minWidth, columns_[section]->maxWidth);
            if (allowed != size) {
                table_->horizontalHeader()->resizeSection(section, allowed);
                return;
            }
            columns_[section]->width = allowed;
        }
        saveColumns();
    });
    // Reordering columns by dragging their headers is saved at once; moves made by restoreColumns
    // return early in saveColumns because restoring_ is set.
    QObject::connect(header, &QHeaderView::sectionMoved, table_, [this] { saveColumns(); });
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, table_, [this] {
        if (selectionDidChange)
            selectionDidChange();
    });
}

TableView::~TableView()
{
    // Row views outlive the table; they must not go down with its containers.
    detachRowViews();
    // Also removes the array controller observer, whose callback holds this, and clears the
    // widget's and model's back pointers so later Qt events stop reaching this object. table_ is a
    // QPointer and may already be null.
    if (content_)
        content_->removeObserver(contentObserver_);
    if (table_)
        table_->detach();
}

// Row views are taken out before the reset, so Qt's deletion of index widgets only hits their
// containers; placeRowViews then puts them back with a span over the new column count.
void TableView::addTableColumn(const TableColumnPtr& column)
{
    detachRowViews();
    model_->beginReset();
    columns_.push_back(column);
    model_->endReset();
    columnsDidChange();
    placeRowViews();
}

// Erases every occurrence of the pointer; a column that is not in the table leaves the list
// unchanged but still causes the reset and relayout.
void TableView::removeTableColumn(const TableColumnPtr& column)
{
    detachRowViews();
    model_->beginReset();
    std::erase(columns_, column);
    model_->endReset();
    columnsDidChange();
    placeRowViews();
}

// Linear search that returns the first column with that identifier, or null when none matches.
TableColumnPtr TableView::tableColumnWithIdentifier(const std::string& identifier) const
{
    for (const auto& c : columns_)
        if (c->identifier() == identifier)
            return c;
    return nullptr;
}

void TableView::columnsDidChange()
{
    // restoring_ keeps the sectionResized handler from overwriting each column's stored width with
    // the clamped one, and from autosaving. The header change range is clamped at 0, so an empty
    // column list still emits a valid range.
    restoring_ = true;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        table_->horizontalHeader()->resizeSection(int(i), std::clamp(columns_[i]->width, columns_[i]->minWidth,
                                                                     columns_[i]->maxWidth));
    restoring_ = false;
    emit model_->headerDataChanged(Qt::Horizontal, 0, std::max<int>(0, int(columns_.size()) - 1));
    applyHeaderIndicator();
    autoresizeColumns();
}

void TableView::setColumnAutoresizingStyle(ColumnAutoresizingStyle style)
{
    autoresizing_ = style;
    autoresizeColumns();
}

void TableView::autoresizeColumns()
{
    auto* header = table_->horizontalHeader();
    // A hidden table's width means nothing yet; it fits its columns when shown.
    if (autoresizing_ == ColumnAutoresizingStyle::none || columns_.empty() || header->count() != int(columns_.size())
        || !table_->isVisible())
        return;
    // Collects the visible columns in on-screen order together with their total width. remaining
    // is positive when the viewport is wider than the columns and negative when it is narrower.
    std::vector<int> order;
    int total = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        order.push_back(logical);
        total += header->sectionSize(logical);
    }
    if (order.empty())
        return;
    int remaining = table_->viewport()->width() - total;
    if (autoresizing_ == ColumnAutoresizingStyle::firstColumnFirst) {
        autoresizeFirstColumnFirst(order, remaining);
        return;
    }
    // uniform hands the difference to every visible column; firstColumnOnly and lastColumnOnly
    // hand it to the first or last column on screen.
    std::vector<int> movable;
    switch (autoresizing_) {
    case ColumnAutoresizingStyle::firstColumnOnly: movable = {order.front()}; break;
    case ColumnAutoresizingStyle::lastColumnOnly: movable = {order.back()}; break;
    default: movable = order; break;
    }
    restoring_ = true;
    // Even shares, again and again, among the columns not yet at a limit.
    while (remaining != 0 && !movable.empty()) {
        const int count = int(movable.size());
        // Integer shares round toward zero, so a remainder smaller than the column count falls
        // back to one pixel per column. Example: 10 pixels over 3 columns gives 3 each and leaves
        // 1, which the next round gives to the first column alone.
        const int share = remaining / count != 0 ? remaining / count : (remaining > 0 ? 1 : -1);
        std::vector<int> still;
        for (int logical : movable) {
            if (remaining == 0)
                break;
            // want never overshoots what is left, because remaining shrinks within a single round.
            const int want = std::abs(share) > std::abs(remaining) ? remaining : share;
            const int current = header->sectionSize(logical);
            const auto& column = *columns_[logical];
            // The upper bound is raised to minWidth if maxWidth is below it. A column clamped
            // short of its share has reached a limit and drops out of later rounds; the loop ends
            // when nothing is left or every column is at a limit.
            const int next = std::clamp(current + want, column.minWidth, std::max(column.minWidth, column.maxWidth));
            remaining -= next - current;
            header->resizeSection(logical, next);
            if (next == current + want)
                still.push_back(logical);
        }
        movable = std::move(still);
    }
    restoring_ = false;
}

// take only ever moves a column toward its limit: when shrinking it never grows a column already
// below the limit, and when growing it never shrinks one already above it. Example: remaining -200
// with the first column at 150 and minWidth 20 takes that column to 20 and leaves -70 for the
// columns after it.
void TableView::autoresizeFirstColumnFirst(const std::vector<int>& order, int remaining)
{
    auto* header = table_->horizontalHeader();
    restoring_ = true;
    // Moves one column towards the limit by as much of the rest as it takes.
    const auto take = [&](int logical, int limit) {
        const int current = header->sectionSize(logical);
        const int next = remaining < 0 ? std::max(current + remaining, std::min(current, limit))
                                       : std::min(current + remaining, std::max(current, limit));
        remaining -= next - current;
        header->resizeSection(logical, next);
    };
    if (remaining < 0) {
        for (int logical : order)
            take(logical, columns_[logical]->minWidth);
    } else {
        // The other columns get back the user's stored width, capped at maxWidth, before the first
        // column widens.
        for (size_t i = 1; i < order.size(); ++i)
            take(order[i], std::min(columns_[order[i]]->width, columns_[order[i]]->maxWidth));
        take(order.front(), columns_[order.front()]->maxWidth);
        for (size_t i = 1; i < order.size(); ++i)
            take(order[i], columns_[order[i]]->maxWidth);
    }
    restoring_ = false;
}

// The old controller's observer is removed before switching, so only the current controller
// triggers reloadData; a null controller falls back to the data source callbacks.
void TableView::bindContent(const ArrayControllerPtr& controller)
{
    if (content_)
        content_->removeObserver(contentObserver_);
    content_ = controller;
    if (content_)
        contentObserver_ = content_->addObserver([this] { reloadData(); });
    reloadData();
}

// A bound controller takes precedence over numberOfRows, and a negative count from the callback is
// treated as zero.
int TableView::numberOfRowsShown() const
{
    if (content_)
        return int(content_->arrangedObjects().size());
    return numberOfRows ? std::max(0, numberOfRows()) : 0;
}

void TableView::reloadData()
{
    // The selection is read before the reset, which clears it. Indexes past the new row count are
    // dropped, and the blocker keeps the restored selection from reaching selectionDidChange.
    const IndexSet selected = selectedRowIndexes();
    detachRowViews();
    model_->beginReset();
    model_->endReset();
    // The platform keeps the selected indexes across a reload (while rows exist).
    IndexSet kept;
    const int count = numberOfRowsShown();
    for (int r : selected)
        if (r < count)
            kept.insert(r);
    const QSignalBlocker block(table_->selectionModel());
    selectRowIndexes(kept, false);
    placeRowViews();
}

// Qt deletes (later) every index widget when the model resets or a widget
// is replaced, but row views are reused across reloads. So each row view
// sits in a throwaway container that Qt may delete, and is taken out of it
// before that can happen.
void TableView::detachRowViews()
{
    // Hiding and unparenting takes each view's widget out of its container, so deleting the
    // container later leaves the view intact.
    for (const auto& v : rowViews_) {
        if (QWidget* w = v ? v->widget() : nullptr) {
            w->hide();
            w->setParent(nullptr);
        }
    }
}

void TableView::placeRowViews()
{
    // Views from the previous layout are dropped and rowView is asked again for every row, so a
    // row's view is reused only if rowView returns the same one. Nothing is placed without
    // columns, since the index widget needs cell 0 of the row.
    detachRowViews();
    rowViews_.clear();
    table_->clearSpans();
    if (!rowView || columns_.empty())
        return;
    const int count = numberOfRowsShown();
    for (int r = 0; r < count; ++r) {
        ViewPtr v = rowView(r);
        if (!v || !v->widget())
            continue;
        rowViews_.push_back(v);
        // With several columns, the first cell spans the whole row so the view gets the full
        // width.
        if (columns_.size() > 1)
            table_->setSpan(r, 0, 1, int(columns_.size()));
        // Qt takes ownership of the container through setIndexWidget and may delete it on a later
        // reset.
        auto* container = new QWidget;
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(v->widget());
        v->widget()->show();
        table_->setIndexWidget(model_->index(r, 0), container);
    }
}

void TableView::setRowHeight(int height)
{
    // Heights below one pixel are raised to one, matching the header's minimum section size.
    rowHeight_ = std::max(1, height);
    table_->verticalHeader()->setDefaultSectionSize(rowHeight_);
}

void TableView::setIntercellSpacing(QSize spacing)
{
    // Qt tables have no spacing between cells; the horizontal part becomes
    // the cell's text margin.
    table_->setTextMargin(spacing.width());
}

void TableView::setUsesAlternatingRowBackgroundColors(bool on) { table_->setAlternatingRowColors(on); }

void TableView::setHeaderHidden(bool hidden) { table_->horizontalHeader()->setVisible(!hidden); }

void TableView::setAllowsMultipleSelection(bool on)
{
    table_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TableView::setSelectionHighlightNone(bool none)
{
    // Turning the highlight back on restores extended selection, whatever
    // setAllowsMultipleSelection set earlier.
    table_->setSelectionMode(none ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
}

void TableView::setSortDescriptors(std::vector<SortDescriptor> descriptors)
{
    // An identical list sends no callback; otherwise the previous list is passed to
    // sortDescriptorsDidChange.
    if (descriptors == sortDescriptors_)
        return;
    std::vector<SortDescriptor> old = std::move(sortDescriptors_);
    sortDescriptors_ = std::move(descriptors);
    applyHeaderIndicator();
    if (sortDescriptorsDidChange)
        sortDescriptorsDidChange(old);
}

void TableView::headerClicked(int section)
{
    // Clicks on columns without a sort prototype change nothing.
    if (section < 0 || section >= int(columns_.size()))
        return;
    const auto& prototype = columns_[section]->sortDescriptorPrototype;
    if (!prototype)
        return;
    // As the platform does: a click on the primary column reverses it; a
    // click elsewhere puts that column's prototype first.
    std::vector<SortDescriptor> next;
    // Example: with [name ascending, size ascending], clicking size gives [size prototype, name
    // ascending], and clicking name gives [name descending, size ascending].
    if (!sortDescriptors_.empty() && sortDescriptors_.front().key() == prototype->key()) {
        next = sortDescriptors_;
        next.front() = next.front().reversed();
    } else {
        next.push_back(*prototype);
        for (const auto& d : sortDescriptors_)
            if (d.key() != prototype->key())
                next.push_back(d);
    }
    setSortDescriptors(std::move(next));
}

// The indicator follows only the primary descriptor. It is shown on the first column whose
// prototype has the same key and hidden when no column matches.
void TableView::applyHeaderIndicator()
{
    auto* header = table_->horizontalHeader();
    if (sortDescriptors_.empty()) {
        header->setSortIndicatorShown(false);
        return;
    }
    const auto& first = sortDescriptors_.front();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const auto& p = columns_[i]->sortDescriptorPrototype;
        if (p && p->key() == first.key()) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(int(i), first.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
            return;
        }
    }
    header->setSortIndicatorShown(false);
}

IndexSet TableView::selectedRowIndexes() const
{
    IndexSet rows;
    for (const QModelIndex& i : table_->selectionModel()->selectedRows())
        rows.insert(i.row());
    return rows;
}

// Returns the lowest selected row, since IndexSet is ordered, or -1 when nothing is selected.
int TableView::selectedRow() const
{
    const auto rows = selectedRowIndexes();
    return rows.empty() ? -1 : *rows.begin();
}

void TableView::selectRowIndexes(const IndexSet& rows, bool byExtendingSelection)
{
    // Rows outside the current row count are skipped, and each kept row is selected across all
    // columns.
    QItemSelection selection;
    const int count = numberOfRowsShown();
    const int last = std::max(0, int(columns_.size()) - 1);
    for (int r : rows)
        if (r >= 0 && r < count)
            selection.select(model_->index(r, 0), model_->index(r, last));
    auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (!byExtendingSelection)
        flags |= QItemSelectionModel::Clear;
    table_->selectionModel()->select(selection, flags);
    // The arrow keys move on from the rows chosen here, not from wherever
    // the cursor was before.
    if (!byExtendingSelection && !selection.isEmpty())
        table_->selectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
}

void TableView::deselectAll() { table_->selectionModel()->clearSelection(); }

// Out-of-range rows and a table without columns are ignored, since there is then no valid index to
// scroll to.
void TableView::scrollRowToVisible(int row)
{
    if (row >= 0 && row < numberOfRowsShown() && !columns_.empty())
        table_->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
}

void TableView::setMenu(const MenuPtr& menu)
{
    menu_ = menu;
    // The widget gets the Qt menu, while menu_ keeps the Menu itself, which is what menuWillOpen
    // receives.
    table_->setRowMenu(menu ? menu->qtMenu() : nullptr);
}

void TableView::setAutosaveName(const std::string& name) { autosaveName_ = name; }

// Turning autosave on restores any saved layout at once, so the autosave name should be set first.
void TableView::setAutosaveTableColumns(bool on)
{
    autosaveColumns_ = on;
    if (on)
        restoreColumns();
}

namespace {
// Builds the defaults key for a table's saved columns from its autosave name.
std::string columnsKey(const std::string& name) { return "NSTableView Columns " + name; }
} // namespace

void TableView::saveColumns()
{
    if (restoring_ || !autosaveColumns_ || autosaveName_.empty())
        return;
    auto* header = table_->horizontalHeader();
    // The saved list alternates identifier and width in on-screen order, for example ["name", 200,
    // "size", 80]. The loop also copies each header width into the column's stored width.
    QVariantList list;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= int(columns_.size()))
            continue;
        columns_[logical]->width = header->sectionSize(logical);
        list << QString::fromStdString(columns_[logical]->identifier()) << header->sectionSize(logical);
    }
    Foundation::UserDefaults::standard()->setValue(list, columnsKey(autosaveName_));
}

void TableView::restoreColumns()
{
    if (autosaveName_.empty())
        return;
    const QVariantList list = Foundation::UserDefaults::standard()->objectForKey(columnsKey(autosaveName_)).toList();
    auto* header = table_->horizontalHeader();
    restoring_ = true;
    int visual = 0;
    // Entries are read in pairs; an unknown identifier is skipped and a trailing odd entry is
    // ignored. Each known column is clamped to its limits and moved to the next on-screen slot, so
    // saved columns come first in saved order and the rest follow.
    for (int i = 0; i + 1 < list.size(); i += 2) {
        const auto column = tableColumnWithIdentifier(list[i].toString().toStdString());
        if (!column)
            continue;
        const int logical = int(std::find(columns_.begin(), columns_.end(), column) - columns_.begin());
        column->width = std::clamp(list[i + 1].toInt(), column->minWidth, column->maxWidth);
        header->resizeSection(logical, column->width);
        header->moveSection(header->visualIndex(logical), visual++);
    }
    restoring_ = false;
    // Autoresizing runs after restoring_ is cleared so it can fit the restored widths to the
    // current viewport.
    autoresizeColumns();
}

void TableView::registerForDraggedTypes(std::vector<std::string> types)
{
    draggedTypes_ = std::move(types);
    // Drops are accepted on both the widget and its viewport only while some type is registered.
    table_->setAcceptDrops(!draggedTypes_.empty());
    table_->viewport()->setAcceptDrops(!draggedTypes_.empty());
}

bool TableView::acceptsTypesOf(const QMimeData* data) const
{
    if (!data)
        return false;
    // "public.item" takes anything, as every type conforms to it.
    for (const auto& t : draggedTypes_)
        if (t == "public.item" || data->hasFormat(QString::fromStdString(t)))
            return true;
    return false;
}

std::pair<int, TableViewDropOperation> TableView::dropTarget(QPoint position) const
{
    // Outside any row, a point above the rows drops at 0 and any other point at the row count.
    // Within a row, the top and bottom quarters mean above this row or above the next. Example: a
    // 17-pixel row has a 4-pixel band, so offsets 0 to 3 are above the row, 13 to 16 above the
    // next row, and the middle is on the row.
    const int count = numberOfRowsShown();
    const int row = table_->rowAt(position.y());
    if (row < 0)
        return {position.y() < 0 ? 0 : count, TableViewDropOperation::above};
    const QRect r = rectOfRow(row);
    const int band = std::max(1, r.height() / 4);
    if (position.y() < r.top() + band)
        return {row, TableViewDropOperation::above};
    if (position.y() > r.bottom() - band)
        return {row + 1, TableViewDropOperation::above};
    return {row, TableViewDropOperation::on};
}

QMimeData* TableView::mimeDataForRows(const IndexSet& rows)
{
    // Returns null, refusing the drag, when no rows are given, writeRows is missing or it returns
    // false. A declared files promise with a callback gets the PromisedFilesMimeData wrapper,
    // which writes the files only when a target asks for their URLs; otherwise the pasteboard's
    // own data is handed over.
    Pasteboard pasteboard;
    if (rows.empty() || !writeRows || !writeRows(rows, pasteboard))
        return nullptr;
    if (pasteboard.hasType(PasteboardTypeFilesPromise) && namesOfPromisedFilesDroppedAtDestination) {
        auto* promise = new PromisedFilesMimeData(pasteboard.mimeData(), rows, namesOfPromisedFilesDroppedAtDestination);
        return promise;
    }
    return pasteboard.takeMimeData();
}

QWidget* TableView::rowsViewport() const { return table_->viewport(); }

QRect TableView::rectOfRow(int row) const
{
    // A row's rect spans the whole viewport width, whatever the columns, in viewport coordinates.
    return QRect(0, table_->rowViewportPosition(row), table_->viewport()->width(), table_->rowHeight(row));
}

} // namespace AppKit
