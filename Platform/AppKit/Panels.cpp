/*
 * Runs Qt's own, non-native file dialog for the save and open panels without blocking.
 * beginSheetModal and begin both go to run, which builds a PanelDialog, applies the panel's
 * settings, lets the virtual configure pick the mode, and opens the dialog. When the dialog
 * finishes, a handler copies the selected files into chosen_, clears dialog_ and calls the
 * completion. dialog_ stops a second run while a dialog is shown. chosen_ is what url() and urls()
 * read. On save, PanelDialog holds back accept until the user agrees to replace an existing file.
 */
#include "Platform/AppKit/Panels.h"

#include "Platform/Dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

namespace AppKit {

namespace {

// Asks before an existing file is replaced, without blocking: Qt's own
// question runs a nested event loop.
class PanelDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Only a save whose target exists and is not a folder is held back. Opening dialogs, new names
    // and folders pass straight through.
    void accept() override
    {
        if (acceptMode() != QFileDialog::AcceptSave || confirmed_) {
            QFileDialog::accept();
            return;
        }
        // value(0) gives an empty string when nothing is selected, and that case is accepted
        // without asking.
        const QString target = selectedFiles().value(0);
        const QFileInfo info(target);
        if (target.isEmpty() || !info.exists() || info.isDir()) {
            QFileDialog::accept();
            return;
        }
        // open() on a window-modal box returns at once. The answer arrives through finished, so
        // accept returns with the file dialog still shown.
        auto* question = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                .arg(info.fileName()),
            QMessageBox::Yes | QMessageBox::No, this);
        question->setObjectName(QStringLiteral("replaceQuestion"));
        question->setDefaultButton(QMessageBox::No);
        question->setWindowModality(Qt::WindowModal);
        question->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(question, &QMessageBox::finished, this, [this, question](int) {
            // Only Yes accepts. No, or closing the box, leaves the file dialog open to pick
            // another name. confirmed_ then lets any later accept of this dialog through without
            // asking.
            if (question->clickedButton() == question->button(QMessageBox::Yes)) {
                confirmed_ = true;
                QFileDialog::accept();
            }
        });
        question->open();
    }

private:
    bool confirmed_ = false;
};

} // namespace

std::shared_ptr<SavePanel> SavePanel::savePanel() { return std::make_shared<SavePanel>(); }
std::shared_ptr<OpenPanel> OpenPanel::openPanel() { return std::make_shared<OpenPanel>(); }

std::optional<std::string> SavePanel::url() const
{
    // Empty until an accepted showing, and cleared again when the next showing starts.
    if (chosen_.empty())
        return std::nullopt;
    return chosen_.front();
}

bool SavePanel::isVisible() const { return dialog_ && dialog_->isVisible(); }

void SavePanel::configure(QFileDialog& dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own overwrite question is off because PanelDialog asks instead, without a nested event
    // loop.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!name_.empty())
        dialog.selectFile(QString::fromStdString(name_));
}

void OpenPanel::configure(QFileDialog& dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // With files off and folders on, the dialog is in Directory mode. With both on, it chooses
    // files only.
    if (canChooseDirectories_ && !canChooseFiles_) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        // Qt's own title here ("Find Directory") is one no desktop uses.
        dialog.setWindowTitle(QCoreApplication::translate("AppKit::OpenPanel", "Choose a Folder"));
    } else {
        dialog.setFileMode(allowsMultipleSelection_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
}

void SavePanel::beginSheetModal(const WindowPtr& window, std::function<void(ModalResponse)> completion)
{
    // A null window gives a null parent, and run then makes the dialog application-modal.
    run(window ? window->widget() : nullptr, std::move(completion));
}

void SavePanel::begin(std::function<void(ModalResponse)> completion) { run(nullptr, std::move(completion)); }

void SavePanel::run(QWidget* parent, std::function<void(ModalResponse)> completion)
{
    Dispatch::assertMainThread("SavePanel::run");
    // A second run while a dialog is shown is ignored, and its completion is never called.
    if (dialog_)
        return;
    // Cleared so a cancelled showing does not report the previous showing's choice.
    chosen_.clear();
    auto* dialog = new PanelDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (directory_)
        dialog->setDirectory(QString::fromStdString(*directory_));
    if (!prompt_.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt_));
    if (!message_.empty())
        dialog->setToolTip(QString::fromStdString(message_));
    dialog->setOption(QFileDialog::ReadOnly, !canCreateDirectories_);
    if (!filters_.empty()) {
        QStringList filters;
        for (const auto& filter : filters_) {
            QStringList patterns;
            for (const auto& pattern : filter.patterns)
                patterns << QString::fromStdString(pattern);
            // For example, title "Archives" with patterns "*.zip" and "*.tar" gives "Archives
            // (*.zip *.tar)". An empty pattern list gives "Archives (*)".
            filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.title),
                                                     patterns.isEmpty() ? QStringLiteral("*") : patterns.join(' '));
        }
        // The titles say enough; the patterns would fill the menu.
        dialog->setOption(QFileDialog::HideNameFilterDetails, true);
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(filters.front());
    }
    configure(*dialog);
    // After the mode: choosing one gives the dialog a title of its own.
    if (!title_.empty())
        dialog->setWindowTitle(QString::fromStdString(title_));
    // dialog_ is a QPointer, so it becomes null by itself once WA_DeleteOnClose deletes the
    // dialog.
    dialog_ = dialog;

    // The panel stays alive while it is shown; the completion runs once.
    auto self = shared_from_this();
    // Shared by every copy of the handler, so a second finished signal returns early and the
    // completion runs at most once.
    auto done = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [self, dialog, done, completion = std::move(completion)](int result) {
                         if (*done)
                             return;
                         *done = true;
                         if (result == QDialog::Accepted) {
                             for (const QString& file : dialog->selectedFiles())
                                 self->chosen_.push_back(file.toStdString());
                         }
                         // Cleared before the completion, so a completion that starts the panel
                         // again is not stopped by the dialog_ check in run.
                         self->dialog_ = nullptr;
                         // An accept that yields no path reports Cancel.
                         const ModalResponse response = result == QDialog::Accepted && !self->chosen_.empty()
                                                            ? ModalResponseOK
                                                            : ModalResponseCancel;
                         if (completion)
                             completion(response);
                     });
    // Returns at once; the result arrives only through the finished handler.
    dialog->open();
}

} // namespace AppKit
