#pragma once

#include "datastore/Engine.h"
#include "shell/ChildForm.h"

#include <QDate>

class QComboBox;
class QLabel;
class QPushButton;

namespace brel {

class DataGrid;
class DataSet;
class DataSource;
class DbDateEdit;

/// 操作日志查询: the administrator's view of the operation log, filtered by
/// a date range and an operator, sortable by a header click and exportable.
class TLogManageFm : public TChildFm, public RecordWindow, public ExportSource {
    Q_OBJECT
    Q_INTERFACES(brel::RecordWindow brel::ExportSource)
public:
    /// Fills the operator list, sets the range to today … tomorrow and runs
    /// the query. Needs the data module connected to the working file.
    explicit TLogManageFm(QWidget *parent = nullptr);
    ~TLogManageFm() override;

    /// Runs the query of the boxes (btnStart). A date that fails the date
    /// check shows its message and today (from) or tomorrow (to) is used in
    /// its place; the box keeps what was typed. On a large log the query and
    /// a header click's sort run under the busy sign: stopped by 取消 (or
    /// failed, with a message) they leave the rows shown, their order mark,
    /// the grid's filters and the current row as they were.
    void runQuery();
    /// The export command 导出数据: every row of the grid into a file chosen
    /// in the save dialog. True when a file was written.
    bool exportData() override;
    DataSet *navigatorDataSet() const override { return QLog; }

    /// Text of the operator list's first entry, which stands for every user.
    static QString allOperators();

    DbDateEdit *edForm = nullptr;
    DbDateEdit *edTo = nullptr;
    QComboBox *cbCZRY = nullptr;
    QPushButton *btnStart = nullptr;
    DataGrid *dgLog = nullptr;
    DataSet *QLog = nullptr;
    DataSource *dsLog = nullptr;

private:
    void fillOperators();
    void sortBy(const QString &field, Qt::SortOrder order);
    /// Marks the header with orderBy ("FIELD ASC|DESC", empty: no mark).
    void markOrder(const QString &orderBy);
    /// Opens statement under the busy sign. Stopped by 取消 or failed (said
    /// in a message), the rows shown before are shown again on shownBase
    /// (the statement before the grid's filters), at the same row; false then.
    bool openLog(const Sql &statement, const Sql &shownBase);
    bool openLog(const Sql &statement);
    void showAgain(bool wasOpen, const Sql &base, qint64 id);
    /// The box's date when it passes the check under caption, else fallback.
    QDate checkedDate(DbDateEdit *box, const QString &caption, const QDate &fallback) const;

    Sql m_sql; ///< the last query, without ordering
    QString m_orderBy;
};

} // namespace brel
