/*
 * Asks for the name of a new data file and creates it. checkNewDataFileName sorts the typed name
 * into one case and fills the full target path when it is usable. Each refused case gets its own
 * message and puts focus back on the name box. The file is then made with createDataFile, and the
 * dialog accepts only on success. The working file is not switched here.
 */
#include "admin/NewDataForm.h"

#include "ui_NewDataForm.h"

#include "base/Messages.h"
#include "datastore/DataFiles.h"

namespace brel {

TNewDataFm::TNewDataFm(QWidget *parent) : TEnterFm(parent)
{
    setObjectName(QStringLiteral("NewDataFm"));
    // Enter moves on through the boxes (the window's rule): the form gives
    // the buttons no default.
    Ui::TNewDataFm ui;
    ui.setupUi(this);
    edDataFile = ui.edDataFile;
    btnOk = ui.btnOk;
    btnClose = ui.btnClose;
    connect(btnOk, &QPushButton::clicked, this, &TNewDataFm::create);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewDataFm::create()
{
    QString target;
    switch (checkNewDataFileName(edDataFile->text(), &target)) {
    case NewFileName::Invalid:
        Messages::warning(tr("请输入数据文件名称,且名称中不能包含空格字符。"));
        edDataFile->setFocus(Qt::OtherFocusReason);
        return;
    case NewFileName::BadName: {
        // An empty reason means the name passed the plain-name check yet is still refused, so the
        // fallback text about leaving the data folder is shown.
        QString why = checkPlainFileName(edDataFile->text()).message();
        if (why.isEmpty())
            why = tr("这样的名称会把文件建到数据文件夹以外。");
        Messages::warning(tr("数据文件名称“%1”不能使用：%2请重新输入。").arg(edDataFile->text(), why));
        edDataFile->setFocus(Qt::OtherFocusReason);
        return;
    }
    case NewFileName::Taken:
        Messages::error(tr("已有同名的数据文件,请重新命名。"));
        edDataFile->setFocus(Qt::OtherFocusReason);
        return;
    case NewFileName::Usable:
        break;
    }
    // Only the Usable case reaches here with target filled. A failure keeps the dialog open, so
    // another name can be tried.
    if (const Outcome made = createDataFile(target); !made) {
        Messages::error(tr("新建数据文件失败！%1").arg(made.message()));
        edDataFile->setFocus(Qt::OtherFocusReason);
        return;
    }
    Messages::information(tr("新建数据文件成功！请使用“设置当前工作数据文件”功能，开始使用此数据文件。"));
    accept();
}

} // namespace brel
