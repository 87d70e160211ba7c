/*
 * Tests the data-aware boxes against a temporary data file. init makes a blank file, inserts two
 * TbRental rows, opens a DataSet over them and binds a DataSource to it. Each box is bound with
 * setDataSource and then setDataField, shows the current row's field, puts the set into Edit when
 * typed into, and has its value written by post. stored() reads the row back with its own query,
 * so it shows what post wrote rather than what the set holds. cleanup releases the source, the set
 * and the database in that order.
 */
#include "components/widgets/DataBoxes.h"
#include "datastore/Globalvar.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <map>

using namespace brel;

namespace {

// Types committed text the way an input method does (keyClicks cannot type Chinese).
void typeCommitted(QWidget *w, const QString &text)
{
    // Sends a commit string as an input method would, because keyClicks cannot produce Chinese or
    // characters outside the basic plane.
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(w, &e);
}

// The colour most of a box's inside is painted with: its background.
QColor backgroundOf(QWidget *box)
{
    // Counts every pixel colour inside a 4-pixel inset that skips the frame, and returns the
    // colour seen most often. The map is empty only for a box too small to have an inside, and
    // then an invalid QColor is returned.
    const QImage image = box->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            ++counts[image.pixel(x, y)];
    auto most = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > most->second)
            most = it;
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

// One data box of each kind, bound to nothing yet.
std::unique_ptr<QWidget> makeBox(const QString &kind)
{
    // qFatal aborts the whole run on an unknown kind, so a mistyped data row cannot pass
    // unnoticed.
    if (kind == QLatin1String("line"))
        return std::make_unique<DbEdit>();
    if (kind == QLatin1String("numeric"))
        return std::make_unique<DbNumericEdit>();
    if (kind == QLatin1String("date"))
        return std::make_unique<DbDateEdit>();
    if (kind == QLatin1String("multi-choice"))
        return std::make_unique<DbPopupEdit>();
    if (kind == QLatin1String("calculator"))
        return std::make_unique<DbCalcEdit>();
    if (kind == QLatin1String("pick"))
        return std::make_unique<DbPickBox>();
    if (kind == QLatin1String("memo"))
        return std::make_unique<DbMemo>();
    qFatal("unknown box kind");
}

// The line a clerk types into, in a line box or a pick box.
QLineEdit *lineOf(QWidget *box)
{
    // A pick box is a QComboBox and its typing line is the combo's line edit. For a memo this
    // returns null, so callers test for the memo first.
    if (auto *pick = qobject_cast<QComboBox *>(box))
        return pick->lineEdit();
    return qobject_cast<QLineEdit *>(box);
}

} // namespace

class TestDataBoxes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsCurrentRecordOnScrollAndChange();
    void typingEditsAndPostStoresIt_data();
    void typingEditsAndPostStoresIt();
    void invalidDateStopsPostAndKeepsText();
    void numericKeyFilterDropsRefusedKeys();
    void maskedBoxNeverHoldsTheValue();
    void lengthComesFromSchema();
    void moneyFormat_data();
    void moneyFormat();
    void readOnlyBoxIgnoresTyping();
    void readOnlyBoxLooksReadOnly_data();
    void readOnlyBoxLooksReadOnly();
    void pasteNeverCutsSilently_data();
    void pasteNeverCutsSilently();
    void listBoxes();
    void checkBoxWritesBool();
    void memoKeepsLineBreaksAndLimit();
    void popupHooksAndWriteOnClose();
    void dateBoxCalendar();
    void calculatorBox();

private:
    // The temporary folder lives as long as the test object, so all tests share it, and init
    // removes the previous file.
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<DataSet> m_ds;
    std::unique_ptr<DataSource> m_source;
    // Returns an invalid QVariant when no row has that ID.
    QVariant stored(const QString &column, qint64 id)
    {
        auto st = m_db->prepare(Sql(QStringLiteral("SELECT %1 FROM TbRental WHERE ID=?").arg(column), {id}));
        return st->step() ? st->value(0) : QVariant();
    }
};

void TestDataBoxes::init()
{
    const QString path = m_dir.filePath(QStringLiteral("boxes.mdb"));
    QFile::remove(path);
    test::makeBlankFile(path);
    m_db = std::make_unique<Database>();
    m_db->open(path, test::DataPassword);
    // The first row fills every field the tests bind; the second fills only three, so its other
    // fields are empty. The stored(…, 1) checks rely on this first row having ID 1.
    m_db->execute(Sql("INSERT INTO TbRental (SJH, FWDZ, ZJ, JGRQ, LXRDH1, GGFB, LC) VALUES (?,?,?,?,?,?,?)",
                      {QStringLiteral("00000001"), QStringLiteral("城东区人民路1号"), 1200.0,
                       QStringLiteral("2020-05-01"), QStringLiteral("13900001111"), 1, 5}));
    m_db->execute(Sql("INSERT INTO TbRental (SJH, FWDZ, ZJ) VALUES (?,?,?)",
                      {QStringLiteral("00000002"), QStringLiteral("城西区\"光明\"巷"), 850.5}));
    m_ds = std::make_unique<DataSet>(m_db.get());
    m_ds->setSql(Sql("SELECT * FROM TbRental", {}, "ID"));
    m_source = std::make_unique<DataSource>();
    m_source->setDataSet(m_ds.get());
    // The set is opened after the source is bound to it.
    m_ds->open();
}

void TestDataBoxes::cleanup()
{
    m_source.reset();
    m_ds.reset();
    m_db.reset();
}

void TestDataBoxes::showsCurrentRecordOnScrollAndChange()
{
    DbEdit edit;
    edit.setDataSource(m_source.get());
    edit.setDataField(QStringLiteral("FWDZ"));
    QCOMPARE(edit.text(), QStringLiteral("城东区人民路1号"));
    m_ds->next();
    QCOMPARE(edit.text(), QStringLiteral("城西区\"光明\"巷"));
    // A value changed in the set from elsewhere shows at once, cancel brings back the stored one,
    // and a closed set leaves the box empty.
    m_ds->setValue(QStringLiteral("FWDZ"), QStringLiteral("别处改的"));
    QCOMPARE(edit.text(), QStringLiteral("别处改的"));
    m_ds->cancel();
    QCOMPARE(edit.text(), QStringLiteral("城西区\"光明\"巷"));
    m_ds->close();
    QCOMPARE(edit.text(), QString());
}

void TestDataBoxes::typingEditsAndPostStoresIt_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QVariant>("stored");
    // The quote, percent, underscore and apostrophe must be stored as typed, with no quoting or
    // wildcard effect. "2021-3-4" must be stored padded as "2021-03-04".
    QTest::newRow("text") << "SJH"
                          << "A\"%_'" << false << QVariant(QStringLiteral("A\"%_'"));
    QTest::newRow("chinese text") << "FWDZ"
                                  << "城南区" << true << QVariant(QStringLiteral("城南区"));
    QTest::newRow("integer") << "LC"
                             << "12" << false << QVariant(qint64(12));
    QTest::newRow("money") << "ZJ"
                           << "99.5" << false << QVariant(99.5);
    QTest::newRow("date") << "JGRQ"
                          << "2021-03-04" << false << QVariant(QStringLiteral("2021-03-04"));
    QTest::newRow("date with short parts") << "JGRQ"
                                           << "2021-3-4" << false << QVariant(QStringLiteral("2021-03-04"));
}

void TestDataBoxes::typingEditsAndPostStoresIt()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, chinese);
    QFETCH(QVariant, stored);
    DbDateEdit dateEdit;
    DbEdit plainEdit;
    // The date field goes through a DbDateEdit by reference to the DbEdit base, so the rest of the
    // test is the same for every row.
    DbEdit &edit = field == QLatin1String("JGRQ") ? dateEdit : plainEdit;
    edit.setDataSource(m_source.get());
    edit.setDataField(field);
    // Emptying the box with setText leaves the set in Browse; only the typing below must move it
    // to Edit.
    edit.setText(QString());
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    if (chinese)
        typeCommitted(&edit, typed);
    else
        QTest::keyClicks(&edit, typed);
    QCOMPARE(m_ds->state(), DataSet::State::Edit);
    const qint64 id = m_ds->currentId();
    m_ds->post();
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    QCOMPARE(this->stored(field, id), stored);
}

void TestDataBoxes::invalidDateStopsPostAndKeepsText()
{
    test::MessageRecorder messages;
    DbDateEdit edit;
    edit.setDataSource(m_source.get());
    edit.setDataField(QStringLiteral("JGRQ"));
    edit.fieldLink()->setDisplayLabel(QStringLiteral("竣工日期"));
    edit.clear();
    // Month 13 is refused at post. The set stays in Edit, one message naming the display label is
    // shown, the typed text stays in the box, and the stored date is unchanged.
    QTest::keyClicks(&edit, "2021-13-01");
    m_ds->post();
    QCOMPARE(m_ds->state(), DataSet::State::Edit);
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY(messages.lastText().contains(QStringLiteral("竣工日期")));
    QCOMPARE(edit.text(), QStringLiteral("2021-13-01"));
    QCOMPARE(stored(QStringLiteral("JGRQ"), 1), QVariant(QStringLiteral("2020-05-01")));

    edit.clear();
    // 2024 is a leap year, so 29 February must be accepted.
    QTest::keyClicks(&edit, "2024-02-29");
    m_ds->post();
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    QCOMPARE(stored(QStringLiteral("JGRQ"), 1), QVariant(QStringLiteral("2024-02-29")));

    // An emptied date is allowed and stored as empty.
    edit.selectAll();
    // Emptying the date is allowed: the stored value becomes an invalid QVariant.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("JGRQ"), 1), QVariant());
}

void TestDataBoxes::numericKeyFilterDropsRefusedKeys()
{
    DbNumericEdit edit;
    edit.setKeyFilter(NumericKeyFilter);
    edit.setDataSource(m_source.get());
    edit.setDataField(QStringLiteral("ZJ"));
    edit.clear();
    // The filter drops the letter and the second decimal point: "12a.5.3" becomes "12.53". A
    // character committed by an input method is dropped too.
    QTest::keyClicks(&edit, "12a.5.3");
    QCOMPARE(edit.text(), QStringLiteral("12.53"));
    typeCommitted(&edit, QStringLiteral("元"));
    QCOMPARE(edit.text(), QStringLiteral("12.53"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("12.5"));
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("ZJ"), 1), QVariant(12.5));
}

void TestDataBoxes::maskedBoxNeverHoldsTheValue()
{
    DbEdit edit;
    edit.setMasked(true);
    edit.setDataSource(m_source.get());
    edit.setDataField(QStringLiteral("LXRDH1"));
    // One star for each character of the value: the 11-digit phone number gives 11 stars, and the
    // 8-character address gives 8. Typing into a masked box neither changes it nor starts Edit.
    QCOMPARE(edit.text(), QStringLiteral("***********"));
    QTest::keyClicks(&edit, "9");
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    QCOMPARE(edit.text(), QStringLiteral("***********"));
    edit.setMasked(false);
    QCOMPARE(edit.text(), QStringLiteral("13900001111"));

    DbLabel label;
    label.setMasked(true);
    label.setDataSource(m_source.get());
    label.setDataField(QStringLiteral("FWDZ"));
    QCOMPARE(label.text(), QStringLiteral("********"));
}

void TestDataBoxes::lengthComesFromSchema()
{
    QCOMPARE(Schema::textSize(QStringLiteral("TbRental"), QStringLiteral("SJH")), 10);
    DbEdit edit;
    edit.setDataSource(m_source.get());
    edit.setDataField(QStringLiteral("SJH"));
    edit.clear();
    // The size of 10 comes from the schema: 15 digits typed leave the first 10.
    QTest::keyClicks(&edit, "123456789012345");
    QCOMPARE(edit.text(), QStringLiteral("1234567890"));
    m_ds->post();
    QCOMPARE(m_ds->state(), DataSet::State::Browse);

    // The size counts characters: one outside the basic plane is one, not two.
    const QString wide = QString::fromUcs4(U"\U00020000");
    edit.clear();
    for (int i = 0; i < 11; ++i)
        typeCommitted(&edit, wide);
    QCOMPARE(edit.text(), wide.repeated(10));
    // Typed in the middle of a full box, nothing already there is pushed out.
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, "x");
    QCOMPARE(edit.text(), wide.repeated(10));
    m_ds->post();
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    QCOMPARE(stored(QStringLiteral("SJH"), 1), QVariant(wide.repeated(10)));

    // A pasted text keeps what fits.
    edit.clear();
    // An inserted text is cut to what fits: "ab" plus 12 wide characters leaves "ab" plus 8, 10
    // characters in all. The pick box's line keeps the same limit.
    edit.insert(QStringLiteral("ab") + wide.repeated(12));
    QCOMPARE(edit.text(), QStringLiteral("ab") + wide.repeated(8));

    DbPickBox pick;
    pick.setDataSource(m_source.get());
    pick.setDataField(QStringLiteral("SJH"));
    pick.lineEdit()->clear();
    pick.lineEdit()->insert(wide.repeated(11));
    QCOMPARE(pick.currentText(), wide.repeated(10));
}

void TestDataBoxes::moneyFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // "#0.00" always shows two decimals (1200.00, 850.50); "#.##" drops trailing zeros (1200,
    // 850.5). The label, bound after the move to the second row, shows that row with the same
    // format.
    QTest::newRow("two decimals") << "#0.00"
                                  << "1200.00"
                                  << "850.50";
    QTest::newRow("up to two") << "#.##"
                               << "1200"
                               << "850.5";
}

void TestDataBoxes::moneyFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, first);
    QFETCH(QString, second);
    DbNumericEdit edit;
    edit.setDisplayFormat(format);
    edit.setDataSource(m_source.get());
    edit.setDataField(QStringLiteral("ZJ"));
    QCOMPARE(edit.text(), first);
    m_ds->next();
    QCOMPARE(edit.text(), second);
    DbLabel label;
    label.setDisplayFormat(format);
    label.setDataSource(m_source.get());
    label.setDataField(QStringLiteral("ZJ"));
    QCOMPARE(label.text(), second);
}

void TestDataBoxes::readOnlyBoxIgnoresTyping()
{
    DbEdit edit;
    edit.setDataSource(m_source.get());
    edit.setDataField(QStringLiteral("SJH"));
    // A read-only box ignores keys, so the set stays in Browse and the text is unchanged.
    edit.setDataReadOnly(true);
    QTest::keyClicks(&edit, "99");
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    QCOMPARE(edit.text(), QStringLiteral("00000001"));

    // A computed or key field is never typed into.
    DbEdit id;
    id.setDataSource(m_source.get());
    id.setDataField(QStringLiteral("ID"));
    // The ID field is read-only at the QLineEdit level even though setDataReadOnly was never
    // called.
    QVERIFY(id.QLineEdit::isReadOnly());
}

void TestDataBoxes::readOnlyBoxLooksReadOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field"); // empty in the current row, so nothing but background shows
    QTest::addColumn<bool>("masked");   // hidden behind stars instead of read-only by rule
    QTest::newRow("line") << "line"
                          << "DGDZ" << false;
    // For the masked row the lock is the star mask, not setDataReadOnly.
    QTest::newRow("masked line") << "line"
                                 << "CQZH" << true;
    QTest::newRow("numeric") << "numeric"
                             << "JZMJ" << false;
    QTest::newRow("date") << "date"
                          << "CZRQ" << false;
    QTest::newRow("multi-choice") << "multi-choice"
                                  << "ZWHJ" << false;
    QTest::newRow("calculator") << "calculator"
                                << "CZJG" << false;
    QTest::newRow("pick") << "pick"
                          << "QY" << false;
    QTest::newRow("memo") << "memo"
                          << "CZFBZ1" << false;
}

void TestDataBoxes::readOnlyBoxLooksReadOnly()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(bool, masked);
    const std::unique_ptr<QWidget> box = makeBox(kind);
    auto *data = dynamic_cast<DataAware *>(box.get());
    data->setDataSource(m_source.get());
    data->setDataField(field);
    box->resize(180, kind == QLatin1String("memo") ? 80 : 30);
    const QColor editable = backgroundOf(box.get());
    // An editable box is painted with the Base colour; a locked box must be painted with Window,
    // and go back to Base when unlocked.
    QCOMPARE(editable, box->palette().color(QPalette::Base));

    const auto setLocked = [&](bool locked) {
        if (masked)
            static_cast<DbEdit *>(box.get())->setMasked(locked);
        else
            data->setDataReadOnly(locked);
    };
    setLocked(true);
    const QColor locked = backgroundOf(box.get());
    QVERIFY2(locked != editable, qPrintable(locked.name()));
    QCOMPARE(locked, box->palette().color(QPalette::Window));
    // The look follows the box when its row becomes writable again.
    setLocked(false);
    QCOMPARE(backgroundOf(box.get()), editable);
    // A box that cannot be written for want of a row looks the same.
    m_ds->close();
    QCOMPARE(backgroundOf(box.get()), locked);
    m_ds->open();
    QCOMPARE(backgroundOf(box.get()), editable);
}

void TestDataBoxes::pasteNeverCutsSilently_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("route");  // "keys" (Ctrl+V), "menu" (粘贴 in the context menu), "drop"
    QTest::addColumn<QString>("before"); // the box's text; the cursor stands at its end
    QTest::addColumn<bool>("selectAll"); // the pasted text replaces all of it
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");   // the box's text afterwards
    QTest::addColumn<QString>("message"); // empty: none
    const QString sixteen = QStringLiteral("ABCDEFGHIJ123456");
    // 16 characters into a field of 10 is refused with a message giving both counts; a drop is
    // worded with 拖入 instead of 粘贴.
    const QString tooLong16 = QStringLiteral("“收件号”最多可输入10个字符，粘贴后将有16个字符，因此未粘贴。");
    const QString rent = incorrectMessage(QStringLiteral("租金"));
    for (const char *route : {"keys", "menu", "drop"}) {
        const QString r = QString::fromLatin1(route);
        QTest::addRow("16 into a receipt number of 10, %s", route)
            << "line"
            << "SJH"
            << "收件号" << r << "" << false << sixteen << ""
            << (r == QLatin1String("drop")
                    ? QStringLiteral("“收件号”最多可输入10个字符，拖入后将有16个字符，因此未拖入。")
                    : tooLong16);
        QTest::addRow("letters into the rent, %s", route) << "numeric"
                                                          << "ZJ"
                                                          << "租金" << r << "" << false << "12ab"
                                                          << "" << rent;
        QTest::addRow("exactly 10, %s", route) << "line"
                                               << "SJH"
                                               << "收件号" << r << "" << false << "ABCDEFGHIJ"
                                               << "ABCDEFGHIJ"
                                               << "";
    }
    // "00000001" has 8 characters and 3 more make 11 of 10, so nothing is pasted. With everything
    // selected, 10 replace the 8 and fit.
    QTest::newRow("overflowing what is there") << "line"
                                               << "SJH"
                                               << "收件号"
                                               << "keys"
                                               << "00000001" << false << "123"
                                               << "00000001"
                                               << "“收件号”最多可输入10个字符，粘贴后将有11个字符，因此未粘贴。";
    QTest::newRow("in place of the selection") << "line"
                                               << "SJH"
                                               << "收件号"
                                               << "keys"
                                               << "00000001" << true << "ABCDEFGHIJ"
                                               << "ABCDEFGHIJ"
                                               << "";
    QTest::newRow("characters, not code units") << "line"
                                                << "SJH"
                                                << "收件号"
                                                << "keys"
                                                << "" << false << QString::fromUcs4(U"\U00020000").repeated(10)
                                                << QString::fromUcs4(U"\U00020000").repeated(10) << "";
    QTest::newRow("a second decimal point") << "numeric"
                                            << "ZJ"
                                            << "租金"
                                            << "keys"
                                            << "12.5" << false << ".3"
                                            << "12.5" << rent;
    // Spaces and a line break around a copied number are dropped, leaving 1200.5.
    QTest::newRow("a number copied from a table") << "numeric"
                                                  << "ZJ"
                                                  << "租金"
                                                  << "keys"
                                                  << "" << false << " 1200.5\r\n"
                                                  << "1200.5"
                                                  << "";
    QTest::newRow("letters into the commission") << "calculator"
                                                 << "YJJE"
                                                 << "佣金金额"
                                                 << "menu"
                                                 << "" << false << "4五"
                                                 << "" << incorrectMessage(QStringLiteral("佣金金额"));
    // "城东" has 2 characters and 19 more make 21, over the pick box's limit of 20.
    QTest::newRow("too long for a pick box") << "pick"
                                             << "QY"
                                             << "区域"
                                             << "keys"
                                             << "城东" << false << QString(19, QLatin1Char('x')) << "城东"
                                             << "“区域”最多可输入20个字符，粘贴后将有21个字符，因此未粘贴。";
    QTest::newRow("pick box, from the menu") << "pick"
                                             << "QY"
                                             << "区域"
                                             << "menu"
                                             << "" << false << "开发区"
                                             << "开发区"
                                             << "";
    QTest::newRow("too long for a memo") << "memo"
                                         << "CZFBZ1"
                                         << "出租备注"
                                         << "keys"
                                         << "" << false << QString(201, QLatin1Char('m')) << ""
                                         << "“出租备注”最多可输入200个字符，粘贴后将有201个字符，因此未粘贴。";
    // For the memo, a drop is refused with the same paste wording as Ctrl+V.
    QTest::newRow("memo, dropped") << "memo"
                                   << "CZFBZ1"
                                   << "出租备注"
                                   << "drop"
                                   << "" << false << QString(201, QLatin1Char('m')) << ""
                                   << "“出租备注”最多可输入200个字符，粘贴后将有201个字符，因此未粘贴。";
    QTest::newRow("memo, fits") << "memo"
                                << "CZFBZ1"
                                << "出租备注"
                                << "keys"
                                << "" << false << QString(200, QLatin1Char('m')) << QString(200, QLatin1Char('m'))
                                << "";
}

void TestDataBoxes::pasteNeverCutsSilently()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, route);
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    QFETCH(QString, message);
    test::MessageRecorder messages;
    const std::unique_ptr<QWidget> box = makeBox(kind);
    auto *data = dynamic_cast<DataAware *>(box.get());
    // Numeric and calculator boxes get the key filter, so that pasted letters or a second decimal
    // point are refused the way they are when typed.
    if (auto *numeric = qobject_cast<DbNumericEdit *>(box.get()))
        numeric->setKeyFilter(NumericKeyFilter);
    if (auto *calc = qobject_cast<DbCalcEdit *>(box.get()))
        calc->setKeyFilter(NumericKeyFilter);
    data->setDataSource(m_source.get());
    data->setDataField(field);
    data->fieldLink()->setDisplayLabel(caption);
    box->resize(300, kind == QLatin1String("memo") ? 80 : 30);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto *memo = qobject_cast<DbMemo *>(box.get());
    QLineEdit *line = lineOf(box.get());
    const auto text = [&] { return memo ? memo->toPlainText() : line->text(); };
    if (memo) {
        memo->setPlainText(before);
        memo->moveCursor(QTextCursor::End);
    } else {
        line->setText(before);
        line->end(false);
        if (selectAll)
            line->selectAll();
    }
    // Keys go to the box the clerk focuses: a pick box hands them to its line.
    QWidget *target = memo ? static_cast<QWidget *>(memo) : qobject_cast<QComboBox *>(box.get()) ? box.get() : line;
    // The set's value before the paste, to check afterwards that a refused paste changed nothing.
    const QString storedBefore = m_ds->asText(field);

    QGuiApplication::clipboard()->setText(pasted);
    if (route == QLatin1String("keys")) {
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    } else if (route == QLatin1String("menu")) {
        // The menu route is used only with boxes that have a line edit: the context-menu event
        // goes to the line, the popup is taken as the active popup, and paste is found by its
        // object name.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(line, &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
        QVERIFY(paste);
        QVERIFY(paste->isEnabled());
        paste->trigger();
        menu->close();
    } else {
        QMimeData mime;
        mime.setText(pasted);
        // A memo takes drops on its viewport. The point near the right edge places the dropped
        // text after what is there.
        QWidget *dropTarget = memo ? memo->viewport() : line;
        const QPoint at(dropTarget->width() - 2, dropTarget->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dropTarget, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dropTarget, &drop);
    }

    QCOMPARE(text(), after);
    QCOMPARE(messages.messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(messages.lastText(), message);
        QCOMPARE(messages.messages.last().icon, Messages::Icon::Error);
    }
    // What went in is what the field holds; a refused paste changed nothing.
    QCOMPARE(m_ds->asText(field), after != before ? after : storedBefore);
}

void TestDataBoxes::listBoxes()
{
    DbPickBox pick;
    pick.setItems({QStringLiteral("城东"), QStringLiteral("城西")});
    pick.setDataSource(m_source.get());
    pick.setDataField(QStringLiteral("QY"));
    QCOMPARE(pick.currentText(), QString());
    // Choosing an item writes it into the set at once, before post; a text typed that is not in
    // the list is taken as it stands.
    pick.setCurrentIndex(1);
    QCOMPARE(m_ds->value(QStringLiteral("QY")).toString(), QStringLiteral("城西"));
    pick.lineEdit()->clear();
    typeCommitted(pick.lineEdit(), QStringLiteral("开发区"));
    QCOMPARE(m_ds->value(QStringLiteral("QY")).toString(), QStringLiteral("开发区"));
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("QY"), 1), QVariant(QStringLiteral("开发区")));

    DbChoiceBox choice;
    choice.setItems({QStringLiteral("一室一厅"), QStringLiteral("两室一厅")});
    choice.setDataSource(m_source.get());
    choice.setDataField(QStringLiteral("FX"));
    // The choice box shows -1 for the empty FX. activated(1) writes "两室一厅". The second row, whose
    // FX is empty, shows -1 again, and moving back shows the stored text.
    QCOMPARE(choice.currentIndex(), -1);
    emit choice.activated(1);
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("FX"), 1), QVariant(QStringLiteral("两室一厅")));
    m_ds->next();
    QCOMPARE(choice.currentIndex(), -1);
    m_ds->prior();
    QCOMPARE(choice.currentText(), QStringLiteral("两室一厅"));
}

void TestDataBoxes::checkBoxWritesBool()
{
    DbCheckBox box(QStringLiteral("公告发布"));
    box.setDataSource(m_source.get());
    box.setDataField(QStringLiteral("GGFB"));
    // GGFB holds 1, so the box starts checked. A click unchecks it, starts Edit and stores 0. Once
    // read-only, a click neither changes the box nor starts Edit.
    QVERIFY(box.isChecked());
    box.click();
    QVERIFY(!box.isChecked());
    QCOMPARE(m_ds->state(), DataSet::State::Edit);
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("GGFB"), 1).toInt(), 0);
    box.setDataReadOnly(true);
    box.click();
    QVERIFY(!box.isChecked());
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
}

void TestDataBoxes::memoKeepsLineBreaksAndLimit()
{
    DbMemo memo;
    memo.setDataSource(m_source.get());
    memo.setDataField(QStringLiteral("FXT"));
    memo.setPlainText(QStringLiteral("甲.jpg\n乙.jpg"));
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("FXT"), 1), QVariant(QStringLiteral("甲.jpg\n乙.jpg")));

    DbMemo limited;
    limited.setDataSource(m_source.get());
    limited.setDataField(QStringLiteral("LXRDH1"));
    // LXRDH1 allows 40 characters: 60 sevens leave 40, and 41 wide characters leave 40 whole ones,
    // none cut in half.
    limited.setPlainText(QString(60, QLatin1Char('7')));
    QCOMPARE(limited.toPlainText().size(), 40);
    m_ds->post();
    QCOMPARE(m_ds->state(), DataSet::State::Browse);

    // Characters, not UTF-16 units: forty wide ones fit, and none is cut in half.
    const QString wide = QString::fromUcs4(U"\U00020000");
    limited.setPlainText(wide.repeated(41));
    QCOMPARE(limited.toPlainText(), wide.repeated(40));
    m_ds->post();
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    QCOMPARE(stored(QStringLiteral("LXRDH1"), 1), QVariant(wide.repeated(40)));
}

void TestDataBoxes::popupHooksAndWriteOnClose()
{
    DbPopupEdit box;
    QLabel panel(QStringLiteral("选项"));
    box.setPopupWidget(&panel);
    box.setDataSource(m_source.get());
    box.setDataField(QStringLiteral("ZWHJ"));
    int opened = 0;
    bool refuse = true;
    box.setOpenHook([&] { ++opened; });
    // The close hook can refuse by setting accept to false. While refuse is true, closePopup
    // leaves the panel open; only an accepted close writes the text into the set.
    box.setCloseHook([&](bool &accept) { accept = !refuse; });
    box.show();
    box.openPopup();
    QCOMPARE(opened, 1);
    QVERIFY(box.isPopupOpen());
    box.setText(QStringLiteral("学校,医院"));
    box.closePopup();
    QVERIFY(box.isPopupOpen());
    refuse = false;
    box.closePopup();
    QVERIFY(!box.isPopupOpen());
    QCOMPARE(m_ds->value(QStringLiteral("ZWHJ")).toString(), QStringLiteral("学校,医院"));
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("ZWHJ"), 1), QVariant(QStringLiteral("学校,医院")));

    // A read-only box does not open its panel, so the panel cannot change the field.
    box.setDataReadOnly(true);
    // Once read-only, openPopup does nothing, and the open hook does not run again.
    box.openPopup();
    QVERIFY(!box.isPopupOpen());
    QCOMPARE(opened, 1);
}

void TestDataBoxes::dateBoxCalendar()
{
    DbDateEdit box;
    box.setDataSource(m_source.get());
    box.setDataField(QStringLiteral("JGRQ"));
    QCOMPARE(box.text(), QStringLiteral("2020-05-01"));
    box.show();
    box.openPopup();
    auto *calendar = box.findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    // The calendar opens on the field's date. Clicking a day closes the popup and writes the date
    // as yyyy-MM-dd.
    QCOMPARE(calendar->selectedDate(), QDate(2020, 5, 1));
    emit calendar->clicked(QDate(2022, 1, 9));
    QVERIFY(!box.isPopupOpen());
    QCOMPARE(box.text(), QStringLiteral("2022-01-09"));
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("JGRQ"), 1), QVariant(QStringLiteral("2022-01-09")));
}

void TestDataBoxes::calculatorBox()
{
    DbCalcEdit box;
    box.setDisplayFormat(QStringLiteral("#0.00"));
    box.setDataSource(m_source.get());
    box.setDataField(QStringLiteral("ZJ"));
    box.show();
    box.openPopup();
    // The calculator starts from the field's value without the display format: "1200". Then 1200 ×
    // 3 / 100 gives 36, which is stored as 36.0 and shown as "36.00" through the format.
    QCOMPARE(box.calculatorDisplay(), QStringLiteral("1200"));
    for (const char *k : {"*", "3", "/", "1", "0", "0", "="})
        box.pressCalculatorKey(QString::fromLatin1(k));
    QCOMPARE(box.calculatorDisplay(), QStringLiteral("36"));
    box.setText(box.calculatorDisplay());
    box.closePopup();
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("ZJ"), 1), QVariant(36.0));
    QCOMPARE(box.text(), QStringLiteral("36.00"));
}

QTEST_MAIN(TestDataBoxes)
#include "TestDataBoxes.moc"
