#pragma once

#include "base/Outcome.h"
#include "shell/EnterForm.h"

#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brel {

/// Shows a long piece of work on a progress bar once it has taken more than
/// a second, and lets the window repaint meanwhile (typing and clicks wait:
/// the work runs on the window's own thread).
class SlowWorkBar {
public:
    explicit SlowWorkBar(QProgressBar *bar);
    ~SlowWorkBar();
    void operator()(int percent);
    /// Milliseconds before the bar appears (tests shorten it).
    static inline int ShowAfterMs = 1000;

private:
    QProgressBar *m_bar;
    QElapsedTimer m_clock;
};

/// "整理数据文件": compacts the working file.
class TCompactDbFm : public TEnterFm {
    Q_OBJECT
public:
    explicit TCompactDbFm(QWidget *parent = nullptr);

    QLabel *lbHint = nullptr;
    QProgressBar *pbCompact = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnClose = nullptr;

    /// The message after a compaction: the size left when it was done, else
    /// why it was refused.
    static QString resultText(const Result<double> &compacted);

public slots:
    /// 开始: the button is disabled and the cursor busy while it runs.
    void compact();
};

} // namespace brel
