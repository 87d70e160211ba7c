/*
 * Shows a Qt file dialog for a FileDialogs request and reports the outcome as a FileDialogs
 * result. installFileDialogs registers one static handler, so requests made through FileDialogs
 * reach this code only after it has been called.
 */
#include "shell/widgets/FileDialogsImpl.h"

#include <QApplication>
#include <QFileDialog>

namespace brel {

FileDialogs::Result FileDialogHandler::ask(const FileDialogs::Request &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.caption, request.fileName);
    // Save maps to save mode with any file name, Folder to open mode choosing directories, and any
    // other kind to opening an existing file.
    dialog.setAcceptMode(request.kind == FileDialogs::Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileDialogs::Kind::Save     ? QFileDialog::AnyFile
                       : request.kind == FileDialogs::Kind::Folder ? QFileDialog::Directory
                                                                   : QFileDialog::ExistingFile);
    if (request.kind == FileDialogs::Kind::Folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        // An out-of-range selectedFilter is ignored, and the dialog keeps its own first filter.
        if (request.selectedFilter >= 0 && request.selectedFilter < request.filters.size())
            dialog.selectNameFilter(request.filters.at(request.selectedFilter));
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // Room for the names, sizes and dates of a data folder without cutting them.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));

    FileDialogs::Result result;
    // On cancel, or on acceptance with nothing selected, the default Result is returned unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    result.accepted = true;
    result.fileName = dialog.selectedFiles().constFirst();
    // indexOf gives -1 when the chosen filter text is not in the list, for example when no filters
    // were given; qMax turns that into 0.
    result.filterIndex = qMax(0, request.filters.indexOf(dialog.selectedNameFilter()));
    return result;
}

void installFileDialogs()
{
    static FileDialogHandler handler;
    FileDialogs::setHandler(&handler);
}

} // namespace brel
