/*
 * Tests TFlashFm, a frameless, fixed-size splash window that closes itself after a delay, and
 * ShowSplash, which shows it at start-up. The delay starts at DefaultCloseDelay and can be changed
 * with setCloseDelay or through BRELVANTO_SPLASH_MS. The tests check the size, the centring and
 * that the picture is drawn. They also check that the timer accepts and frees the dialog, that the
 * environment can shorten the delay but not lengthen it, and that ShowSplash returns and leaves no
 * splash window behind.
 */
#include "shell/FlashForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace brel;

class TestFlashForm : public QObject {
    Q_OBJECT

private slots:
    void borderlessPictureOfFixedSize();
    void closesAndFreesItself();
    void environmentShortensTheDelay();
    void showSplashReturns_data();
    void showSplashReturns();
};

void TestFlashForm::borderlessPictureOfFixedSize()
{
    TFlashFm splash;
    QCOMPARE(splash.size(), QSize(480, 300));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash.closeDelay(), TFlashFm::DefaultCloseDelay);
    // A long delay keeps the splash open while its position is checked.
    splash.setCloseDelay(60000);
    splash.show();
    QCOMPARE(splash.frameGeometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    // The picture is drawn, not left blank.
    const QImage picture = TFlashFm::splashPicture().toImage();
    QCOMPARE(picture.size(), QSize(480, 300));
    // A pixel near the top and one near the bottom differ, so the picture is not one flat fill.
    QVERIFY(picture.pixel(240, 20) != picture.pixel(240, 290));
}

void TestFlashForm::closesAndFreesItself()
{
    QPointer<TFlashFm> splash = new TFlashFm;
    QSignalSpy finished(splash.data(), &QDialog::finished);
    splash->setCloseDelay(1);
    // Not exec(): on a busy machine the timer may close the splash while
    // exec() is still showing it, and its loop would then wait forever.
    splash->show();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // After finishing, the splash deletes itself, which the QPointer sees as null.
    QTRY_VERIFY(splash.isNull());
}

void TestFlashForm::environmentShortensTheDelay()
{
    qputenv("BRELVANTO_SPLASH_MS", "250");
    TFlashFm shortened;
    // A value above the default is not taken: this splash keeps DefaultCloseDelay.
    qputenv("BRELVANTO_SPLASH_MS", "999999");
    TFlashFm notLonger;
    qunsetenv("BRELVANTO_SPLASH_MS");
    QCOMPARE(shortened.closeDelay(), 250);
    QCOMPARE(notLonger.closeDelay(), TFlashFm::DefaultCloseDelay);
}

void TestFlashForm::showSplashReturns_data()
{
    QTest::addColumn<QByteArray>("delay"); // BRELVANTO_SPLASH_MS
    // A delay of 0 is a row of its own: ShowSplash must still return and leave nothing behind.
    QTest::newRow("no splash") << QByteArray("0");
    QTest::newRow("closes at once") << QByteArray("1");
    QTest::newRow("short") << QByteArray("30");
}

void TestFlashForm::showSplashReturns()
{
    QFETCH(QByteArray, delay);
    qputenv("BRELVANTO_SPLASH_MS", delay);
    // A splash that never closes would hang start-up: fail instead.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { qFatal("ShowSplash did not return"); });
    // Twenty seconds is far beyond any delay in the data rows.
    watchdog.start(20000);
    ShowSplash();
    qunsetenv("BRELVANTO_SPLASH_MS");
    // Deferred deletions are flushed so that a splash which freed itself with deleteLater is
    // really gone before the top-level widgets are searched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TFlashFm *>(w));
}

QTEST_MAIN(TestFlashForm)
#include "TestFlashForm.moc"
