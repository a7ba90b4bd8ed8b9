/*
 * Builds the browser's view from the "FileView" form and wires it up. loadView swaps each of the
 * form's placeholder widgets (the preview, table, path bar and content area) for a platform view.
 * viewDidLoad then connects the table's callbacks, sorting, drag and drop, the context menu and
 * the named actions. Every callback handed to the table, menu or actions holds only a weak
 * reference and does nothing once the controller is gone. loadView must run before viewDidLoad,
 * which relies on the tableView, splitView, pathControl and dragDropView that loadView sets; the
 * cells get their size and date text from here.
 */
#include "Kelvora/FileViewController.h"

#include "Kelvora/DateFormatter.h"
#include "Kelvora/PreviewPaneLayout.h"
#include "Kelvora/SearchResultViewController.h"
#include "Kelvora/Strings.h"
#include "Platform/AppKit/Pasteboard.h"
#include "Platform/Foundation/ByteCountFormatter.h"

#include "ui_FileView.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QBoxLayout>
#include <QPointer>
#include <QSplitter>
#include <QStyle>

namespace {
// One table column: its identifier, the localization key of its title, and its starting and
// minimum widths.
struct ColumnSpec {
    FileColumnIdentifier identifier;
    const char* titleKey;
    int width;
    int minWidth;
};
// The name takes what the others leave; below its minimum the others give
// way first.
constexpr ColumnSpec fileColumns[] = {
    {FileColumnIdentifier::name, "FILE_COLUMN_NAME", 300, 160},
    {FileColumnIdentifier::size, "FILE_COLUMN_SIZE", 80, 50},
    {FileColumnIdentifier::kind, "FILE_COLUMN_KIND", 120, 60},
    {FileColumnIdentifier::modificationTime, "FILE_COLUMN_MODIFICATION_TIME", 170, 80},
};
} // namespace

// Columns are made with these strings and looked up by them later, so the two must agree; a value
// outside the enum yields "".
const char* rawValue(FileColumnIdentifier column)
{
    switch (column) {
    case FileColumnIdentifier::name:
        return "name";
    case FileColumnIdentifier::size:
        return "size";
    case FileColumnIdentifier::kind:
        return "kind";
    case FileColumnIdentifier::modificationTime:
        return "modificationTime";
    }
    return "";
}

FileViewController::FileViewController() = default;

FileViewController::~FileViewController() = default;

std::shared_ptr<FileViewController> FileViewController::self()
{
    // Needs the controller to be owned by a shared_ptr already; before that, shared_from_this
    // throws std::bad_weak_ptr.
    return std::static_pointer_cast<FileViewController>(shared_from_this());
}

std::weak_ptr<FileViewController> FileViewController::weakSelf()
{
    return self();
}

std::shared_ptr<TaskViewController> FileViewController::taskViewController()
{
    // Made on first use and kept for the controller's life.
    if (!taskViewController_)
        taskViewController_ = std::make_shared<TaskViewController>();
    return taskViewController_;
}

std::string FileViewController::sizeText(int64_t bytes)
{
    return Foundation::byteCountString(bytes);
}

std::string FileViewController::dateText(const std::optional<ZODDate>& date)
{
    // No date gives an empty cell.
    if (!date)
        return {};
    // Made lazily and shared with fitDateColumn.
    if (!dateFormatter_)
        dateFormatter_ = std::make_unique<DateFormatter>();
    // The date goes to QDateTime as milliseconds since the epoch, so any finer precision is
    // dropped.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    const std::string text = dateFormatter_->stringFromDate(QDateTime::fromMSecsSinceEpoch(milliseconds)).toStdString();
    // The engine gives its earliest and latest dates for times beyond them.
    if (*date == ZODDate::max())
        return "> " + text;
    if (*date == ZODDate::min())
        return "< " + text;
    return text;
}

void FileViewController::fitDateColumn()
{
    // Measures each month's 28th at 22:58, takes the widest and adds twice the style's focus
    // margin plus 16. The column only ever grows: a widest of 160 with a margin of 3 gives 182,
    // which replaces the starting 170.
    auto column = tableView->tableColumnWithIdentifier(rawValue(FileColumnIdentifier::modificationTime));
    if (!column)
        return;
    if (!dateFormatter_)
        dateFormatter_ = std::make_unique<DateFormatter>();
    // Wide enough for the longest month name and hour of the user's locale.
    const QFontMetrics metrics(tableView->widget()->font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(dateFormatter_->stringFromDate(
                                      QDateTime(QDate(2026, month, 28), QTime(22, 58)))));
    const int padding = 2 * tableView->widget()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
    column->width = std::max(column->width, widest + padding);
    tableView->columnsDidChange();
}

// Each placeholder is replaced in its layout or splitter, then deleted and its form pointer
// nulled, so form_ keeps no pointer to a deleted widget.
void FileViewController::loadView()
{
    auto* root = new QWidget;
    form_ = std::make_unique<Ui::FileView>();
    form_->setupUi(root);

    descriptionLabel = form_->descriptionLabel;
    coverView = form_->coverView;
    resultContainerView = form_->resultContainerView;
    splitView = form_->splitView;
    previewContainerView = PreviewView::make();
    // Replacing at the placeholder's index keeps the preview in the same splitter slot.
    splitView->replaceWidget(splitView->indexOf(form_->previewContainerView), previewContainerView->widget());
    delete form_->previewContainerView;
    form_->previewContainerView = nullptr;

    tableView = AppKit::TableView::make();
    for (const auto& definition : fileColumns) {
        auto column = std::make_shared<AppKit::TableColumn>(rawValue(definition.identifier));
        column->title = localizedString(definition.titleKey);
        column->width = definition.width;
        column->minWidth = definition.minWidth;
        tableView->addTableColumn(column);
    }
    // Runs after the columns are added, since it looks up the date column.
    fitDateColumn();
    tableView->setColumnAutoresizingStyle(AppKit::ColumnAutoresizingStyle::firstColumnFirst);
    tableView->setAllowsMultipleSelection(true);
    tableView->setUsesAlternatingRowBackgroundColors(true);
    form_->resultContainerLayout->replaceWidget(form_->tableView, tableView->widget());
    delete form_->tableView;
    form_->tableView = nullptr;

    pathControl = AppKit::PathControl::make();
    pathControlContainer = AppKit::ScrollView::make();
    pathControlContainer->setHasHorizontalScroller(false);
    pathControlContainer->setHasVerticalScroller(false);
    pathControlContainer->setBorderType(0);
    pathControlContainer->setDrawsBackground(false);
    pathControlContainer->setDocumentView(pathControl);
    // The path bar takes the placeholder's maximum height as its fixed height.
    pathControlContainer->widget()->setFixedHeight(form_->pathControlContainer->maximumHeight());
    root->layout()->replaceWidget(form_->pathControlContainer, pathControlContainer->widget());
    delete form_->pathControlContainer;
    form_->pathControlContainer = nullptr;

    // The drop zone holds the whole table area, so a drop anywhere on it
    // (the cover, or the table, which hands its drops on) reaches the zone.
    dragDropView = Tiberly::KVUDragDropView::make();
    auto* zoneLayout = new QVBoxLayout(dragDropView->widget());
    // Zero margins let the content area fill the whole drop zone.
    zoneLayout->setContentsMargins(0, 0, 0, 0);
    splitView->replaceWidget(splitView->indexOf(form_->contentArea), dragDropView->widget());
    zoneLayout->addWidget(form_->contentArea);
    form_->contentArea->show();

    // Twice the style's large icon size, so the cover icon follows the platform's scale.
    const int iconSize = root->style()->pixelMetric(QStyle::PM_LargeIconSize) * 2;
    form_->coverImage->setPixmap(QIcon(QStringLiteral(":/icons/kelvora-128.png")).pixmap(iconSize, iconSize));
    form_->coverHint->setText(QString::fromStdString(localizedString("FILE_VIEW_COVER_HINT")));
    // Disabling the hint draws it greyed.
    form_->coverHint->setEnabled(false);

    setView(std::make_shared<AppKit::View>(root));
}

void FileViewController::viewDidLoad()
{
    AppKit::ViewController::viewDidLoad();
    // Only the preview pane may collapse.
    splitView->setCollapsible(0, canCollapseSubview(splitView->widget(0)));
    splitView->setCollapsible(1, canCollapseSubview(splitView->widget(1)));
    // Extra space goes to the listing; the preview keeps its width.
    splitView->setStretchFactor(0, 1);
    splitView->setStretchFactor(1, 0);
    // The QPointer lets the handler check that the pane still exists, and the action reports
    // itself enabled only while it does.
    QPointer<PreviewPaneLayout> pane = PreviewPaneLayout::attach(splitView);
    setActionHandler(
        "togglePreviewPane:",
        [pane](AppKit::Responder*) {
            if (pane)
                pane->setPaneVisible(!pane->isPaneVisible());
        },
        [pane] { return !pane.isNull(); });

    // Both take the shared controller, so they need it to be owned by a shared_ptr.
    taskViewController()->dataSource = self();
    previewContainerView->delegate = self();

    auto weak = weakSelf();
    pathControl->setAction("pathControlSingleClick:");
    pathControl->setTarget(weak);

    // A controller that is gone reports no rows.
    tableView->numberOfRows = [weak] {
        auto self = weak.lock();
        return self ? static_cast<int>(self->items.size()) : 0;
    };
    tableView->viewForRow = [weak](const AppKit::TableColumn& column, int row) -> std::optional<AppKit::TableCellView> {
        auto self = weak.lock();
        return self ? self->cellFor(column, row) : std::nullopt;
    };
    tableView->sortDescriptorsDidChange = [weak](const std::vector<AppKit::SortDescriptor>&) {
        if (auto self = weak.lock())
            self->sortDescriptorsDidChange();
    };
    tableView->selectionDidChange = [weak] {
        if (auto self = weak.lock()) {
            self->updateDescription(self->tableView->selectedRowIndexes());
            self->updatePreview();
        }
    };
    tableView->doubleAction = [weak] {
        if (auto self = weak.lock())
            self->tableViewDoubleClick();
    };
    // The table accepts drags of "public.item"; drags leaving the app are offered as copies.
    tableView->registerForDraggedTypes({"public.item"});
    tableView->draggingSourceOperationMaskNonLocal = AppKit::DragOperation::copy;
    setUpDragOut();
    // Files dropped on the listing are dropped on the browser; the table's
    // own rows dragged back onto it are not.
    // A drag is judged by what it offers; its files are read only on the
    // drop, as reading promised files has them written.
    tableView->validateDrop = [weak](const AppKit::DraggingInfo& info, int, AppKit::TableViewDropOperation) {
        auto self = weak.lock();
        if (!self || info.fromThisTable || !info.pasteboard || !info.pasteboard->offersFiles())
            return AppKit::DragOperation::none;
        return self->dragOperationForFiles(*self->dragDropView, {});
    };
    // A drop without file paths is refused; a drop with paths goes to the same handler as a drop
    // on the zone.
    tableView->acceptDrop = [weak](const AppKit::DraggingInfo& info, int, AppKit::TableViewDropOperation) {
        auto self = weak.lock();
        if (!self || !info.pasteboard)
            return false;
        const auto paths = info.pasteboard->filePaths();
        if (paths.empty())
            return false;
        self->didReceiveDroppedFiles(*self->dragDropView, paths);
        return true;
    };

    // Name and kind sort by localized standard order, and kind by the "typeDescription" key; size
    // and date use plain compare on their own keys.
    setSortDescriptorPrototype(FileColumnIdentifier::name, "name", AppKit::SortComparison::localizedStandardCompare);
    setSortDescriptorPrototype(FileColumnIdentifier::size, "size", std::nullopt);
    setSortDescriptorPrototype(FileColumnIdentifier::kind, "typeDescription",
                               AppKit::SortComparison::localizedStandardCompare);
    setSortDescriptorPrototype(FileColumnIdentifier::modificationTime, "modificationTime", std::nullopt);
    // Starts sorted by name ascending only when no order is already set.
    if (tableView->sortDescriptors().empty())
        if (auto column = tableView->tableColumnWithIdentifier(rawValue(FileColumnIdentifier::name)))
            tableView->setSortDescriptors({*column->sortDescriptorPrototype});

    makeContextMenu();
    installNavigationKeys();
    dragDropView->setDelegate(std::dynamic_pointer_cast<Tiberly::KVUDragDropViewDelegate>(self()));
    registerActions();
    // The listing starts hidden.
    resultContainerView->setHidden(true);
}

void FileViewController::registerActions()
{
    auto weak = weakSelf();
    // Wraps a member taking no arguments as an action that ignores its sender and does nothing
    // once the controller is gone.
    auto bind = [this, weak](const char* action, void (FileViewController::*method)()) {
        setActionHandler(action, [weak, method](AppKit::Responder*) {
            if (auto self = weak.lock())
                ((*self).*method)();
        });
    };
    bind("openDocument", &FileViewController::openDocument);
    bind("unarchiveCurrentSelection", &FileViewController::unarchiveCurrentSelection);
    bind("tableViewDoubleClick:", &FileViewController::tableViewDoubleClick);
    bind("goBack", &FileViewController::goBack);
    bind("goForward", &FileViewController::goForward);
    setActionHandler("pathControlSingleClick:", [weak](AppKit::Responder* sender) {
        auto self = weak.lock();
        if (auto* control = dynamic_cast<AppKit::PathControl*>(sender); self && control)
            self->pathControlSingleClick(*control);
    });
    setActionHandler("showTaskPopover:", [weak](AppKit::Responder* sender) {
        if (auto self = weak.lock())
            self->showTaskPopover(sender);
    });
    setActionHandler("searchFieldChanged:", [weak](AppKit::Responder* sender) {
        if (auto self = weak.lock())
            self->searchFieldChanged(sender);
    });
    // Counts 0 while search results show, once the controller is gone, or with no row callback.
    // Select All is then disabled, so it never selects rows hidden under the results.
    auto rowCount = [weak] {
        auto self = weak.lock();
        return self && !self->isShowingSearchResults() && self->tableView->numberOfRows
            ? self->tableView->numberOfRows()
            : 0;
    };
    setActionHandler(
        "selectAll:",
        [weak, rowCount](AppKit::Responder*) {
            AppKit::IndexSet rows;
            for (int row = 0, count = rowCount(); row < count; ++row)
                rows.insert(row);
            if (auto self = weak.lock(); self && !rows.empty())
                self->tableView->selectRowIndexes(rows, false);
        },
        [rowCount] { return rowCount() > 0; });
}

// Both items name actions that registerActions binds, and each reaches this controller through its
// target.
void FileViewController::makeContextMenu()
{
    auto menu = std::make_shared<AppKit::Menu>();
    auto open = std::make_shared<AppKit::MenuItem>(localizedString("ARCHIVE_FILE_LIST_ACTION_OPEN"),
                                                   "tableViewDoubleClick:");
    auto unarchive =
        std::make_shared<AppKit::MenuItem>(localizedString("ACTION_UNARCHIVE"), "unarchiveCurrentSelection");
    // A target makes each item follow its own enabled flag, which
    // menuWillOpen sets: no automatic enabling.
    open->setTarget(weak_from_this());
    unarchive->setTarget(weak_from_this());
    menu->addItem(open);
    menu->addItem(unarchive);
    auto weak = weakSelf();
    // Just before the menu shows, menuWillOpen sets each item's enabled flag.
    tableView->menuWillOpen = [weak](AppKit::Menu& shown) {
        if (auto self = weak.lock())
            self->menuWillOpen(shown);
    };
    tableView->setMenu(menu);
}

void FileViewController::viewDidDisappear()
{
    AppKit::ViewController::viewDidDisappear();
    // One signal releases a waiter blocked on the preview semaphore, so it is not left waiting
    // once the view has gone.
    if (previewSempahore)
        previewSempahore->signal();
}

bool FileViewController::isShowingSearchResults() const
{
    // The results count as showing while their controller is a child: showSearchResults adds it
    // and hideSearchResults removes it.
    return searchResultViewController && searchResultViewController->parentViewController();
}

void FileViewController::setSortDescriptorPrototype(FileColumnIdentifier identifier, std::optional<std::string> key,
                                                    std::optional<AppKit::SortComparison> comparison)
{
    // Ignores a column that is not in the table.
    auto column = tableView->tableColumnWithIdentifier(rawValue(identifier));
    if (!column)
        return;
    // With no key the column's own identifier is used, and with no comparison plain compare;
    // sorting starts ascending.
    column->sortDescriptorPrototype = AppKit::SortDescriptor(key.value_or(rawValue(identifier)), true,
                                                             comparison.value_or(AppKit::SortComparison::compare));
    tableView->columnsDidChange();
}

bool FileViewController::canCollapseSubview(QWidget* subview) const
{
    // Only the preview's widget may collapse; a null subview, or no preview yet, answers false.
    return previewContainerView && subview && subview == previewContainerView->widget();
}
