/*
 * Turns a save-dialog answer into an export target and runs the export. askExportTarget fills a
 * save request with the export filters and overwrite confirmation. exportFormatFor then picks the
 * type, letting a typed suffix win over the chosen filter. exportWithDialog hands the resulting
 * path and type to exportToFile.
 */
#include "components/GridExport.h"

#include "base/FileDialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace brel {

ExportFormat exportFormatFor(const QString &fileName, int filterIndex)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The suffix is checked before the filter, so "report.xml" typed with the first filter chosen
    // gives Xml; "html" counts as Html alongside exportSuffix(Html).
    for (ExportFormat f : {ExportFormat::Excel, ExportFormat::Text, ExportFormat::Html, ExportFormat::Xml})
        if (suffix == exportSuffix(f) || (f == ExportFormat::Html && suffix == QLatin1String("html")))
            return f;
    // An index outside 0..3, such as -1, falls back to Excel.
    return filterIndex >= 0 && filterIndex <= 3 ? ExportFormat(filterIndex) : ExportFormat::Excel;
}

std::optional<ExportTarget> askExportTarget(const QString &proposedPath)
{
    FileDialogs::Request request;
    request.kind = FileDialogs::Kind::Save;
    request.caption = QCoreApplication::translate("brel::GridExport", "当前显示数据导出到...");
    request.fileName = proposedPath;
    request.filters = exportFilters();
    request.defaultSuffix = exportSuffix(ExportFormat::Excel);
    request.confirmOverwrite = true;
    const FileDialogs::Result answer = FileDialogs::ask(request);
    if (!answer.accepted || answer.fileName.isEmpty())
        return std::nullopt;
    ExportTarget target;
    target.format = exportFormatFor(answer.fileName, answer.filterIndex);
    target.path = answer.fileName;
    // A suffix is added only when there is none: "data" with Text chosen gets Text's suffix, while
    // "a.dat" keeps its own name and takes its type from the filter.
    if (QFileInfo(target.path).suffix().isEmpty())
        target.path += QLatin1Char('.') + exportSuffix(target.format);
    return target;
}

Outcome exportWithDialog(TableSource &source, const QString &proposedPath, const QString &title)
{
    const auto target = askExportTarget(proposedPath);
    // An empty message lets the caller tell a cancelled dialog from a failed export.
    if (!target)
        return Outcome::refused({});
    return exportToFile(target->format, source, target->path, title);
}

} // namespace brel
