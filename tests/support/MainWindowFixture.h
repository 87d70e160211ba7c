#pragma once

// The real main window on a blank data file in a temporary program folder,
// on the program's own wiring, as the tests of the child windows drive it:
// the administrator is logged in, the window is 1280x1024, every message
// box is recorded and every file dialog a test has not scripted is cancelled.

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "shell/MainForm.h"
#include "shell/SettingObjects.h"
#include "support/FileDialogRecorder.h"
#include "support/MessageRecorder.h"
#include "support/RegisterWindows.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace brel {
class TDesktopChildFm;
}

namespace brel::test {

class MainWindowFixture {
protected:
    /// For init(): clears the globals and opens the main window.
    void startMainWindow();
    /// For cleanup(): closes everything and puts the program folder back.
    void stopMainWindow();

    QAction *command(const char *name) const { return m_form->command(QString::fromLatin1(name)); }

    /// A copy of the built program's sample file in the test's folder; empty
    /// when the build has not made one.
    QString copyOfSampleFile() const;

    /// The whole form of window lies inside the main window at two common
    /// screen sizes. BRELVANTO_SCREENSHOT names a file to keep a picture of
    /// each ("-1280" or "-1024", after "-" + tag when one is given, is put
    /// before its ".png").
    void checkFitsCommonScreens(TDesktopChildFm *window, const QString &tag = QString());

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<FileDialogRecorder> m_fileDialogs; ///< cancels what a test has not scripted
    QPointer<TMainFm> m_form;
    QString m_programDir; ///< the built program folder, with the sample file
};

} // namespace brel::test
