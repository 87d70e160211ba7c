// The wiring main() performs, as the tests of the windows get it: the real
// services, every command bound to its window or work, Qt's texts in Chinese.

#include "app/ProgramWiring.h"
#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "shell/MainForm.h"
#include "shell/widgets/FileDialogsImpl.h"
#include "shell/widgets/MessageBoxes.h"

#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace brel;

class TestProgramWiring : public QObject {
    Q_OBJECT
private slots:
    // Each test wires a fresh TDM, as main() would, so the state one test leaves behind cannot
    // reach the next.
    void init()
    {
        m_dm = std::make_unique<TDM>();
        wireProgram(*m_dm);
    }
    // Unwiring comes before the TDM it wired is destroyed. Globals are cleared last.
    void cleanup()
    {
        unwireProgram();
        m_dm.reset();
        clearGlobals();
    }

    void realServicesAreInstalled()
    {
        // dynamic_cast checks that the installed handlers are the real dialog implementations, not
        // just any handler.
        QVERIFY(dynamic_cast<MessageBoxHandler *>(Messages::handler()));
        QVERIFY(dynamic_cast<FileDialogHandler *>(FileDialogs::handler()));
        QVERIFY(m_dm->hooks.upgrade);
        QVERIFY(m_dm->hooks.login);
        QVERIFY(m_dm->hooks.afterLogin);
        // And gone again for the next test.
        unwireProgram();
        QCOMPARE(Messages::handler(), nullptr);
        QCOMPARE(FileDialogs::handler(), nullptr);
        QVERIFY(!TMainFm::isBound(QStringLiteral("atRentalManage")));
    }

    void everyCommandIsBound()
    {
        // None answers "该功能将在后续版本中提供。".
        TMainFm main;
        // Every name in both command lists must give a command on a real main window and be bound.
        for (const QString &name : TMainFm::childCommands() + TMainFm::plainCommands()) {
            QVERIFY2(main.command(name), qPrintable(name));
            QVERIFY2(TMainFm::isBound(name), qPrintable(name));
        }
    }

    void qtTextsAreChinese()
    {
        QLineEdit box;
        // createStandardContextMenu hands its menu to the caller, so the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        const QString all = texts.join(QLatin1Char(' '));
        for (const char *word : {"撤销", "重做", "剪切", "复制", "粘贴", "删除", "全选"})
            QVERIFY2(all.contains(QString::fromUtf8(word)), qPrintable(all));
        // Runs of two or more Latin letters would mean an untranslated text. Ctrl and Shift are
        // removed first because shortcut texts keep them.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
        QVERIFY2(!QString(all).remove(QStringLiteral("Ctrl")).remove(QStringLiteral("Shift")).contains(latin),
                 qPrintable(all));

        // The calendar of the date boxes, whatever the machine's locale.
        QCalendarWidget calendar;
        // The calendar and the default locale must be Chinese whatever the machine's locale is, so
        // month and day names come out as 一月 and 星期一.
        QCOMPARE(calendar.locale().language(), QLocale::Chinese);
        QCOMPARE(calendar.locale().monthName(1), QStringLiteral("一月"));
        QCOMPARE(QLocale().dayName(1), QStringLiteral("星期一"));
    }

private:
    std::unique_ptr<TDM> m_dm;
};

QTEST_MAIN(TestProgramWiring)
#include "TestProgramWiring.moc"
