#pragma once

#include "shell/DesktopChildForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace brel {

/// "数据文件维护": backup, restore, compaction and the integrity check of the
/// working file; the administrator's alone (the main window sees to that).
class TDataFm : public TDesktopChildFm {
    Q_OBJECT
public:
    explicit TDataFm(QWidget *parent = nullptr);

    QPushButton *btnBackup = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnCompress = nullptr;
    QPushButton *btnCheck = nullptr;
    QProgressBar *pbWork = nullptr;
    QLineEdit *edBackupFolder = nullptr;
    QPushButton *btnBackupFolder = nullptr;
    QSpinBox *seBackupDaily = nullptr;
    QSpinBox *seBackupWeekly = nullptr;
    QCheckBox *cbBackupAtExit = nullptr;
    /// The automatic copies of the backup folder, newest first: file, date, time, size.
    QTreeWidget *twBackups = nullptr;
    QPushButton *btnRestoreBackup = nullptr;

    /// The message of the integrity check: sound, or what was found.
    static QString checkResultText(const QStringList &findings);

public slots:
    /// 数据文件备份: a consistent copy of the working file where the user says.
    void backup();
    /// 数据文件恢复: a checked data file copied into the working file's folder.
    void restore();
    /// 数据文件整理.
    void compress();
    /// 检查数据文件: the engine's integrity check of the working file.
    void check();
    /// 恢复所选备份: the chosen automatic copy restored as 数据文件恢复 restores.
    void restoreChosenBackup();
    /// Lists the automatic copies of the backup folder anew.
    void listBackups();

private:
    /// Restores source as 数据文件恢复 does once a file is chosen.
    void restoreFrom(const QString &source);
    /// The automatic copies' settings: shown from the store, stored when changed.
    void bindBackupSettings();
    void chooseBackupFolder();
    void storeBackupFolder(const QString &folder);

    QString m_shownFolder;
    /// Runs work with the buttons disabled, the cursor busy and the bar for
    /// anything over a second.
    template <typename Work> auto busy(Work &&work);
};

} // namespace brel
