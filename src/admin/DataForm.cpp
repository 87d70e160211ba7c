/*
 * Data-file upkeep: manual backup and restore through file dialogs, compaction through
 * TCompactDbFm, an integrity check, and the automatic-backup settings with a list of the automatic
 * copies in the backup folder. Each long task goes through busy, which disables the five action
 * buttons, sets the wait cursor and feeds a SlowWorkBar as the progress callback, then undoes both
 * when the task returns or throws. Setting changes are written to Settings straight away when it
 * exists. A changed folder is stored, and the list is rebuilt from the folder AutoBackupRunner
 * then reports.
 */
#include "admin/DataForm.h"

#include "ui_DataForm.h"

#include "admin/CompactDbForm.h"
#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "base/ShownPath.h"
#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "shell/AutoBackupRunner.h"
#include "shell/SettingObjects.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace brel {

TDataFm::TDataFm(QWidget *parent) : TDesktopChildFm(parent)
{
    setObjectName(QStringLiteral("DataFm"));
    setWindowTitle(tr("数据文件维护"));
    setDesktopSize(720, 560);

    Ui::TDataFm ui;
    ui.setupUi(pnDesktop);
    btnBackup = ui.btnBackup;
    btnRestore = ui.btnRestore;
    btnCompress = ui.btnCompress;
    btnCheck = ui.btnCheck;
    pbWork = ui.pbWork;
    edBackupFolder = ui.edBackupFolder;
    btnBackupFolder = ui.btnBackupFolder;
    seBackupDaily = ui.seBackupDaily;
    seBackupWeekly = ui.seBackupWeekly;
    cbBackupAtExit = ui.cbBackupAtExit;
    twBackups = ui.twBackups;
    btnRestoreBackup = ui.btnRestoreBackup;
    // The bar shows only when the work takes long (SlowWorkBar).
    pbWork->hide();
    setFirstControl(btnBackup);
    connect(btnBackup, &QPushButton::clicked, this, &TDataFm::backup);
    connect(btnRestore, &QPushButton::clicked, this, &TDataFm::restore);
    connect(btnCompress, &QPushButton::clicked, this, &TDataFm::compress);
    connect(btnCheck, &QPushButton::clicked, this, &TDataFm::check);
    connect(btnRestoreBackup, &QPushButton::clicked, this, &TDataFm::restoreChosenBackup);
    bindBackupSettings();
    listBackups();
}

void TDataFm::bindBackupSettings()
{
    // The boxes are filled before the connections below are made, so filling them writes nothing
    // back to Settings.
    m_shownFolder = QDir::toNativeSeparators(AutoBackupRunner::backupFolder());
    edBackupFolder->setText(m_shownFolder);
    const BackupKeep keep = AutoBackupRunner::keep();
    seBackupDaily->setValue(keep.daily);
    seBackupWeekly->setValue(keep.weekly);
    cbBackupAtExit->setChecked(AutoBackupRunner::atExitChosen());
    // editingFinished comes on Enter or on losing focus; storeBackupFolder ignores text that
    // matches the folder shown.
    connect(edBackupFolder, &QLineEdit::editingFinished, this, [this] { storeBackupFolder(edBackupFolder->text()); });
    connect(btnBackupFolder, &QPushButton::clicked, this, &TDataFm::chooseBackupFolder);
    // Each step is stored at once; without Settings the change is only shown.
    connect(seBackupDaily, &QSpinBox::valueChanged, this, [](int n) {
        if (Settings)
            Settings->setValue(Setting::BackupDaily, n);
    });
    connect(seBackupWeekly, &QSpinBox::valueChanged, this, [](int n) {
        if (Settings)
            Settings->setValue(Setting::BackupWeekly, n);
    });
    connect(cbBackupAtExit, &QCheckBox::toggled, this, [](bool on) {
        if (Settings)
            Settings->setValue(Setting::BackupAtExit, on);
    });
}

void TDataFm::chooseBackupFolder()
{
    FileDialogs::Request request;
    request.kind = FileDialogs::Kind::Folder;
    request.caption = tr("选择自动备份文件夹");
    request.fileName = AutoBackupRunner::backupFolder();
    const FileDialogs::Result chosen = FileDialogs::ask(request);
    // A cancelled dialog or an empty choice leaves the folder as it was.
    if (!chosen.accepted || chosen.fileName.isEmpty())
        return;
    edBackupFolder->setText(QDir::toNativeSeparators(chosen.fileName));
    storeBackupFolder(chosen.fileName);
}

void TDataFm::storeBackupFolder(const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder.trimmed());
    // The trimmed text is compared in native form, so typing the shown folder with either
    // separator stores nothing. After a store the box shows the folder AutoBackupRunner resolves,
    // not the typed text.
    if (shown == m_shownFolder || !Settings)
        return;
    // A blank box goes back to the program's own folder.
    Settings->setValue(Setting::BackupFolder, QDir::fromNativeSeparators(shown));
    m_shownFolder = QDir::toNativeSeparators(AutoBackupRunner::backupFolder());
    edBackupFolder->setText(m_shownFolder);
    listBackups();
}

void TDataFm::listBackups()
{
    twBackups->clear();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (const StampedCopy &copy : autoBackupsIn(AutoBackupRunner::backupFolder())) {
        auto *item = new QTreeWidgetItem(twBackups);
        item->setText(0, QFileInfo(copy.path).fileName());
        // Each row keeps the full path under UserRole in column 0 for restoreChosenBackup.
        item->setText(1, copy.written.toString(QStringLiteral("yyyy-MM-dd")));
        item->setText(2, copy.written.toString(QStringLiteral("HH:mm:ss")));
        // Sizes round up to whole kilobytes and are formatted by the Chinese locale: 1 byte shows
        // 1, 1024 shows 1, 1025 shows 2.
        item->setText(3, tr("%1 千字节").arg(chinese.toString((copy.size + 1023) / 1024)));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, copy.path);
    }
    for (int c = 0; c < twBackups->columnCount(); ++c)
        twBackups->resizeColumnToContents(c);
    // The first row is selected so the restore button has a target whenever the list is not empty.
    if (twBackups->topLevelItemCount() > 0)
        twBackups->setCurrentItem(twBackups->topLevelItem(0));
}

void TDataFm::restoreChosenBackup()
{
    const QTreeWidgetItem *item = twBackups->currentItem();
    if (!item) {
        Messages::information(tr("请先在列表中选择一个自动备份。"));
        return;
    }
    restoreFrom(item->data(0, Qt::UserRole).toString());
}

template <typename Work> auto TDataFm::busy(Work &&work)
{
    const QList<QPushButton *> buttons = {btnBackup, btnRestore, btnCompress, btnCheck, btnRestoreBackup};
    for (QPushButton *b : buttons)
        b->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Its destructor re-enables the buttons and restores the cursor on a normal return or an
    // exception. It is declared before the bar, so the bar is destroyed, and hidden, first.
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
    // The task's return value is passed back as it is, so callers get its Outcome.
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
            tr("数据文件备份失败！\n备份文件：%1\n原因：%2").arg(shownPath(chosen.fileName), copied.message()));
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
    restoreFrom(chosen.fileName);
}

void TDataFm::restoreFrom(const QString &source)
{
    // There are three gates in order: the source must pass checkRestoreSource, a target must
    // follow from it (the reason is shown as information if not), and an existing target needs a
    // yes before it is overwritten.
    if (const Outcome usable = checkRestoreSource(source); !usable) {
        Messages::error(tr("不能恢复这个文件：它不是可以使用的数据文件。\n%1").arg(usable.message()));
        return;
    }
    const Result<RestoreTarget> target = restoreTargetOf(source);
    if (!target) {
        Messages::information(target.message());
        return;
    }
    if (target->overwrites &&
        !Messages::askYesNo(tr("“%1”已存在，是否覆盖？").arg(QDir::toNativeSeparators(target->path))))
        return;
    const Outcome restored =
        busy([&](const CopyProgress &progress) { return restoreDataFile(source, target->path, progress); });
    // The restored file does not become the working file here; the message sends the user to the
    // working-file window.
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
    // At most five findings are listed; with seven, the count 7 is followed by five lines and an
    // ellipsis line.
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
    // The open and the check run inside busy so the cursor and buttons follow them. The progress
    // callback is unused and 0 is returned only to give busy a value. An engine error becomes a
    // single finding and is shown with the damaged-file text.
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
