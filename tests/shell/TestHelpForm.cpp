/*
 * Tests THelpFm, one help window that shows the HTML pages of a Help folder under the program
 * folder, and showHelp, which opens that window or reuses it. init points AppDir at the installed
 * program folder and installs a MessageRecorder, so every message box is recorded instead of
 * shown. cleanup deletes any open help window, so each test starts with no instance. Helpers name
 * the shown page, collect the links and anchors of a rendered document, and write small pages into
 * a temporary Help folder for the failure cases.
 */
#include "datastore/Globalvar.h"
#include "shell/HelpForm.h"
#include "support/MessageRecorder.h"
#include "support/SourceDir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

using namespace brel;

namespace {

/// The help folder the build installed beside the program.
QString installedHelpDir()
{
    // BRELVANTO_APP_DIR names the built program folder, and the Help folder under it holds what
    // the build installed.
    return qEnvironmentVariable("BRELVANTO_APP_DIR") + QStringLiteral("/Help");
}

QString shownPage(const THelpFm *form)
{
    // toLocalFile drops the fragment and fileName drops the folder, so a source of
    // …/Help/系统管理.htm#log gives 系统管理.htm.
    return QFileInfo(form->browser()->source().toLocalFile()).fileName();
}

/// Every link target (href) and every anchor name of a shown document.
void linksAndAnchors(const QTextDocument *doc, QStringList *links, QSet<QString> *anchors)
{
    // Anchor data sits on the character format of each fragment, so every fragment of every block
    // is visited.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isAnchor())
                continue;
            // Each href is kept once, in the order first met, so a page linking twice to one
            // target has it followed once; either output pointer may be null to skip that
            // collection.
            if (links && !format.anchorHref().isEmpty() && !links->contains(format.anchorHref()))
                links->append(format.anchorHref());
            if (anchors)
                for (const QString &name : format.anchorNames())
                    anchors->insert(name);
        }
    }
}

void writePage(const QString &path, const QString &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The body is wrapped in a full page with a UTF-8 meta charset and a title, and written as
    // UTF-8 bytes.
    file.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>测试</title></head><body>%1</body></html>")
                   .arg(body)
                   .toUtf8());
}

} // namespace

class TestHelpForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installedPagesAreTheSources();
    void entryPageOpensByDefault();
    void everyLinkLeadsToAPage();
    void missingHelpGivesAMessage_data();
    void missingHelpGivesAMessage();
    void brokenLinkKeepsThePage();
    void openingAgainKeepsOneWindow();
    void buttonsAndKeysStepThroughTheHistory();
    void entryPageRenders();

private:
    // Records every message box of one test; replaced in init and dropped in cleanup.
    std::unique_ptr<test::MessageRecorder> m_messages;
    // A fresh, empty folder per test that can stand as a program folder, with no help or with
    // hand-written pages.
    std::unique_ptr<QTemporaryDir> m_appDir;
};

void TestHelpForm::init()
{
    // Globals are cleared before AppDir is set so nothing from the previous test remains.
    clearGlobals();
    AppDir = qEnvironmentVariable("BRELVANTO_APP_DIR");
    m_messages = std::make_unique<test::MessageRecorder>();
    m_appDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_appDir->isValid());
}

void TestHelpForm::cleanup()
{
    // Deleting the window must also clear the pointer the class hands out through instance().
    delete THelpFm::instance();
    QCOMPARE(THelpFm::instance(), nullptr);
    m_messages.reset();
    m_appDir.reset();
    clearGlobals();
}

void TestHelpForm::installedPagesAreTheSources()
{
    const QDir source(brel::test::sourceDir() + QStringLiteral("/src/resources/help"));
    const QDir installed(installedHelpDir());
    // Only the .htm pages of the source folder, sorted by name, so the list can be compared with
    // the installed folder's.
    const QStringList pages = source.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    QVERIFY(pages.contains(THelpFm::entryPage()));
    // The installed folder must hold exactly these files: all files are listed there, so any extra
    // file also fails.
    QCOMPARE(installed.entryList(QDir::Files, QDir::Name), pages);
    for (const QString &page : pages) {
        QFile original(source.filePath(page));
        QFile copy(installed.filePath(page));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        // The bytes must match, so a page edited in the source and not installed again fails here.
        QVERIFY2(copy.readAll() == bytes, qPrintable(page + QStringLiteral(" is stale in the program folder")));
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder sets hasError on invalid UTF-8 instead of failing the conversion.
        const QString text = utf8(bytes);
        QVERIFY2(!utf8.hasError(), qPrintable(page + QStringLiteral(" is not UTF-8")));
        QVERIFY2(text.contains(QStringLiteral("<meta charset=\"utf-8\">")), qPrintable(page));
        // No page may contain a script tag, whatever its case.
        QVERIFY2(!text.contains(QStringLiteral("<script"), Qt::CaseInsensitive), qPrintable(page));
    }
}

void TestHelpForm::entryPageOpensByDefault()
{
    THelpFm *form = showHelp();
    QVERIFY(form);
    QCOMPARE(form->objectName(), QStringLiteral("HelpFm"));
    QVERIFY(form->isVisible());
    QCOMPARE(shownPage(form), THelpFm::entryPage());
    QVERIFY(form->browser()->toPlainText().contains(QStringLiteral("房屋中介管理系统")));
    // The title joins a fixed prefix with the title of the shown page.
    QCOMPARE(form->windowTitle(), QStringLiteral("Brelvanto 帮助 - Brelvanto 简介"));
    // No message of any kind was recorded while opening.
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestHelpForm::everyLinkLeadsToAPage()
{
    // Walks the pages from the entry page along their links: each link opens
    // an existing page (and an existing anchor), and every installed page can
    // be reached, so none is left without a way in.
    THelpFm *form = showHelp();
    QVERIFY(form);
    // A breadth-first walk: queue holds pages still to visit, and reached holds every page ever
    // queued, so each page is visited once.
    QStringList queue{THelpFm::entryPage()};
    QSet<QString> reached{THelpFm::entryPage()};
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        QVERIFY(form->showTopic(page));
        QStringList links;
        linksAndAnchors(form->browser()->document(), &links, nullptr);
        // The entry page must offer at least three links.
        QVERIFY2(page != THelpFm::entryPage() || links.size() >= 3, "the entry page links to the other pages");
        for (const QString &href : links) {
            const QString where = page + QStringLiteral(" → ") + href;
            // Each link is followed from its own page, because following the previous link left
            // the browser somewhere else.
            QVERIFY(form->showTopic(page));
            QVERIFY2(form->followLink(QUrl(href)), qPrintable(where));
            QVERIFY2(m_messages->messages.isEmpty(), qPrintable(where + QStringLiteral(": ") + m_messages->lastText()));
            const QUrl shown = form->browser()->source();
            // The target must lie in the installed Help folder itself, not in another folder that
            // a relative link could lead to.
            QCOMPARE(QFileInfo(shown.toLocalFile()).absolutePath(), QFileInfo(installedHelpDir()).absoluteFilePath());
            QVERIFY2(!form->browser()->toPlainText().trimmed().isEmpty(), qPrintable(where));
            // A link with a fragment must land on an anchor of that name in the target document.
            if (shown.hasFragment()) {
                QSet<QString> anchors;
                linksAndAnchors(form->browser()->document(), nullptr, &anchors);
                QVERIFY2(anchors.contains(shown.fragment()), qPrintable(where + QStringLiteral(": no such anchor")));
            }
            const QString target = shownPage(form);
            if (!reached.contains(target)) {
                reached.insert(target);
                queue.append(target);
            }
        }
    }
    const QStringList installed = QDir(installedHelpDir()).entryList({QStringLiteral("*.htm")}, QDir::Files);
    // A page that no link reaches is missing from reached, so the sets differ and the test fails.
    QCOMPARE(reached, QSet<QString>(installed.begin(), installed.end()));
}

void TestHelpForm::missingHelpGivesAMessage_data()
{
    // An empty list still creates the Help folder, only without pages, which differs from the "-"
    // row.
    QTest::addColumn<QStringList>("present"); // pages in <AppDir>/Help; "-" = no Help folder
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("named"); // what the message must name

    // Each row names what the message must mention: the help folder when it is absent, the entry
    // page when the folder is empty, or the missing topic.
    QTest::newRow("no help folder") << QStringList{QStringLiteral("-")} << THelpFm::entryPage()
                                    << QStringLiteral("帮助文件夹");
    QTest::newRow("empty help folder") << QStringList() << THelpFm::entryPage() << THelpFm::entryPage();
    QTest::newRow("missing topic") << QStringList{THelpFm::entryPage()} << QStringLiteral("没有这页.htm")
                                   << QStringLiteral("没有这页.htm");
    // The fragment is not part of the name: for 没有这页.htm#log the message names 没有这页.htm.
    QTest::newRow("missing topic with anchor")
        << QStringList{THelpFm::entryPage()} << QStringLiteral("没有这页.htm#log") << QStringLiteral("没有这页.htm");
}

void TestHelpForm::missingHelpGivesAMessage()
{
    QFETCH(QStringList, present);
    QFETCH(QString, topic);
    QFETCH(QString, named);
    // The temporary folder stands as the program folder, so only the pages written below exist.
    AppDir = m_appDir->path();
    if (present != QStringList{QStringLiteral("-")}) {
        QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Help")));
        for (const QString &page : present)
            writePage(THelpFm::helpDir() + QLatin1Char('/') + page, QStringLiteral("<p>首页</p>"));
    }

    // A failure returns null and leaves no window behind.
    QCOMPARE(showHelp(topic), nullptr);
    QCOMPARE(THelpFm::instance(), nullptr);
    // Exactly one message, with the error icon.
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Error);
    QVERIFY2(m_messages->lastText().contains(named), qPrintable(m_messages->lastText()));
}

void TestHelpForm::brokenLinkKeepsThePage()
{
    AppDir = m_appDir->path();
    QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Help")));
    writePage(THelpFm::helpDir() + QLatin1Char('/') + THelpFm::entryPage(),
              QStringLiteral("<p>首页</p><a href=\"丢失.htm\">丢失</a>"));
    THelpFm *form = showHelp();
    QVERIFY(form);

    // followLink reports the missing target by returning false and leaves the page shown before.
    QVERIFY(!form->followLink(QUrl(QStringLiteral("丢失.htm"))));
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY(m_messages->lastText().contains(QStringLiteral("丢失.htm")));
    QCOMPARE(shownPage(form), THelpFm::entryPage());
    QVERIFY(form->browser()->toPlainText().contains(QStringLiteral("首页")));

    // Asking the open window for a missing topic keeps it open on its page.
    QCOMPARE(showHelp(QStringLiteral("丢失.htm")), form);
    QCOMPARE(m_messages->messages.size(), 2);
    QCOMPARE(shownPage(form), THelpFm::entryPage());
}

void TestHelpForm::openingAgainKeepsOneWindow()
{
    THelpFm *first = showHelp();
    QVERIFY(first);
    // Minimised first, so the next call must bring the same window back up.
    first->showMinimized();
    THelpFm *second = showHelp(QStringLiteral("键盘操作.htm"));
    QCOMPARE(second, first);
    QVERIFY(!second->isMinimized());
    QCOMPARE(shownPage(second), QStringLiteral("键盘操作.htm"));
    // Counts every top-level THelpFm to show that no second window was made.
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows += qobject_cast<THelpFm *>(w) ? 1 : 0;
    QCOMPARE(windows, 1);

    // A closed window frees itself; the next request makes a new one.
    QPointer<THelpFm> closed = first;
    // close returns true, and the window frees itself by a deferred delete, which the next line
    // flushes.
    QVERIFY(first->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
    QCOMPARE(THelpFm::instance(), nullptr);
    THelpFm *third = showHelp();
    QVERIFY(third);
    QCOMPARE(shownPage(third), THelpFm::entryPage());
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestHelpForm::buttonsAndKeysStepThroughTheHistory()
{
    THelpFm *form = showHelp();
    QVERIFY(form);
    auto *back = form->findChild<QPushButton *>(QStringLiteral("btnBackward"));
    auto *forward = form->findChild<QPushButton *>(QStringLiteral("btnForward"));
    auto *home = form->findChild<QPushButton *>(QStringLiteral("btnHome"));
    QVERIFY(back && forward && home);
    // Each button has a text with its own Alt key, so it can be named and pressed.
    QSet<QKeySequence> mnemonics;
    for (QPushButton *button : form->findChildren<QPushButton *>()) {
        QVERIFY2(!QKeySequence::mnemonic(button->text()).isEmpty(), qPrintable(button->objectName()));
        mnemonics.insert(QKeySequence::mnemonic(button->text()));
    }
    QCOMPARE(mnemonics.size(), form->findChildren<QPushButton *>().size());
    // With a single page in the history, both Back and Forward are off.
    QVERIFY(!back->isEnabled());
    QVERIFY(!forward->isEnabled());

    QVERIFY(form->followLink(QUrl(QStringLiteral("日常业务.htm"))));
    QVERIFY(form->followLink(QUrl(QStringLiteral("系统管理.htm#log"))));
    QVERIFY(back->isEnabled());
    // Back goes from 系统管理.htm#log to 日常业务.htm and enables Forward.
    back->click();
    QCOMPARE(shownPage(form), QStringLiteral("日常业务.htm"));
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(shownPage(form), QStringLiteral("系统管理.htm"));
    // At the newest entry, Forward is off again.
    QVERIFY(!forward->isEnabled());
    home->click();
    QCOMPARE(shownPage(form), THelpFm::entryPage());

    // From the keyboard: Alt+Left in the page, the button's Alt key, Esc to close.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // On activation the focus rests in the browser, so the page gets the keys.
    QCOMPARE(QApplication::focusWidget(), form->browser());
    // Through the window, as a real key press travels, so shortcuts apply.
    QWindow *window = form->windowHandle();
    QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    // Alt+Left shows 系统管理.htm, so Home added the entry page to the history after it rather than
    // stepping back.
    QCOMPARE(shownPage(form), QStringLiteral("系统管理.htm"));
    // Alt+H leads to the entry page, as the Home button does.
    QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
    // A button's Alt key clicks it after its pressed look has shown.
    QTRY_COMPARE(shownPage(form), THelpFm::entryPage());
    QPointer<THelpFm> closing = form;
    // Escape closes the window; its deletion is deferred, and the next line flushes it.
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closing.isNull());
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestHelpForm::entryPageRenders()
{
    THelpFm *form = showHelp();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // grab renders the whole window into a pixmap, whose size must equal the window's.
    const QImage shot = form->grab().toImage();
    QCOMPARE(shot.size(), form->size());
    // The page is drawn: the browser's area holds more than its background.
    const QRect area = form->browser()->geometry();
    // The background colour is sampled 4 pixels inside the browser's bottom-right corner, where
    // the short page leaves nothing drawn.
    const QRgb background = shot.pixel(area.right() - 4, area.bottom() - 4);
    int inked = 0;
    // Counts the pixels that differ from the background in the top 120 rows of the browser's area;
    // more than 500 means the text was painted.
    for (int y = area.top(); y < area.top() + 120; ++y)
        for (int x = area.left(); x < area.right(); ++x)
            inked += shot.pixel(x, y) != background ? 1 : 0;
    QVERIFY2(inked > 500, qPrintable(QString::number(inked)));
    // BRELVANTO_SCREENSHOT_DIR keeps the picture for a look by eye.
    const QString dir = qEnvironmentVariable("BRELVANTO_SCREENSHOT_DIR");
    // The picture is saved only when the folder variable is set.
    if (!dir.isEmpty())
        QVERIFY(shot.save(dir + QStringLiteral("/brelvanto-help.png")));
}

QTEST_MAIN(TestHelpForm)
#include "TestHelpForm.moc"
