#pragma once

#include "components/RegisterImport.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TImportFm;
}

namespace brel {

class ImportRowsModel;
class Database;

/// 导入数据: the rows of a spreadsheet (.xlsx or .csv) brought into a
/// register in three steps: which column fills which field, a look at
/// every row with the register's checks and its duplicates, then one
/// import of them all, summed up in a report that can be saved.
class TImportFm : public QDialog {
    Q_OBJECT
public:
    TImportFm(Database &db, const QString &table, QWidget *parent = nullptr);
    ~TImportFm() override;

    /// Reads path (with the progress window on a large file) and shows the
    /// mapping step; false, the reason said, when the file cannot be read
    /// or the clerk stopped the reading.
    bool openFile(const QString &path);
    /// How many rows the import stored (0 before it ran).
    int importedCount() const { return m_imported; }

    /// Asks for a spreadsheet and runs the import in its own window; the
    /// number of rows stored.
    static int run(Database &db, const QString &table, QWidget *parent);

private:
    void fillMapping();
    QStringList mapping() const;
    void next();
    void back();
    void check();
    void showCounts();
    void fillLookups();
    void runImport();
    void saveReport();
    void setAllDuplicates(bool import);
    void showPage(int page);

    std::unique_ptr<Ui::TImportFm> m_ui;
    Database &m_db;
    QString m_table;
    QString m_path;
    SheetTable m_sheet;
    RegisterImport m_import;
    ImportRowsModel *m_rows = nullptr;
    int m_imported = 0;
};

} // namespace brel
