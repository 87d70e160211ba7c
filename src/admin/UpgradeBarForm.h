#pragma once

#include "datastore/Upgrade.h"
#include "shell/EnterForm.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace brel {

class TDM;

/// "数据文件升级": shown while a data file is brought to the current build.
/// The bar only shows that work goes on: a 500 ms timer moves it a step of
/// 10 and starts it again from 0 once it is full.
class TUpgradeBarFm : public TEnterFm {
    Q_OBJECT
public:
    explicit TUpgradeBarFm(QWidget *parent = nullptr);
    ~TUpgradeBarFm() override;

    /// The one window, nullptr when none is shown.
    static TUpgradeBarFm *instance();

    QLabel *lbMessage = nullptr;
    QProgressBar *pbUpgrade = nullptr;
    QTimer *tmActivity = nullptr;

public slots:
    /// One tick of the activity timer.
    void stepBar();

protected:
    /// The window cannot be closed by the user while the upgrade runs.
    void reject() override {}
};

/// Makes the window if none exists, lets pending events through once and shows it.
void ShowUpgradeBar();
/// Closes (and frees) the window when it exists.
void CloseUpgradeBar();

/// The upgrade's progress shown through TUpgradeBarFm.
UpgradeProgress upgradeBarProgress();

/// Moves dm's working file to the current page size by compacting it, with
/// the upgrade window shown. When that fails (another program has the file
/// open, the disk is full) the file stays as it was and opens as before.
void moveToCurrentPageSize(TDM &dm);

/// Fills dm.hooks.upgrade: UpgradeDb with the upgrade window, then, for a
/// file that needed an upgrade, moveToCurrentPageSize.
void installUpgradeHook(TDM &dm);

} // namespace brel
