#include "admin/LogManageForm.h"

#include "ui_LogManageForm.h"

#include "admin/Login.h"
#include "base/Messages.h"
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/LongWork.h"
#include "datastore/OperationLog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

namespace brel {

QString TLogManageFm::allOperators()
{
    return tr("所有操作员");
}

TLogManageFm::TLogManageFm(QWidget *parent) : TChildFm(parent)
{
    setObjectName(QStringLiteral("LogManageFm"));
    Ui::TLogManageFm ui;
    ui.setupUi(this);
    edForm = ui.edForm;
    edTo = ui.edTo;
    cbCZRY = ui.cbCZRY;
    btnStart = ui.btnStart;
    dgLog = ui.dgLog;
    for (DbDateEdit *box : {edForm, edTo})
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);

    QLog = new DataSet(dataModule()->DbBase, this);
    // The log is a record of what was done: nobody edits it here.
    QLog->setReadOnly(true);
    QLog->setObjectName(QStringLiteral("QLog"));
    dsLog = new DataSource(this);
    dsLog->setDataSet(QLog);
    dgLog->setColumns({{tr("操作时间"), QStringLiteral("CZSJ"), 1, 150, {}, true},
                       {tr("操作活动"), QStringLiteral("CZHD"), 1, 120, {}, true},
                       {tr("操作人员"), QStringLiteral("CZRY"), 1, 100, {}, true},
                       {tr("操作详细情况"), QStringLiteral("XXQK"), 1, 360, {}, true}});
    dgLog->setFooterVisible(true);
    dgLog->setFooterRowCount(0, tr("日志数目 %1 条"));
    dgLog->setLayoutKey(QStringLiteral("dgLog"));
    dgLog->restoreLayout();
    dgLog->setDataSource(dsLog);
    dgLog->setAccessibleName(windowTitle());

    setFirstControl(edForm);

    connect(btnStart, &QPushButton::clicked, this, &TLogManageFm::runQuery);
    connect(dgLog, &DataGrid::sortRequested, this, &TLogManageFm::sortBy);

    fillOperators();
    const QDate today = QDate::currentDate();
    edForm->setDate(today);
    edTo->setDate(today.addDays(1));
    runQuery();
}

TLogManageFm::~TLogManageFm()
{
    // The grid goes first: it saves its layout and lets go of QLog while both exist.
    delete dgLog;
}

void TLogManageFm::fillOperators()
{
    cbCZRY->clear();
    cbCZRY->addItem(allOperators(), 0);
    for (const LoginUser &user : loginUsers())
        cbCZRY->addItem(user.name, qlonglong(user.id));
    cbCZRY->setCurrentIndex(0);
}

QDate TLogManageFm::checkedDate(DbDateEdit *box, const QString &caption, const QDate &fallback) const
{
    if (!Messages::check(CheckDate(caption, box->text())))
        return fallback;
    const QVariant value = dateFromText(box->text());
    const QDate date = value.userType() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    return date.isValid() ? date : fallback;
}

void TLogManageFm::runQuery()
{
    const QDate today = QDate::currentDate();
    const QDate from = checkedDate(edForm, tr("开始日期"), today);
    const QDate to = checkedDate(edTo, tr("结束日期"), today.addDays(1));
    // From the start of the first day up to midnight that begins the last:
    // a bare date is the earliest text of its day, the stamp the latest kept.
    const QVariantList range{from.toString(QStringLiteral("yyyy-MM-dd")), logMidnight(to)};
    Sql query;
    if (cbCZRY->currentIndex() <= 0) {
        query = Sql(QStringLiteral("SELECT * FROM TbLog WHERE CZSJ>=? AND CZSJ<=?"), range);
    } else {
        query = Sql(QStringLiteral("SELECT * FROM TbLog WHERE CZRY=? AND CZSJ>=? AND CZSJ<=?"),
                    QVariantList{cbCZRY->currentText()} + range);
    }
    const bool opened = openLog(query.withOrderBy(m_orderBy));
    if (opened)
        m_sql = query;
    // The record buttons move through the log and refresh it.
    dataModule()->dsNavigator->setDataSet(QLog);
}

void TLogManageFm::sortBy(const QString &field, Qt::SortOrder order)
{
    if (!isPlainIdentifier(field)) {
        markOrder(m_orderBy);
        return;
    }
    const QString orderBy = field + (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    const Sql shownBase = dgLog->unfilteredSql();
    if (!openLog(dgLog->withFilters(m_sql.withOrderBy(orderBy)), shownBase)) {
        markOrder(m_orderBy);
        return;
    }
    m_orderBy = orderBy;
}

void TLogManageFm::markOrder(const QString &orderBy)
{
    // The header was marked before the rows were asked for: refused or
    // stopped, it shows the order the rows are in (one mark: setting it
    // takes the others away).
    const QStringList words = orderBy.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int column = words.isEmpty() ? -1 : dgLog->columnOfField(words.first());
    if (column < 0) {
        dgLog->setSortMark(0, SortMark::None);
        return;
    }
    const bool descending = words.size() > 1 && words.at(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    dgLog->setSortMark(column, descending ? SortMark::Descending : SortMark::Ascending);
}

bool TLogManageFm::openLog(const Sql &statement)
{
    return openLog(statement, dgLog->unfilteredSql());
}

bool TLogManageFm::openLog(const Sql &statement, const Sql &shownBase)
{
    const bool wasOpen = QLog->isActive();
    const qint64 shownId = QLog->currentId();
    try {
        LongWork work(dataModule()->DbBase);
        dataModule()->OpenQuery(QLog, statement);
    } catch (const EngineError &e) {
        // The busy sign is gone by now, so showing the old rows again is not
        // stopped by the same 取消.
        showAgain(wasOpen, shownBase, shownId);
        if (!LongWork::isCancel(e))
            Messages::error(e.message());
        return false;
    }
    return true;
}

void TLogManageFm::showAgain(bool wasOpen, const Sql &base, qint64 id)
{
    QLog->close();
    if (!wasOpen)
        return;
    try {
        LongWork work(dataModule()->DbBase, tr("正在恢复原来的结果，请稍候…"));
        // The grid's filters are laid over the earlier statement again: they
        // stay as they were.
        dataModule()->OpenQuery(QLog, dgLog->withFilters(base));
        if (id != 0)
            QLog->locate(id);
    } catch (const EngineError &again) {
        QLog->close();
        // The clerk hears of the first failure; this one is for whoever looks into it.
        logDroppedError(tr("未能重新打开原来的日志查询结果"), again);
    }
}

bool TLogManageFm::exportData()
{
    const QString folder = WorkingFile.isEmpty() ? QString() : QFileInfo(WorkingFile).absolutePath();
    const QString proposed = folder.isEmpty() ? windowTitle() : folder + QLatin1Char('/') + windowTitle();
    return dgLog->exportWithDialog(proposed, windowTitle());
}

} // namespace brel
