/*
 * Shows the running tasks as one headerless column of TaskCell rows over a centred hint that says
 * there are none. The table pulls its row count and row views through closures set in viewDidLoad,
 * which reach the controller weakly and ask the data source. cells_ caches one cell per row index.
 * It grows as rows are asked for and is trimmed whenever the count falls.
 */
#include "Kelvora/TaskViewController.h"

#include "Kelvora/Strings.h"
#include "Platform/Dispatch/Dispatch.h"

#include <QLabel>

std::shared_ptr<AppKit::TableView> TaskViewController::tableView()
{
    if (!tableView_)
        tableView_ = AppKit::TableView::make();
    return tableView_;
}

AppKit::ViewPtr TaskViewController::noTaskView()
{
    if (!noTaskView_) {
        // The hint wraps and is centred, so it can span the pane's width.
        auto* label = new QLabel(QString::fromStdString(localizedString("TASK_VIEW_NO_TASKS_HINT")));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        noTaskView_ = std::make_shared<AppKit::View>(label);
    }
    return noTaskView_;
}

QLabel* TaskViewController::noTaskLabel()
{
    return qobject_cast<QLabel*>(noTaskView()->widget());
}

void TaskViewController::loadView()
{
    auto container = AppKit::View::make();
    container->addSubview(noTaskView(), AppKit::Placement::fill({14, 0, 14, 0}));
    auto table = tableView();
    auto column = std::make_shared<AppKit::TableColumn>("");
    // A single untitled column holds the whole task cell.
    table->addTableColumn(column);
    table->setHeaderHidden(true);
    table->setRowHeight(rowHeight);
    container->addSubview(table, AppKit::Placement::fill());
    // The table is transparent and was added after the hint, so the hint shows through it when
    // there are no rows.
    table->widget()->setAttribute(Qt::WA_TranslucentBackground);
    table->widget()->setStyleSheet("background: transparent; border: none;");
    setView(container);
    setPreferredContentSize({250, 250});
}

void TaskViewController::viewDidLoad()
{
    std::weak_ptr<TaskViewController> weakSelf = std::static_pointer_cast<TaskViewController>(shared_from_this());
    auto table = tableView();
    table->numberOfRows = [weakSelf] {
        auto self = weakSelf.lock();
        // Once the controller is gone, the table sees no rows and no views.
        return self ? self->numberOfRows() : 0;
    };
    table->rowView = [weakSelf](int row) -> AppKit::ViewPtr {
        auto self = weakSelf.lock();
        return self ? self->viewForRow(row) : nullptr;
    };
    table->setSelectionHighlightNone(true);
    table->reloadData();
}

int TaskViewController::numberOfRows()
{
    auto source = dataSource.lock();
    const int count = source ? source->numberOfTasks() : 0;
    // Counting the rows also shows or hides the hint, so every reload keeps the hint in step with
    // the task count.
    noTaskView()->setHidden(count != 0);
    // Cached cells past the new count are dropped; with 5 cached and 3 tasks, the cells for rows 3
    // and 4 go.
    if (static_cast<int>(cells_.size()) > count)
        cells_.resize(static_cast<size_t>(count));
    return count;
}

AppKit::ViewPtr TaskViewController::viewForRow(int row)
{
    Dispatch::assertMainThread("TaskViewController::viewForRow");
    auto source = dataSource.lock();
    if (!source)
        return nullptr;
    auto task = source->taskAt(row);
    if (!task)
        return nullptr;
    // The cache grows to row + 1 so that the requested index exists.
    if (static_cast<int>(cells_.size()) <= row)
        cells_.resize(static_cast<size_t>(row) + 1);
    auto& cell = cells_[static_cast<size_t>(row)];
    // A cell is made once per row index, 60 high and as wide as the table was at that moment. It
    // is reconfigured from the task's progress on every request.
    if (!cell) {
        cell = TaskCell::make({0, 0, tableView()->frame().width(), 60});
        cell->setIdentifier(cellIdentifier);
    }
    cell->configure(task->progress());
    return cell;
}
