#include "app/ProgramWiring.h"
#include "base/Messages.h"
#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "shell/FlashForm.h"
#include "shell/MainForm.h"
#include "shell/ProgramFolder.h"
#include "shell/SettingObjects.h"
#include "shell/widgets/Application.h"
#include "shell/widgets/SingleInstance.h"
#include "tools/TipForm.h"

#include <QPointer>

#include <sys/stat.h>

using namespace brel;

int main(int argc, char *argv[])
{
    // Data files, work files and settings hold the office's customers: what
    // the program creates is its user's alone.
    ::umask(077);
    useChineseSystemLocale();
    TApplication app(argc, argv);

    // A second start ends at once: nothing is made, shown or written.
    SingleInstance instance;
    if (!instance.acquire())
        return 0;

    TDM dataModule;
    TSettings settings;
    settings.SetDateFormat();
    wireProgram(dataModule);
    // An installed program folder is read-only: the user's first start makes
    // the folder the data live in. Without it the working-file window opens.
    Messages::check(prepareDataFolder(currentProgramFolders()));

    // Read before the login dialog marks the machine as known.
    const bool firstStart = settings.ReadBeginer() != 1;

    QPointer<TMainFm> mainForm = new TMainFm;
    // Only this instance runs now, and no data file is open yet: what a run
    // that was cut short left behind goes before anything reads it.
    removeStaleWorkFilesAtStart(TMainFm::initialWorkingFile());
    TTipFm::showAfterFirstLogin(mainForm, firstStart);
    // The splash is the only window for a moment; its closing must not end the program.
    app.setQuitOnLastWindowClosed(false);
    ShowSplash();
    app.setQuitOnLastWindowClosed(true);
    mainForm->showMaximized();

    const int result = app.exec();
    // A closed main window is only scheduled for deletion; finish it before the data module goes.
    delete mainForm.data();
    clearGlobals();
    return result;
}
