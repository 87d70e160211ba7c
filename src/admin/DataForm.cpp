#include "admin/DataForm.h"

#include "ui_DataForm.h"

#include "admin/CompactDbForm.h"
#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>

namespace brel {

TDataFm::TDataFm(QWidget *parent) : TDesktopChildFm(parent)
{
    setObjectName(QStringLiteral("DataFm"));
    setWindowTitle(tr("数据文件维护"));
    setDesktopSize(640, 400);

    Ui::TDataFm ui;
    ui.setupUi(pnDesktop);
    btnBackup = ui.btnBackup;
    btnRestore = ui.btnRestore;
    btnCompress = ui.btnCompress;
    btnCheck = ui.btnCheck;
    pbWork = ui.pbWork;
    // The bar shows only when the work takes long (SlowWorkBar).
    pbWork->hide();
    setFirstControl(btnBackup);
    connect(btnBackup, &QPushButton::clicked, this, &TDataFm::backup);
    connect(btnRestore, &QPushButton::clicked, this, &TDataFm::restore);
    connect(btnCompress, &QPushButton::clicked, this, &TDataFm::compress);
    connect(btnCheck, &QPushButton::clicked, this, &TDataFm::check);
}

template <typename Work> auto TDataFm::busy(Work &&work)
{
    const QList<QPushButton *> buttons = {btnBackup, btnRestore, btnCompress, btnCheck};
    for (QPushButton *b : buttons)
        b->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        QList<QPushButton *> buttons;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            for (QPushButton *b : buttons)
                b->setEnabled(true);
        }
    } restore{buttons};
    SlowWorkBar bar(pbWork);
    return work([&bar](int percent) { bar(percent); });
}

void TDataFm::backup()
{
    FileDialogs::Request request;
    request.kind = FileDialogs::Kind::Save;
    request.caption = tr("当前数据文件备份到...");
    request.fileName = WorkingFile;
    request.filters = dataFileFilters();
    request.defaultSuffix = QStringLiteral("mdb");
    request.confirmOverwrite = true;
    const FileDialogs::Result chosen = FileDialogs::ask(request);
    if (!chosen.accepted || chosen.fileName.isEmpty())
        return;
    const Outcome copied =
        busy([&](const CopyProgress &progress) { return backupWorkingFile(chosen.fileName, progress); });
    if (copied)
        Messages::information(tr("数据文件备份成功！"));
    else
        Messages::error(
            tr("数据文件备份失败！\n备份文件：%1\n原因：%2")
                .arg(QDir::toNativeSeparators(QFileInfo(chosen.fileName).absoluteFilePath()), copied.message()));
}

void TDataFm::restore()
{
    FileDialogs::Request request;
    request.kind = FileDialogs::Kind::Open;
    request.caption = tr("恢复数据文件...");
    request.fileName = QFileInfo(WorkingFile).absolutePath();
    request.filters = dataFileFilters();
    request.defaultSuffix = QStringLiteral("mdb");
    const FileDialogs::Result chosen = FileDialogs::ask(request);
    if (!chosen.accepted || chosen.fileName.isEmpty())
        return;
    if (const Outcome usable = checkRestoreSource(chosen.fileName); !usable) {
        Messages::error(tr("不能恢复这个文件：它不是可以使用的数据文件。\n%1").arg(usable.message()));
        return;
    }
    const Result<RestoreTarget> target = restoreTargetOf(chosen.fileName);
    if (!target) {
        Messages::information(target.message());
        return;
    }
    if (target->overwrites &&
        !Messages::askYesNo(tr("“%1”已存在，是否覆盖？").arg(QDir::toNativeSeparators(target->path))))
        return;
    const Outcome restored =
        busy([&](const CopyProgress &progress) { return restoreDataFile(chosen.fileName, target->path, progress); });
    if (restored)
        Messages::information(tr("数据文件恢复成功！请选择“设置工作数据文件”界面开始使用此数据文件。"));
    else
        Messages::error(tr("数据文件恢复失败！\n%1").arg(restored.message()));
}

void TDataFm::compress()
{
    TCompactDbFm dialog(this);
    dialog.exec();
}

QString TDataFm::checkResultText(const QStringList &findings)
{
    if (findings.isEmpty())
        return tr("数据文件检查完毕，没有发现问题。");
    QStringList shown = findings.mid(0, 5);
    if (findings.size() > shown.size())
        shown << tr("……");
    return tr("数据文件已损坏！检查发现 %1 处问题：\n%2\n请不要再用它备份；请用最近一次完好的备份恢复数据文件。")
        .arg(findings.size())
        .arg(shown.join(QLatin1Char('\n')));
}

void TDataFm::check()
{
    TDM *dm = dataModule();
    if (!dm)
        return;
    QStringList findings;
    busy([&](const CopyProgress &) {
        try {
            dm->DbBase->ensureOpen();
            findings = dm->DbBase->integrityCheck();
        } catch (const EngineError &e) {
            findings << e.message();
        }
        return 0;
    });
    if (findings.isEmpty())
        Messages::information(checkResultText(findings));
    else
        Messages::error(checkResultText(findings));
}

} // namespace brel
