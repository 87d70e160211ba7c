#include "admin/DataLinkForm.h"

#include "ui_DataLinkForm.h"

#include "admin/NewDataForm.h"
#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace brel {

TDataLinkFm::TDataLinkFm(QWidget *parent) : TDesktopChildFm(parent)
{
    setObjectName(QStringLiteral("DataLinkFm"));
    setWindowTitle(tr("工作数据文件设置"));
    setDesktopSize(640, 380);

    Ui::TDataLinkFm ui;
    ui.setupUi(pnDesktop);
    lbNewHint = ui.lbNewHint;
    lbLinkHint = ui.lbLinkHint;
    edDataLink = ui.edDataLink;
    btnDataLink = ui.btnDataLink;
    btnNew = ui.btnNew;
    btnOk = ui.btnOk;
    edDataLink->setText(QDir::toNativeSeparators(WorkingFile));
    edDataLink->setToolTip(edDataLink->text());
    setFirstControl(btnDataLink);
    connect(btnNew, &QPushButton::clicked, this, &TDataLinkFm::newFile);
    connect(btnDataLink, &QPushButton::clicked, this, &TDataLinkFm::chooseFile);
    connect(btnOk, &QPushButton::clicked, this, &TDataLinkFm::save);
}

void TDataLinkFm::chooseFile()
{
    FileDialogs::Request request;
    request.kind = FileDialogs::Kind::Open;
    request.caption = tr("设置当前工作数据文件...");
    request.fileName = dataFolder();
    request.filters = dataFileFilters();
    request.defaultSuffix = QStringLiteral("mdb");
    const FileDialogs::Result chosen = FileDialogs::ask(request);
    if (!chosen.accepted || chosen.fileName.isEmpty())
        return;
    edDataLink->setText(QDir::toNativeSeparators(chosen.fileName));
    edDataLink->setToolTip(edDataLink->text());
}

bool TDataLinkFm::save()
{
    const QString path = QDir::fromNativeSeparators(edDataLink->text());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Messages::warning(tr("数据文件不存在！请重新设置工作数据文件。"));
        return false;
    }
    TDM *dm = dataModule();
    if (!dm)
        return false;
    bool loggedIn = false;
    try {
        // After a start-up that could not open its file there is nothing to take back.
        loggedIn = dm->OpenWorkingFile(path, WorkingFile.isEmpty() || !dm->hasWorkingFile());
    } catch (const EngineError &e) {
        // Nothing was switched: the previous file (if any) is still the working file.
        Messages::error(e.message());
        return false;
    }
    // Without a login the program ends; the previous file is still
    // WorkingFile, and closing stores it as the default.
    emit workingFileSwitched(loggedIn);
    return loggedIn;
}

void TDataLinkFm::newFile()
{
    TNewDataFm dialog(this);
    dialog.exec();
}

} // namespace brel
