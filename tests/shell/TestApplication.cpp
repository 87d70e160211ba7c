// The top-level catcher of the application object.

#include "datastore/Engine.h"
#include "shell/widgets/Application.h"
#include "support/MessageRecorder.h"

#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace brel;

namespace {

// On a QEvent::User event it counts the event and then throws an EngineError or a
// std::runtime_error according to kind; every other event goes to QObject::event.
class Thrower : public QObject {
public:
    enum Kind { Engine, Standard };
    Kind kind = Engine;
    int handled = 0;

    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Counted before the throw, so the test can see that both events reached the handler even
        // though each one throws.
        ++handled;
        if (kind == Engine)
            throw EngineError(QStringLiteral("数据文件“a.mdb”不存在。"));
        throw std::runtime_error("磁盘已满");
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void errorsFromEventHandlersBecomeMessages_data();
    void errorsFromEventHandlersBecomeMessages();
    void programRunsOnAfterAnErrorInAClickHandler();
    void windowsShowTheProgramsIcon();
    void desktopEntryIsTheInstalledOne();

private:
    // Owned here because QTEST_APPLESS_MAIN leaves the application object to the test;
    // cleanupTestCase destroys it.
    std::unique_ptr<TApplication> m_app;
};

// The application object under test is the test's own application.
void TestApplication::initTestCase()
{
    // Static because Qt requires argc and argv to stay valid for the whole life of the application
    // object.
    static int argc = 1;
    static char name[] = "shell_Application";
    static char *argv[] = {name, nullptr};
    // Uses the offscreen platform unless QT_QPA_PLATFORM is already set, and must run before the
    // application object is built, since the platform is chosen at construction.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toLocal8Bit());
    m_app = std::make_unique<TApplication>(argc, argv);
}

void TestApplication::cleanupTestCase()
{
    m_app.reset();
}

void TestApplication::errorsFromEventHandlersBecomeMessages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("engine error") << int(Thrower::Engine) << "数据文件“a.mdb”不存在。";
    QTest::newRow("other exception") << int(Thrower::Standard) << "磁盘已满";
}

void TestApplication::errorsFromEventHandlersBecomeMessages()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    test::MessageRecorder messages;
    Thrower thrower;
    thrower.kind = Thrower::Kind(kind);

    // Posted events go through the event loop, as a user's would.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The second event is handled only if the loop keeps dispatching after the first throw. Each
    // throw must become one message carrying the exception's text, with an error icon.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(thrower.handled, 2);

    QCOMPARE(messages.texts(), (QStringList{text, text}));
    QCOMPARE(messages.messages[0].icon, Messages::Icon::Error);
}

void TestApplication::programRunsOnAfterAnErrorInAClickHandler()
{
    test::MessageRecorder messages;
    QPushButton button(QStringLiteral("保存"));
    int clicks = 0;
    // Throws on the first click only. The second click shows that the button still works, and no
    // second message may appear.
    connect(&button, &QPushButton::clicked, this, [&] {
        if (++clicks == 1)
            throw EngineError(QStringLiteral("无法写入数据文件。"));
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("无法写入数据文件。")});
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY(button.isVisible());
}

// Every window has the icon drawn from the program's SVG, at the small size
// a task bar uses as at the large one.
void TestApplication::windowsShowTheProgramsIcon()
{
    const QString svg =
        qEnvironmentVariable("BRELVANTO_SOURCE_DIR") + QStringLiteral("/src/resources/icons/program.svg");
    QSvgRenderer renderer(svg);
    QVERIFY2(renderer.isValid(), qPrintable(svg));
    QWidget window;
    // For each size, renders the SVG onto a transparent image of that size and requires the window
    // icon's pixmap to match it pixel for pixel. The size is compared first because a pixmap can
    // come back smaller than asked.
    for (int size : {16, 48, 256}) {
        QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        renderer.render(&painter);
        painter.end();
        const QImage shown =
            window.windowIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown.size(), QSize(size, size));
        QVERIFY2(shown == expected, qPrintable(QStringLiteral("%1 pixels").arg(size)));
    }
}

// The name the desktop matches the windows by is the menu entry the package installs.
void TestApplication::desktopEntryIsTheInstalledOne()
{
    const QString entry = qEnvironmentVariable("BRELVANTO_SOURCE_DIR") + QStringLiteral("/packaging/") +
                          QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
    QFile file(entry);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(entry));
    const QByteArray text = file.readAll();
    // The newlines on both sides make each key match only as a whole line, not as the file's first
    // line or part of a longer value.
    QVERIFY(text.contains("\nExec=brelvanto\n"));
    QVERIFY(text.contains("\nIcon=" + QGuiApplication::desktopFileName().toUtf8() + "\n"));
}

QTEST_APPLESS_MAIN(TestApplication)
#include "TestApplication.moc"
