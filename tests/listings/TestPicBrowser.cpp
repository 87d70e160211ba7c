/*
 * Tests TPicBrowserFm, the window that lists floor-plan pictures named in a comma text, together
 * with the name helpers MakePictureName, uniquePictureName, CountPictures and BrowsePictures. init
 * points AppDir at a fresh temporary directory and fills the picture folder and a src folder with
 * good, truncated, text and CMYK files. cleanup clears the globals and deletes the directory.
 * Tests drive the window through loadPictures, button clicks and list selection, then read results
 * back through pictureList, PictureNames and PicturePaths. Thumbnails and the large view appear
 * later than the load, so checks on them use QTRY_VERIFY; file dialogs and messages go through
 * recorders rather than real windows.
 */
#include "datastore/CommaText.h"
#include "datastore/Globalvar.h"
#include "listings/PicBrowserForm.h"
#include "listings/PictureNames.h"
#include "support/FileDialogRecorder.h"
#include "support/JpegFiles.h"
#include "support/MessageRecorder.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace brel;

// This lets JpegStatus be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(brel::JpegStatus)

class TestPicBrowser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void makePictureName_data();
    void makePictureName();
    void emptyListOpensEmpty_data();
    void emptyListOpensEmpty();
    void threeNamesOneMissing();
    void quotedNamesWithSpaces();
    void unchangedListNamesTheSameFiles_data();
    void unchangedListNamesTheSameFiles();
    void filesThatCannotBeShown_data();
    void filesThatCannotBeShown();
    void addCopiesUnderNewNames();
    void addRefusesWhatItCannotStore();
    void largeViewDecodedAtShownSize();
    void closingWhileDecoding();
    void browsePicturesReturnsTheList();

private:
    // picture gives a path inside the picture folder. source gives a path under src, holding files
    // chosen for adding that are not yet stored.
    QString picture(const QString &name) const { return QDir(pictureDir()).filePath(name); }
    QString source(const QString &name) const { return m_dir->filePath(QStringLiteral("src/") + name); }
    QPushButton *button(TPicBrowserFm &fm, const char *name)
    {
        return fm.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Resetting m_dir in cleanup deletes everything a test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPicBrowser::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppDir = m_dir->path();
    QVERIFY(QDir().mkpath(pictureDir()));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("src"))));
    // Three good 800×600 pictures are stored. No b.jpg is written, so threeNamesOneMissing sees it
    // as missing.
    for (const char *name : {"a.jpg", "c.jpg", "my plan.jpg"})
        QVERIFY(test::saveJpeg(picture(QString::fromUtf8(name)), test::floorPlan(800, 600)));
    QVERIFY(test::saveJpeg(source(QStringLiteral("plan.jpg")), test::floorPlan(640, 480)));
    QVERIFY(test::saveJpeg(source(QStringLiteral("my plan.jpg")), test::floorPlan(640, 480)));
    QVERIFY(test::writeBytes(source(QStringLiteral("notes.jpg")), "不是图片"));
    const QByteArray a = test::readBytes(picture(QStringLiteral("a.jpg")));
    // cut.jpg is the first half of a.jpg's bytes, and the picture folder's notes.jpg is plain
    // text.
    QVERIFY(test::writeBytes(picture(QStringLiteral("cut.jpg")), a.left(a.size() / 2)));
    QVERIFY(test::writeBytes(picture(QStringLiteral("notes.jpg")), "房型图稍后补上"));
    // This is the CMYK file that filesThatCannotBeShown expects to be shown with a red centre.
    QVERIFY(test::saveCmykJpeg(picture(QStringLiteral("cmyk.jpg")), 400, 300, 0, 255, 255, 0));
}

void TestPicBrowser::cleanup()
{
    // Globals are cleared before the directory AppDir points at is deleted.
    clearGlobals();
    m_dir.reset();
}

void TestPicBrowser::makePictureName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    // The stamp goes in after the part before the first point, and the directory is dropped. For
    // example, "a.b.JPG" becomes "a", then the stamp, then ".b.JPG" with the case kept, while
    // "plan" with no point gets the stamp at the end.
    QTest::newRow("plain") << "/home/x/plan.jpg"
                           << "plan2005-03-01.14.05.09.jpg";
    QTest::newRow("space kept") << "my plan.jpg"
                                << "my plan2005-03-01.14.05.09.jpg";
    QTest::newRow("split at the first point") << "a.b.JPG"
                                              << "a2005-03-01.14.05.09.b.JPG";
    QTest::newRow("no point") << "plan"
                              << "plan2005-03-01.14.05.09";
    QTest::newRow("chinese") << "户型图.jpeg"
                             << "户型图2005-03-01.14.05.09.jpeg";
}

void TestPicBrowser::makePictureName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    // A fixed time makes every expected name exact.
    const QDateTime at(QDate(2005, 3, 1), QTime(14, 5, 9));
    QCOMPARE(MakePictureName(chosen, at), stored);
    // A picture of that name is never overwritten.
    QCOMPARE(uniquePictureName(pictureDir(), chosen, at), stored);
    QVERIFY(test::writeBytes(picture(stored), "x"));
    const QString second = uniquePictureName(pictureDir(), chosen, at);
    QVERIFY(second != stored);
    // For "/home/x/plan.jpg", fileName is "plan.jpg" and section 0 is "plan", so the second name
    // must start with "plan" followed by the date and a point.
    QVERIFY(second.startsWith(QFileInfo(chosen).fileName().section(QLatin1Char('.'), 0, 0) + "2005-03-01."));
    // The part after ".09" (the seconds) must be kept: ".jpg" for plan, ".b.JPG" for "a.b.JPG",
    // and nothing for "plan".
    QVERIFY(second.endsWith(stored.mid(stored.indexOf(QLatin1String(".09")) + 3)));
}

void TestPicBrowser::emptyListOpensEmpty_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("editing") << true;
    QTest::newRow("viewing") << false;
}

// In both modes an empty list gives no rows, no current row, a disabled delete and an empty list
// back. Add is enabled only when editing, and thumbnails count as shown at once because there are
// none to draw.
void TestPicBrowser::emptyListOpensEmpty()
{
    QFETCH(bool, editable);
    TPicBrowserFm fm(editable);
    fm.loadPictures(QString());
    QCOMPARE(fm.windowTitle(), QStringLiteral("房型图查看"));
    QCOMPARE(fm.findChild<QListWidget *>("lvPictures")->count(), 0);
    QCOMPARE(button(fm, "btnAdd")->text(), QStringLiteral("＋房型图"));
    QCOMPARE(button(fm, "btnDel")->text(), QStringLiteral("－房型图"));
    QCOMPARE(button(fm, "btnAdd")->isEnabled(), editable);
    QVERIFY(!button(fm, "btnDel")->isEnabled());
    QCOMPARE(fm.currentPicture(), -1);
    QVERIFY(fm.thumbnailsShown());
    QCOMPARE(fm.pictureList(), QString());
}

void TestPicBrowser::threeNamesOneMissing()
{
    TPicBrowserFm fm(true);
    fm.show();
    // b.jpg is missing, so only two rows appear but its name stays in the list. After the load the
    // last row, c.jpg, is current.
    fm.loadPictures(QStringLiteral("a.jpg,b.jpg,c.jpg"));
    auto *list = fm.findChild<QListWidget *>("lvPictures");
    QCOMPARE(list->count(), 2);
    QCOMPARE(fm.PicturePaths(), QStringList({picture("a.jpg"), picture("c.jpg")}));
    QCOMPARE(fm.currentPicture(), 1);
    QVERIFY(button(fm, "btnDel")->isEnabled());
    QTRY_VERIFY(fm.thumbnailsShown());
    // Thumbnail icons are 150×150, and each row is exactly RowHeight tall.
    QCOMPARE(list->item(0)->icon().availableSizes().value(0), QSize(150, 150));
    QCOMPARE(list->visualItemRect(list->item(0)).height(), TPicBrowserFm::RowHeight);

    // Delete takes c.jpg off the list but leaves the file on disk. The missing b.jpg keeps its
    // place although it has no row.
    QTest::mouseClick(button(fm, "btnDel"), Qt::LeftButton);
    QCOMPARE(fm.PictureNames(), QStringList({"a.jpg", "b.jpg"}));
    QCOMPARE(fm.pictureList(), QStringLiteral("a.jpg,b.jpg"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(fm.currentPicture(), 0);
    QVERIFY(QFileInfo::exists(picture("c.jpg")));
    QTRY_VERIFY(fm.largeViewShown());
    QVERIFY(!fm.findChild<PictureView *>("imgPicture")->image().isNull());

    // Only b.jpg is left, and it has no row, so delete is disabled and the large view is cleared.
    QTest::mouseClick(button(fm, "btnDel"), Qt::LeftButton);
    QCOMPARE(fm.pictureList(), QStringLiteral("b.jpg"));
    QVERIFY(!button(fm, "btnDel")->isEnabled());
    QVERIFY(fm.findChild<PictureView *>("imgPicture")->image().isNull());
}

void TestPicBrowser::quotedNamesWithSpaces()
{
    test::FileDialogRecorder dialogs;
    TPicBrowserFm fm(true);
    // A quoted name containing a space and a blank after the comma still give the two paths in
    // order.
    fm.loadPictures(QStringLiteral("\"my plan.jpg\", a.jpg"));
    QCOMPARE(fm.PicturePaths(), QStringList({picture("my plan.jpg"), picture("a.jpg")}));
    // The stored copy keeps the space and gets today's date. pictureList quotes names with spaces,
    // reads back equal to PictureNames, and CountPictures gives 3.
    dialogs.setNextFileName(source(QStringLiteral("my plan.jpg")));
    QTest::mouseClick(button(fm, "btnAdd"), Qt::LeftButton);
    const QStringList names = fm.PictureNames();
    QCOMPARE(names.size(), 3);
    QVERIFY(names.last().startsWith(QStringLiteral("my plan") + QDate::currentDate().toString("yyyy-MM-dd") + "."));
    const QString list = fm.pictureList();
    QVERIFY2(list.startsWith(QStringLiteral("\"my plan.jpg\",a.jpg,\"my plan")), qPrintable(list));
    QCOMPARE(readCommaText(list), names);
    QCOMPARE(CountPictures(list), 3);
    QTRY_VERIFY(fm.thumbnailsShown());
}

void TestPicBrowser::unchangedListNamesTheSameFiles_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("returned");
    // Names read back must match the given ones (see 375). The exact text drops blanks and
    // needless quotes, keeps empty and missing names in place, and doubles quotes inside a quoted
    // name.
    QTest::newRow("blanks around commas") << " a.jpg , c.jpg "
                                          << "a.jpg,c.jpg";
    QTest::newRow("needless quotes") << "\"a.jpg\",\"c.jpg\""
                                     << "a.jpg,c.jpg";
    QTest::newRow("missing and empty names kept") << "a.jpg,,gone.jpg"
                                                  << "a.jpg,,gone.jpg";
    QTest::newRow("quote inside a name") << "\"say \"\"hi\"\".jpg\""
                                         << "\"say \"\"hi\"\".jpg\"";
}

void TestPicBrowser::unchangedListNamesTheSameFiles()
{
    QFETCH(QString, given);
    QFETCH(QString, returned);
    TPicBrowserFm fm(true);
    fm.loadPictures(given);
    QCOMPARE(readCommaText(fm.pictureList()), readCommaText(given));
    QCOMPARE(fm.pictureList(), returned);
}

void TestPicBrowser::filesThatCannotBeShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<JpegStatus>("status");
    QTest::newRow("text named .jpg") << "notes.jpg" << JpegStatus::NotJpeg;
    QTest::newRow("cut short") << "cut.jpg" << JpegStatus::Damaged;
    QTest::newRow("cmyk is shown") << "cmyk.jpg" << JpegStatus::Ok;
}

void TestPicBrowser::filesThatCannotBeShown()
{
    QFETCH(QString, name);
    QFETCH(JpegStatus, status);
    test::MessageRecorder messages;
    TPicBrowserFm fm(true);
    fm.show();
    // a.jpg comes first so there is a good picture to go back to.
    fm.loadPictures("a.jpg," + name);
    QTRY_VERIFY(fm.thumbnailsShown());
    QTRY_VERIFY(fm.largeViewShown());
    auto *list = fm.findChild<QListWidget *>("lvPictures");
    auto *view = fm.findChild<PictureView *>("imgPicture");
    // The file has its row, so it can be looked at and taken off the list.
    QCOMPARE(list->count(), 2);
    QCOMPARE(fm.pictureStatus(1), status);
    if (status == JpegStatus::Ok) {
        QVERIFY(!view->image().isNull());
        const QColor centre = view->image().pixelColor(view->image().rect().center());
        // The centre must be strongly red: red above 230, green and blue below 30.
        QVERIFY2(centre.red() > 230 && centre.green() < 30 && centre.blue() < 30, qPrintable(centre.name()));
    } else {
        QVERIFY(view->image().isNull());
        // For a bad file the view shows no image but the jpegStatusText message, and the row's
        // tooltip names the file.
        QCOMPARE(view->message(), jpegStatusText(status, name));
        QVERIFY(list->item(1)->toolTip().contains(name));
    }
    // Nothing modal: the window simply says it in place.
    QVERIFY(messages.messages.isEmpty());
    // Going back to row 0 must show a.jpg again after a file that could not be shown.
    list->setCurrentRow(0);
    QTRY_VERIFY(fm.largeViewShown());
    QVERIFY(!view->image().isNull());
    list->setCurrentRow(1);
    // A file that cannot be shown is removed like any other.
    QTest::mouseClick(button(fm, "btnDel"), Qt::LeftButton);
    QCOMPARE(fm.pictureList(), QStringLiteral("a.jpg"));
}

void TestPicBrowser::addCopiesUnderNewNames()
{
    test::FileDialogRecorder dialogs;
    TPicBrowserFm fm(true);
    fm.show();
    fm.loadPictures(QString());
    // Two picks of the same source are followed by a cancel. That is three dialogs, but only two
    // names, which must differ even though the source and the day are the same, and both must be
    // byte-identical copies.
    dialogs.setNextFileName(source("plan.jpg"));
    dialogs.setNextFileName(source("plan.jpg"));
    dialogs.setNextCancel();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button(fm, "btnAdd"), Qt::LeftButton);
    QCOMPARE(dialogs.requests.size(), 3);
    QCOMPARE(dialogs.lastCaption(), QStringLiteral("选择房型图..."));
    QCOMPARE(dialogs.requests.first().filters, QStringList{QStringLiteral("房型图 (*.jpg)")});

    const QStringList names = fm.PictureNames();
    QCOMPARE(names.size(), 2);
    QVERIFY(names.at(0) != names.at(1));
    const QString prefix = QStringLiteral("plan") + QDate::currentDate().toString("yyyy-MM-dd") + ".";
    for (const QString &name : names) {
        QVERIFY2(name.startsWith(prefix) && name.endsWith(".jpg"), qPrintable(name));
        QCOMPARE(test::readBytes(picture(name)), test::readBytes(source("plan.jpg")));
    }
    // The last picture added becomes the current row.
    QCOMPARE(fm.currentPicture(), 1);
    QVERIFY(button(fm, "btnDel")->isEnabled());
    QTRY_VERIFY(fm.thumbnailsShown());
    QTRY_VERIFY(fm.largeViewShown());
    QVERIFY(!fm.findChild<PictureView *>("imgPicture")->image().isNull());
}

void TestPicBrowser::addRefusesWhatItCannotStore()
{
    test::FileDialogRecorder dialogs;
    test::MessageRecorder messages;
    {
        TPicBrowserFm fm(true);
        fm.loadPictures(QStringLiteral("a.jpg"));
        // A text file is refused: one error naming it, an unchanged list, and no stamped copy left
        // in the picture folder.
        dialogs.setNextFileName(source("notes.jpg"));
        QTest::mouseClick(button(fm, "btnAdd"), Qt::LeftButton);
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(messages.messages.last().icon, Messages::Icon::Error);
        QVERIFY(messages.lastText().contains("notes.jpg"));
        QCOMPARE(fm.pictureList(), QStringLiteral("a.jpg"));
        QCOMPARE(QDir(pictureDir()).entryList({"notes2*"}, QDir::Files), QStringList());
    }
    // No picture folder, and none can be made: the name is not listed.
    QVERIFY(QDir(pictureDir()).removeRecursively());
    // The picture folder, with a.jpg in it, is replaced by a plain file, so no folder can be made.
    // a.jpg then has no row, which is why delete stays disabled.
    QVERIFY(test::writeBytes(pictureDir(), "a file where the folder should be"));
    messages.clear();
    TPicBrowserFm fm(true);
    fm.loadPictures(QStringLiteral("a.jpg"));
    dialogs.setNextFileName(source("plan.jpg"));
    QTest::mouseClick(button(fm, "btnAdd"), Qt::LeftButton);
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(fm.pictureList(), QStringLiteral("a.jpg"));
    QVERIFY(!button(fm, "btnDel")->isEnabled());

    TPicBrowserFm viewing(false);
    viewing.loadPictures(QString());
    // A viewing window refuses addPicture and returns false.
    QVERIFY(!viewing.addPicture(source("plan.jpg")));
}

void TestPicBrowser::largeViewDecodedAtShownSize()
{
    QVERIFY(test::saveJpeg(picture("big.jpg"), test::floorPlan(2400, 1800)));
    TPicBrowserFm fm(false);
    fm.resize(900, 620);
    fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fm));
    fm.loadPictures(QStringLiteral("big.jpg"));
    QTRY_VERIFY(fm.thumbnailsShown());
    QTRY_VERIFY(fm.largeViewShown());
    auto *view = fm.findChild<PictureView *>("imgPicture");
    // The image must be the 2400×1800 picture fitted to the view minus 4 px on each side. For an
    // area of 800×500 that would be 666×500.
    const QSize area = view->size().shrunkBy(QMargins(4, 4, 4, 4));
    // Fitted to the area, not the thumbnail blown up, not the full picture.
    QCOMPARE(view->image().size(), QSize(2400, 1800).scaled(area, Qt::KeepAspectRatio));
}

void TestPicBrowser::closingWhileDecoding()
{
    QStringList names;
    // Of the twelve names, indexes 0, 3, 6 and 9 are cut.jpg and the rest are a.jpg; duplicates
    // stay separate rows.
    for (int i = 0; i < 12; ++i)
        names << (i % 3 ? "a.jpg" : "cut.jpg");
    // Three windows are destroyed right after loading, while decoding may still be under way, and
    // processEvents lets pending events run. A fourth window must then finish all twelve
    // thumbnails.
    for (int round = 0; round < 3; ++round) {
        auto fm = std::make_unique<TPicBrowserFm>(true);
        fm->show();
        fm->loadPictures(writeCommaText(names));
        fm.reset();
        QCoreApplication::processEvents();
    }
    TPicBrowserFm fm(true);
    fm.loadPictures(writeCommaText(names));
    QTRY_VERIFY(fm.thumbnailsShown());
    QCOMPARE(fm.PicturePaths().size(), 12);
}

void TestPicBrowser::browsePicturesReturnsTheList()
{
    // BrowsePictures opens a modal window, which this timer closes on the first event pass. The
    // list returned is the given one rewritten, still keeping the missing gone.jpg.
    QTimer::singleShot(0, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    QCOMPARE(BrowsePictures(false, QStringLiteral("\"a.jpg\" , gone.jpg")), QStringLiteral("a.jpg,gone.jpg"));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPicBrowser)
#include "TestPicBrowser.moc"
