#pragma once

#include "online/SyncWorkingFile.h"
#include "shell/EnterForm.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace brel {

/// "同步房屋信息数据": synchronises the working file with the brokerage's
/// shared archive on the server.
class TSyncFm : public TEnterFm {
    Q_OBJECT
public:
    explicit TSyncFm(QWidget *parent = nullptr);

    QLabel *lbHint = nullptr;
    QLabel *lbStatus = nullptr;
    QLabel *lbProgressCaption = nullptr;
    QLabel *lbProgress = nullptr;
    QLabel *lbSummaryCaption = nullptr;
    /// What the last run did; shown once a run has ended.
    QPlainTextEdit *edSummary = nullptr;
    QPushButton *btnConflicts = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancle = nullptr;

    /// How the last run ended (ok false before the first).
    const SyncOutcome &lastOutcome() const { return m_outcome; }

    /// 同步数据: the dialog, modal over parent.
    static void run(QWidget *parent);

    /// A run is under way.
    bool running() const { return m_running; }

public slots:
    /// 同步: runs with 同步 disabled; 取消 stops the run at its next safe
    /// point until the working file has taken the exchange.
    void synchronise();
    /// 冲突记录: the conflicts and renumbered receipts the file has seen.
    void showConflicts();
    /// While a run is under way, closing the window cancels the run instead.
    void reject() override;

private:
    void setStatus(const QString &text);
    void showBytes(qint64 bytes);
    void showSummary();

    SyncOutcome m_outcome;
    bool m_running = false;
    bool m_cancelRequested = false;
};

} // namespace brel
