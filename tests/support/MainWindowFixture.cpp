/*
 * Sets up and tears down the real main window for the child-window tests. startMainWindow saves
 * the program-folder variable and points it at a temporary folder holding a blank data file and
 * settings. It then wires the program, installs the message and file-dialog recorders, logs in
 * through a hook and waits for the working file to open. Finally it empties the client panel.
 * stopMainWindow releases everything in roughly the reverse order and restores the variable. The
 * other members rely on m_dir and m_form, so they need startMainWindow to have run.
 */
#include "support/MainWindowFixture.h"

#include "app/ProgramWiring.h"
#include "shell/DesktopChildForm.h"

#include <QFrame>

namespace brel::test {

void MainWindowFixture::startMainWindow()
{
    // A null value means the variable was unset; stopMainWindow then unsets it again instead of
    // setting it empty.
    m_programDir = qEnvironmentVariable("BRELVANTO_APP_DIR");
    clearGlobals();
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("BRELVANTO_APP_DIR", QFile::encodeName(m_dir->path()));
    const QString file = m_dir->filePath(QStringLiteral("办公.mdb"));
    makeBlankFile(file);
    m_dm = std::make_unique<TDM>();
    m_settings = std::make_unique<TSettings>(m_dir->filePath(QStringLiteral("settings.ini")));
    m_settings->WriteBeginer(1);
    m_settings->WriteDefaultDb(file);
    // Today's automatic copy counts as made: the tests of the automatic
    // copies start theirs themselves, and no other test meets a copy at work.
    m_settings->setValue(Setting::BackupDay, QDate::currentDate().toString(Qt::ISODate));
    wireProgram(*m_dm);
    // Over the real services: nothing may wait for a person.
    m_messages = std::make_unique<MessageRecorder>();
    m_fileDialogs = std::make_unique<FileDialogRecorder>();
    // The login hook stands in for the login dialog, so startup never waits for input.
    m_dm->hooks.login = [] {
        setUser(1, QStringLiteral("admin"), QString(), "amdptg");
        return true;
    };
    m_form = new TMainFm;
    // The spy is created before show so that it catches the signal emitted while the window opens.
    QSignalSpy opened(m_form.data(), &TMainFm::workingFileOpened);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.data()));
    QTRY_COMPARE(opened.count(), 1);
    // The tests open their windows themselves, from an empty client panel.
    QVERIFY(m_form->leaveCurrent());
    // Windows closed by leaveCurrent are deleted here, before the test starts opening its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_form->setWindowState(Qt::WindowNoState);
    m_form->resize(1280, 1024);
    QApplication::setActiveWindow(m_form);
    AppDir = m_dir->path();
    SysOptions.ZDSJH = true;
}

void MainWindowFixture::stopMainWindow()
{
    // m_form is a QPointer, so this is a no-op when the window is already gone.
    delete m_form.data();
    m_fileDialogs.reset();
    m_messages.reset();
    unwireProgram();
    m_settings.reset();
    m_dm.reset();
    m_dir.reset();
    // The globals are cleared again so the next test does not inherit any values from this one.
    clearGlobals();
    if (m_programDir.isNull())
        qunsetenv("BRELVANTO_APP_DIR");
    else
        qputenv("BRELVANTO_APP_DIR", QFile::encodeName(m_programDir));
}

QString MainWindowFixture::copyOfSampleFile() const
{
    const QString sample = m_programDir + QStringLiteral("/Data/例子数据文件.mdb");
    if (!QFileInfo::exists(sample))
        return QString();
    const QString copy = m_dir->filePath(QStringLiteral("例子数据文件.mdb"));
    QFile::copy(sample, copy);
    return copy;
}

void MainWindowFixture::checkFitsCommonScreens(TDesktopChildFm *window, const QString &tag)
{
    // With tag "a" and BRELVANTO_SCREENSHOT set to shot.png, the 1280 pass saves shot-a-1280.png.
    // With no tag it saves shot-1280.png.
    const QString prefix = tag.isEmpty() ? QString() : QLatin1Char('-') + tag;
    const QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
    for (const QSize &size : {QSize(1280, 1024), QSize(1024, 768)}) {
        m_form->resize(size);
        // A resize may be applied later by the window system, so the size is polled until it
        // matches.
        QTRY_COMPARE(m_form->size(), size);
        QCoreApplication::processEvents();
        // This is the rectangle of the window's form panel in main-window coordinates, checked
        // against the main window's bounds below.
        const QRect form(window->pnDesktop->mapTo(m_form, QPoint(0, 0)), window->pnDesktop->size());
        QVERIFY2(window->rect().contains(window->pnDesktop->geometry()), "the form is cut off");
        QVERIFY(m_form->rect().contains(form));
        if (!out.isEmpty())
            QVERIFY(m_form->grab().save(
                QString(out).replace(QLatin1String(".png"), prefix + QStringLiteral("-%1.png").arg(size.width()))));
    }
}

} // namespace brel::test
