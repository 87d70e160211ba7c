/*
 * Qt Test suite that drives the tips dialog TTipFm through the main window provided by the
 * fixture. Each test opens the modal dialog through the registered "atTip" command or a
 * working-file signal. whileOpen polls for the active modal widget so checks can run inside the
 * dialog's own event loop, then clicks its close button. init and cleanup clear the server address
 * variable so a value set in one test cannot reach the next. The tests cover paging through seven
 * tips, the reset to the first tip, the contact text of the last tip and the one-time display
 * after the first login.
 */
#include "online/MakerSite.h"
#include "support/MainWindowFixture.h"
#include "tools/TipForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace brel;

namespace {
const QString TestServer = QStringLiteral("http://127.0.0.1:8765");
} // namespace

class TestTipForm : public QObject, public test::MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void walksThroughTheSevenTips();
    void startsAtTheFirstTipEveryTime();
    void lastTipNamesTheConfiguredServer();
    void shownOnceAfterTheFirstLogin_data();
    void shownOnceAfterTheFirstLogin();

private:
    /// Runs what the dialog does while it is open (from trigger), then
    /// closes it with 关闭; false when no tips dialog opened.
    bool whileOpen(const std::function<void()> &trigger, const std::function<void(TTipFm *)> &inside);
};

void TestTipForm::init()
{
    qunsetenv(MakerSite::AddressVariable);
    startMainWindow();
    // Registering after startMainWindow makes command("atTip") resolve to TTipFm::run, which the
    // tests then trigger.
    TMainFm::registerCommand(QStringLiteral("atTip"), &TTipFm::run);
}

void TestTipForm::cleanup()
{
    // Cleared again here because lastTipNamesTheConfiguredServer sets it, and the value would
    // otherwise reach later tests.
    qunsetenv(MakerSite::AddressVariable);
    stopMainWindow();
}

bool TestTipForm::whileOpen(const std::function<void()> &trigger, const std::function<void(TTipFm *)> &inside)
{
    bool opened = false;
    // Polling is needed because the dialog's modal loop blocks trigger(); the timer fires from
    // inside that nested loop. A 10 ms interval against the 100 ms wait gives about ten chances to
    // find the dialog.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<TTipFm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        opened = true;
        inside(dialog);
        // Clicking close ends the modal loop, so trigger() can return.
        QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
    });
    poll.start();
    // A command runs the dialog at once; the first-login tips come once the event loop turns.
    trigger();
    QTest::qWait(100);
    poll.stop();
    return opened;
}

void TestTipForm::walksThroughTheSevenTips()
{
    QStringList titles;
    const bool opened =
        whileOpen([this] { command("atTip")->trigger(); },
                  [&](TTipFm *d) {
                      QCOMPARE(d->windowTitle(), QStringLiteral("使用小窍门"));
                      QVERIFY(d->isModal());
                      QCOMPARE(d->lbTitle->palette().color(QPalette::WindowText), QColor(Qt::blue));
                      QVERIFY(d->lbTip->wordWrap());
                      for (int k = 0; k < 7; ++k) {
                          QCOMPARE(d->current(), k);
                          // The buttons track the index: at k=0 Pre is off and at k=6 Next is off,
                          // so indices 0 to 6 give exactly seven tips.
                          QCOMPARE(d->btnPre->isEnabled(), k > 0);
                          QCOMPARE(d->btnNext->isEnabled(), k < 6);
                          QVERIFY(!d->lbTip->text().isEmpty());
                          titles << d->lbTitle->text();
                          if (k == 6 && !qEnvironmentVariableIsEmpty("BRELVANTO_SCREENSHOT"))
                              d->grab().save(qEnvironmentVariable("BRELVANTO_SCREENSHOT").replace(".png", "-tips.png"));
                          if (k < 6)
                              QTest::mouseClick(d->btnNext, Qt::LeftButton);
                      }
                      // The way back ends at the first tip.
                      for (int k = 0; k < 8 && d->btnPre->isEnabled(); ++k)
                          QTest::mouseClick(d->btnPre, Qt::LeftButton);
                      // The back loop stops after at most eight clicks, so a Pre button that never
                      // disables cannot hang the test; the index must still end at 0.
                      QCOMPARE(d->current(), 0);
                      QCOMPARE(d->lbTitle->text(), titles.first());
                  });
    QVERIFY(opened);
    QCOMPARE(titles.size(), 7);
    QCOMPARE(titles.first(), QStringLiteral("获得最佳显示效果"));
    QCOMPARE(titles.last(), QStringLiteral("联系我们"));
    // A set of size 7 shows every title is distinct.
    QCOMPARE(QSet<QString>(titles.begin(), titles.end()).size(), 7);
    // Closing destroys the dialog.
    QTRY_VERIFY(m_form->findChildren<TTipFm *>().isEmpty());
}

void TestTipForm::startsAtTheFirstTipEveryTime()
{
    QVERIFY(whileOpen([this] { command("atTip")->trigger(); },
                      [](TTipFm *d) {
                          QTest::mouseClick(d->btnNext, Qt::LeftButton);
                          QTest::mouseClick(d->btnNext, Qt::LeftButton);
                          QCOMPARE(d->current(), 2);
                      }));
    // The previous run was left at index 2, so a start at 0 shows the index is not kept between
    // runs.
    QVERIFY(whileOpen([this] { command("atTip")->trigger(); }, [](TTipFm *d) { QCOMPARE(d->current(), 0); }));
}

void TestTipForm::lastTipNamesTheConfiguredServer()
{
    auto lastTip = [] {
        // Built directly without exec, so its text can be read without entering a modal loop.
        TTipFm d;
        while (d.btnNext->isEnabled())
            d.btnNext->click();
        return d.lbTip->text();
    };
    QString text = lastTip();
    QVERIFY(text.contains(QStringLiteral("Brelvanto")));
    QVERIFY(text.endsWith(QStringLiteral("\n网站：") + MakerSite::DefaultAddress + QStringLiteral("\n邮箱：") +
                          MakerSite::Email));
    // The trailing slash checks that the shown address drops it: the tip must contain the server
    // followed directly by a newline.
    qputenv(MakerSite::AddressVariable, TestServer.toUtf8() + "/");
    text = lastTip();
    QVERIFY2(text.contains(QStringLiteral("网站：") + TestServer + QLatin1Char('\n')), qPrintable(text));
}

void TestTipForm::shownOnceAfterTheFirstLogin_data()
{
    QTest::addColumn<bool>("firstStart");
    QTest::newRow("first start") << true;
    QTest::newRow("a later start") << false;
}

void TestTipForm::shownOnceAfterTheFirstLogin()
{
    QFETCH(bool, firstStart);
    // Arms the one-time display; with firstStart false, no dialog is expected on the next working
    // file.
    TTipFm::showAfterFirstLogin(m_form, firstStart);
    auto login = [this] { emit m_form->workingFileOpened(); };
    // whileOpen returns true only in the "first start" row, so its result must equal firstStart.
    QCOMPARE(whileOpen(login, [](TTipFm *d) { QCOMPARE(d->current(), 0); }), firstStart);
    // Another working file later on shows no tips.
    QVERIFY(!whileOpen(login, [](TTipFm *) {}));
}

QTEST_MAIN(TestTipForm)
#include "TestTipForm.moc"
