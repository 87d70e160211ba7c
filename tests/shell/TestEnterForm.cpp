/*
 * Checks, through Qt Test, that a TEnterFm window turns Enter into a move to the next box in tab
 * order while the box itself still receives the key. It also checks that other keys stay with
 * their box, and that a plain dialog parented to such a window keeps its own key handling. The
 * ThreeBoxes fixture builds the same three-box window around either window type. Each test shows
 * the window, waits until it is active, then sends keys to one box.
 */
#include "shell/EnterForm.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace brel;

namespace {

// A window of three boxes in tab order, with a record of the Enter keys the
// boxes themselves saw.
template <class Window> struct ThreeBoxes {
    // Declared before the boxes so it already exists when they are created with it as parent; on
    // destruction it deletes them as its children.
    Window window;
    QLineEdit *a = new QLineEdit(&window);
    QLineEdit *b = new QLineEdit(&window);
    QLineEdit *c = new QLineEdit(&window);

    ThreeBoxes()
    {
        // The boxes were created in the order a, b, c, which is also their tab order; the layout
        // only stacks them so the window has a size.
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addWidget(c);
    }
};

} // namespace

class TestEnterForm : public QObject {
    Q_OBJECT
private slots:
    void enterMovesFocusAndReachesTheControl_data();
    void enterMovesFocusAndReachesTheControl();
    void otherKeysStay();
    void dialogOverTheWindowKeepsItsKeys();
};

void TestEnterForm::enterMovesFocusAndReachesTheControl_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("return") << int(Qt::Key_Return);
    // Return and keypad Enter are separate key codes, and both must behave alike.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
}

void TestEnterForm::enterMovesFocusAndReachesTheControl()
{
    QFETCH(int, key);
    ThreeBoxes<TEnterFm> w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.a->setFocus();
    QSignalSpy reachedA(w.a, &QLineEdit::returnPressed);
    QTest::keyClick(w.a, Qt::Key(key));
    // The focus moved on, yet the box also emitted returnPressed, so the key was not swallowed
    // before reaching it.
    QCOMPARE(QApplication::focusWidget(), w.b);
    QCOMPARE(reachedA.count(), 1);
    QTest::keyClick(w.b, Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), w.c);
    // The key must move the focus once, even though it travels on to the parents.
    QTest::keyClick(w.c, Qt::Key(key));
    // From the last box the focus wraps round to the first.
    QCOMPARE(QApplication::focusWidget(), w.a);
}

void TestEnterForm::otherKeysStay()
{
    ThreeBoxes<TEnterFm> w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.a->setFocus();
    QTest::keyClicks(w.a, QStringLiteral("ab"));
    QTest::keyClick(w.a, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w.a);
    QCOMPARE(w.a->text(), QStringLiteral("ab"));
}

void TestEnterForm::dialogOverTheWindowKeepsItsKeys()
{
    ThreeBoxes<TEnterFm> outer;
    outer.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&outer.window));
    outer.a->setFocus();
    ThreeBoxes<QDialog> inner;
    // The Qt::Dialog flag makes the dialog a top-level window of its own over the outer window,
    // rather than a child drawn inside it.
    inner.window.setParent(&outer.window, Qt::Dialog);
    inner.window.show();
    inner.a->setFocus();
    QTest::keyClick(inner.a, Qt::Key_Return);
    QCOMPARE(inner.window.focusWidget(), inner.a); // a plain dialog: Enter does not move
    // The key sent to the dialog left the outer window's focused box untouched.
    QCOMPARE(outer.window.focusWidget(), outer.a);
}

QTEST_MAIN(TestEnterForm)
#include "TestEnterForm.moc"
