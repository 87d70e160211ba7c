/*
 * Shows the synchronisation conflict list in a read-only modal dialog. The constructor builds a
 * caption, a seven-column grid and a close button. fill then reads the conflict records from the
 * data module's database and writes one row per record, passing each kept and replaced value
 * through syncShownValue.
 */
#include "online/SyncConflictsForm.h"

#include "base/Messages.h"
#include "datastore/Captions.h"
#include "datastore/DataModule.h"
#include "datastore/Replica.h"
#include "online/SyncSummary.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brel {

TSyncConflictsFm::TSyncConflictsFm(QWidget *parent) : TEnterFm(parent)
{
    setObjectName(QStringLiteral("SyncConflictsFm"));
    setWindowTitle(tr("同步冲突记录"));
    setModal(true);
    auto *caption = new QLabel(tr("两边都修改过的内容和重新编号的收件号（保留的值已在所有分店生效）："), this);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setAccessibleName(tr("同步冲突记录"));
    caption->setBuddy(grid);
    // Seven columns, matching the seven cells fill writes for each record.
    grid->setColumnCount(7);
    grid->setHorizontalHeaderLabels(
        {tr("同步时间"), tr("登记"), tr("收件号"), tr("项目"), tr("保留的值"), tr("被替换的值"), tr("分店号")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    btnClose = new QPushButton(tr("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    resize(760, 360);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    fill();
}

void TSyncConflictsFm::fill()
{
    QList<ConflictRecord> list;
    // A read error is reported and leaves the list empty, so the grid shows no rows; without a
    // data module the list stays empty as well.
    try {
        if (TDM *dm = dataModule())
            list = conflictList(*dm->DbBase);
    } catch (const EngineError &e) {
        Messages::error(tr("同步冲突记录读取失败：%1").arg(e.message()));
    }
    grid->setRowCount(int(list.size()));
    int row = 0;
    for (const ConflictRecord &c : list) {
        // A renumbered receipt number is labelled as such instead of by its column caption.
        const QString field =
            c.field == QLatin1String("SJH") ? tr("收件号（重新编号）") : columnCaption(c.table, c.field);
        const QStringList cells = {c.when,  tableCaption(c.table),           c.receipt,
                                   field,   syncShownValue(c.field, c.kept), syncShownValue(c.field, c.lost),
                                   c.branch};
        for (int col = 0; col < cells.size(); ++col)
            grid->setItem(row, col, new QTableWidgetItem(cells[col]));
        ++row;
    }
    grid->resizeColumnsToContents();
}

void TSyncConflictsFm::run(QWidget *parent)
{
    // Lives on the stack: exec blocks until the dialog closes, and the dialog is destroyed on
    // return.
    TSyncConflictsFm dialog(parent);
    dialog.exec();
}

} // namespace brel
