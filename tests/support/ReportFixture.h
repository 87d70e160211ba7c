#pragma once

// The main window on a small office file for the report tests: the agency's
// details, houses for rent and for sale in each state, requests, and three
// clerks. The report windows' commands are bound as the program binds them.

#include "datastore/DataModule.h"
#include "support/FileDialogRecorder.h"
#include "support/GoldenFile.h"
#include "support/MainWindowFixture.h"
#include "support/PdfFiles.h"

namespace brel {
class TQChildFm;
}

namespace brel::test {

class ReportFixture : public MainWindowFixture {
protected:
    void startReports();
    void stopReports();

    void exec(const char *sql, const QVariantList &values = {})
    {
        m_dm->DbBase->execute(Sql(QString::fromUtf8(sql), values));
    }

    void addRental(int id, const char *receipt, const char *state, const QString &ambience);

    /// The report window's pages as a PDF through 导出PDF; empty when none was written.
    QString exportPdf(TQChildFm *form, const QString &name);

    /// The PDF's text against the reference file name; BRELVANTO_SCREENSHOT
    /// keeps a picture of its first page beside the screenshots.
    QString checkPdf(const QString &pdf, const QString &reference);

    std::unique_ptr<FileDialogRecorder> m_dialogs;
};

} // namespace brel::test
