#pragma once

#include "shell/EnterForm.h"

class QPushButton;
class QTableWidget;

namespace brel {

/// "同步冲突记录": every conflict and renumbered receipt number the working
/// file has learnt of, its own and the other branches', newest first.
class TSyncConflictsFm : public TEnterFm {
    Q_OBJECT
public:
    explicit TSyncConflictsFm(QWidget *parent = nullptr);

    QTableWidget *grid = nullptr;
    QPushButton *btnClose = nullptr;

    /// Shows the list, modal over parent.
    static void run(QWidget *parent);

private:
    void fill();
};

} // namespace brel
