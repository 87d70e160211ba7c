/*
 * Tests the TBaseInfoFm window: its fifteen tabs and its limit to the administrator, the user grid
 * with default rights, hashed passwords and their length limit, per-user rights ticks, user
 * deletion, the branch list, the lookup-table pages and how their rows reach the listing windows,
 * page switching, the commission rate, company details and options. init registers factories for
 * this window and three listing windows under their command names, so command()->trigger() and
 * openChild can build them. Most tests open the window through open(), drive records through the
 * navigator with press(), and write cells through the grid model's setData as an editor would.
 * cleanup frees the popup dialog before it stops the main window.
 */
#include "admin/BaseInfoForm.h"
#include "admin/Login.h"
#include "admin/LoginDialog.h"
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "components/widgets/GridDelegates.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/PasswordHash.h"
#include "listings/PopupDlg.h"
#include "listings/RentalManageForm.h"
#include "listings/RequestManageForm.h"
#include "listings/SaleManageForm.h"
#include "support/MainWindowFixture.h"
#include "support/PasswordLengths.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace brel;
using namespace brel::test;

class TestBaseInfo : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesAndGating();
    void newUserGetsDefaultRights();
    void passwordStoredAsLoginHash();
    void passwordLength_data();
    void passwordLength();
    void ticksKeptAcrossUserMoves();
    void deleteTakesRightsAlong();
    void branchListWithoutRepeats();
    void lookupPageRowsOffered_data();
    void lookupPageRowsOffered();
    void pageChangeRereadsAndKeepsTyping();
    void commissionRateReadByNextRentalWindow();
    void companyDetailsSaved();
    void optionsTakeEffect();
    void screenshots();

private:
    // The dynamic_cast gives nullptr when the current child is no TBaseInfoFm. The QPointer turns
    // null if the window is deleted. Tests call open() again after offered(), because offered()
    // opens other windows.
    TBaseInfoFm *open();
    // Inserts straight into TbUser with an empty YHMM and the given branch in SSFD, then creates
    // the user's default rights, three rows as newUserGetsDefaultRights shows. Returns the new ID.
    qint64 addUser(const QString &name, const QString &branch = QString());
    // The argument follows "SELECT COUNT(*) AS N FROM ", so it is a table name with an optional
    // WHERE clause, for example count("TbRes WHERE YHID=?", {id}).
    int count(const QString &sql, const QVariantList &values = {});
    /// Writes text into a cell as an editor of the grid would.
    void setCell(DataGrid *grid, int row, const QString &field, const QString &text);
    QString cellText(DataGrid *grid, int row, const QString &field);
    /// Opens the cell's editor as a double click does; nullptr when there is none.
    template <typename T> T *openEditor(DataGrid *grid, const QModelIndex &index);
    void press(DataNavigator::Button button) { m_form->pressNavigator(button); }
    /// What the listing windows offer for a lookup table's entries.
    QStringList offered(const QString &where);

    QPointer<TBaseInfoFm> m_window;
};

void TestBaseInfo::init()
{
    startMainWindow();
    TMainFm::registerChild(QStringLiteral("atBaseInfo"), [](QWidget *parent) { return new TBaseInfoFm(parent); });
    TMainFm::registerChild(QStringLiteral("atRentalManage"),
                           [](QWidget *parent) { return new TRentalManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atSaleManage"), [](QWidget *parent) { return new TSaleManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atQBuyManage"), [](QWidget *parent) { return new TQBuyManageFm(parent); });
}

void TestBaseInfo::cleanup()
{
    FreePopupDlg();
    stopMainWindow();
}

TBaseInfoFm *TestBaseInfo::open()
{
    command("atBaseInfo")->trigger();
    m_window = dynamic_cast<TBaseInfoFm *>(m_form->CurrentChild());
    return m_window;
}

qint64 TestBaseInfo::addUser(const QString &name, const QString &branch)
{
    const qint64 id = insertRow(
        *m_dm, QStringLiteral("TbUser"),
        {{QStringLiteral("YHXM"), name}, {QStringLiteral("YHMM"), QString()}, {QStringLiteral("SSFD"), branch}});
    CreateDefaultRights(int(id));
    return id;
}

int TestBaseInfo::count(const QString &sql, const QVariantList &values)
{
    return m_dm->GetValue(Sql(QStringLiteral("SELECT COUNT(*) AS N FROM ") + sql, values), QStringLiteral("N")).toInt();
}

void TestBaseInfo::setCell(DataGrid *grid, int row, const QString &field, const QString &text)
{
    // The editable flag is checked first, so a write to a read-only column fails the test.
    const QModelIndex index = grid->model()->index(row, grid->columnOfField(field));
    QVERIFY(grid->model()->flags(index) & Qt::ItemIsEditable);
    QVERIFY(grid->model()->setData(index, text));
}

QString TestBaseInfo::cellText(DataGrid *grid, int row, const QString &field)
{
    // Reads the display text, which is what the grid shows, for example "50.00" for a money value.
    return grid->model()->index(row, grid->columnOfField(field)).data().toString();
}

template <typename T> T *TestBaseInfo::openEditor(DataGrid *grid, const QModelIndex &index)
{
    // Editors closed before are only scheduled for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    grid->setCurrentIndex(index);
    grid->edit(index);
    // Returns the first visible editor of type T. It gives nullptr when the cell opened no editor,
    // or one of another type.
    for (T *editor : grid->viewport()->findChildren<T *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

QStringList TestBaseInfo::offered(const QString &where)
{
    QStringList out;
    // "branch" reads the list on the window's first page. Any other value is "command:objectName"
    // of a listing window.
    if (where == QLatin1String("branch")) {
        if (!open() || !m_window->showPage(0))
            return {};
        return m_window->branchList()->items();
    }
    const QStringList parts = where.split(QLatin1Char(':'));
    if (!m_form->openChild(parts.at(0)))
        return {};
    TChildFm *child = m_form->CurrentChild();
    // A pick box gives its items directly. A popup edit needs a row being entered: the row is
    // added, the popup opened and read, then the row cancelled so nothing is saved.
    if (auto *pick = child->findChild<DbPickBox *>(parts.at(1))) {
        for (int i = 0; i < pick->count(); ++i)
            out << pick->itemText(i);
    } else if (auto *popup = child->findChild<DbPopupEdit *>(parts.at(1))) {
        // The popup opens on a row being entered.
        command("btnAdd")->trigger();
        popup->openPopup();
        out = GetPopupDlg()->entries();
        popup->closePopup();
        command("btnCancel")->trigger();
    }
    // Empty when the box is found as neither kind.
    return out;
}

// The window replaces its placeholder, shows the fifteen tabs and is the administrator's alone.
void TestBaseInfo::pagesAndGating()
{
    // The fixture starts as the administrator, so the command is enabled.
    QVERIFY(command("atBaseInfo")->isEnabled());
    QVERIFY(open());
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(m_form->lbCaption->text(), QStringLiteral("系统参数"));
    const QStringList tabs = {"登录用户", "佣金比例", "企业信息", "房型",     "房屋朝向",
                              "区域",     "装修情况", "房屋设施", "周围环境", "贷款银行登记",
                              "产权证头", "付款方式", "产别",     "项目设置", "分店设置"};
    QCOMPARE(m_window->pcBaseInfo->count(), tabs.size());
    for (int k = 0; k < tabs.size(); ++k)
        QCOMPARE(m_window->pcBaseInfo->tabText(k), tabs.at(k));
    QCOMPARE(m_window->currentPage(), 0);
    // On the first page the navigator works on the users query.
    QCOMPARE(m_dm->dsNavigator->dataSet(), m_window->users()->QUser);

    const QStringList rightsCaptions = {"功能名称", "浏览权限", "新增权限", "修改权限",
                                        "删除权限", "打印权限", "电话权限", "管理权限"};
    for (int c = 0; c < rightsCaptions.size(); ++c)
        QCOMPARE(m_window->dgRes->model()->headerData(c, Qt::Horizontal).toString(), rightsCaptions.at(c));
    QVERIFY(!m_window->dgUser->isColumnVisible(m_window->dgUser->columnOfField(QStringLiteral("YHDM"))));

    // Both users get the same rights string, yet only the second keeps the command. Access follows
    // the user, not the rights string.
    setUser(2, QStringLiteral("lisi"), QString(), "amdptg");
    m_form->ApplyRights();
    QVERIFY(!command("atBaseInfo")->isEnabled());
    setUser(1, QStringLiteral("admin"), QString(), "amdptg");
    m_form->ApplyRights();
    QVERIFY(command("atBaseInfo")->isEnabled());
}

void TestBaseInfo::newUserGetsDefaultRights()
{
    addUser(QStringLiteral("lisi"));
    QVERIFY(open());
    DataSet *users = m_window->users()->QUser;
    // The administrator is never listed.
    QCOMPARE(users->recordCount(), 1);
    QCOMPARE(users->asText(QStringLiteral("YHXM")), QStringLiteral("lisi"));

    press(DataNavigator::Insert);
    QCOMPARE(users->state(), DataSet::State::Insert);
    // A user without a login name is not saved.
    press(DataNavigator::Post);
    QCOMPARE(m_messages->lastText(), notEmptyMessage(QStringLiteral("用户登录名")));
    QCOMPARE(users->state(), DataSet::State::Insert);
    setCell(m_window->dgUser, users->recNo(), QStringLiteral("YHXM"), QStringLiteral("lisi"));
    // A name already taken is refused as well.
    press(DataNavigator::Post);
    QCOMPARE(m_messages->lastText(), QStringLiteral("用户登录名“lisi”已经存在，请换一个。"));
    setCell(m_window->dgUser, users->recNo(), QStringLiteral("YHXM"), QStringLiteral("wangwu"));
    press(DataNavigator::Post);
    QCOMPARE(users->state(), DataSet::State::Browse);

    const qint64 id = users->currentId();
    // The administrator has ID 1, so a new user's ID is above it.
    QVERIFY(id > 1);
    QCOMPARE(count(QStringLiteral("TbRes WHERE YHID=?"), {id}), 3);
    // All three default rows carry every one of the seven rights.
    QCOMPARE(count(QStringLiteral("TbRes WHERE YHID=? AND LLQX=1 AND XZQX=1 AND XGQX=1 AND SCQX=1 AND DYQX=1 "
                                  "AND DHQX=1 AND GLQX=1"),
                   {id}),
             3);
    // Shown at once below the new user, in group order.
    DataSet *rights = m_window->users()->QRes;
    // The rights grid follows the new user at once, with the groups in Sort order 1 to 3.
    QCOMPARE(rights->recordCount(), 3);
    const QStringList groups = {"房屋出租", "房屋出售", "求租求购"};
    for (int n = 0; n < 3; ++n) {
        QCOMPARE(cellText(m_window->dgRes, n, QStringLiteral("ZYMC")), groups.at(n));
        QCOMPARE(rights->valueAt(n, rights->fieldIndex(QStringLiteral("Sort"))).toInt(), n + 1);
    }
    // The group name is the program's: it cannot be typed over.
    QVERIFY(!openEditor<QLineEdit>(m_window->dgRes, m_window->dgRes->model()->index(0, 0)));
}

void TestBaseInfo::passwordStoredAsLoginHash()
{
    const qint64 id = addUser(QStringLiteral("lisi"));
    QVERIFY(open());
    DataGrid *grid = m_window->dgUser;
    const QModelIndex cell = grid->model()->index(0, grid->columnOfField(QStringLiteral("YHMM")));

    // Typed twice, so the second password must replace the first.
    for (const QString &typed : {QStringLiteral("Mima12"), QStringLiteral("xinmima")}) {
        auto *editor = openEditor<QLineEdit>(grid, cell);
        QVERIFY(editor);
        // The editor never starts with what is stored.
        QCOMPARE(editor->text(), QString());
        QCOMPARE(editor->echoMode(), QLineEdit::Password);
        QTest::keyClicks(editor, typed);
        // Return commits the editor to the model, and Post saves the row.
        QTest::keyClick(editor, Qt::Key_Return);
        press(DataNavigator::Post);

        const QString stored =
            m_dm->GetValue(Sql(QStringLiteral("SELECT YHMM FROM TbUser WHERE ID=?"), {id}), QStringLiteral("YHMM"));
        QVERIFY2(PasswordHash::isHashed(stored), qPrintable(stored));
        // The check succeeds with the typed text in upper case too.
        QVERIFY(checkUserPassword(int(id), typed.toUpper()));
        QVERIFY(!checkUserPassword(int(id), QStringLiteral("wrong")));
        // Shown as "*", and the shown text is all there is to copy.
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), QStringLiteral("*"));
        grid->setCurrentIndex(cell);
        QTest::keySequence(grid, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("*"));
    }

    // Leaving the editor without typing keeps the password.
    const QString before =
        m_dm->GetValue(Sql(QStringLiteral("SELECT YHMM FROM TbUser WHERE ID=?"), {id}), QStringLiteral("YHMM"));
    // Return in an untouched editor, followed by a change to another column, must leave the stored
    // hash as it was.
    QLineEdit *untouched = openEditor<QLineEdit>(grid, cell);
    QVERIFY(untouched);
    QTest::keyClick(untouched, Qt::Key_Return);
    setCell(grid, 0, QStringLiteral("YHXM"), QStringLiteral("lisi2"));
    press(DataNavigator::Post);
    QCOMPARE(m_dm->GetValue(Sql(QStringLiteral("SELECT YHMM FROM TbUser WHERE ID=?"), {id}), QStringLiteral("YHMM")),
             before);
    QVERIFY(checkUserPassword(int(id), QStringLiteral("xinmima")));
}

void TestBaseInfo::passwordLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("fits");
    // The rows come from a shared helper with columns password and fits.
    test::addPasswordLengthRows();
}

// The password column takes a password whole, up to the limit it states,
// and the login dialog then takes the same password; a longer one is
// refused with the limit named and the row stays open for a correction.
void TestBaseInfo::passwordLength()
{
    QFETCH(QString, password);
    QFETCH(bool, fits);
    const qint64 id = addUser(QStringLiteral("lisi"));
    QVERIFY(open());
    DataGrid *grid = m_window->dgUser;
    const QModelIndex cell = grid->model()->index(0, grid->columnOfField(QStringLiteral("YHMM")));
    auto *editor = openEditor<QLineEdit>(grid, cell);
    QVERIFY(editor);
    // The tooltip names the limit that the refusal message repeats.
    QCOMPARE(editor->toolTip(), QStringLiteral("最多64个字符"));
    QTest::keyClicks(editor, password);
    // The editor takes the whole text, so an over-long password reaches the check on Post.
    QCOMPARE(editor->text(), password);
    QTest::keyClick(editor, Qt::Key_Return);
    // Cleared so that only the messages from Post are compared.
    m_messages->clear();
    press(DataNavigator::Post);
    const QString stored =
        m_dm->GetValue(Sql(QStringLiteral("SELECT YHMM FROM TbUser WHERE ID=?"), {id}), QStringLiteral("YHMM"));

    // A refused password leaves the row in Edit and the stored value still empty, as addUser wrote
    // it.
    if (!fits) {
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("密码不能超过64个字符，请重新输入。")});
        QCOMPARE(m_window->users()->QUser->state(), DataSet::State::Edit);
        QCOMPARE(stored, QString());
        // Cancel leaves the row clean for cleanup.
        press(DataNavigator::Cancel);
        return;
    }
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY2(PasswordHash::isHashed(stored), qPrintable(stored));
    // The login dialog picks the user by item data equal to the ID. The accepted login makes that
    // user current.
    TLoginDlg login(true, m_form);
    login.edCode->setCurrentIndex(login.edCode->findData(int(id)));
    login.edPassword->setText(password);
    login.btnOk->click();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(CurrentUser.Id, int(id));
}

void TestBaseInfo::ticksKeptAcrossUserMoves()
{
    const qint64 first = addUser(QStringLiteral("lisi"));
    const qint64 second = addUser(QStringLiteral("wangwu"));
    QVERIFY(open());
    DataGrid *grid = m_window->dgRes;
    // Resized and laid out so the cells have real rectangles to click.
    grid->resize(900, 200);
    QCoreApplication::processEvents();
    const int add = grid->columnOfField(QStringLiteral("XZQX"));
    const int print = grid->columnOfField(QStringLiteral("DYQX"));

    // A click on the box unticks it, the space bar on the next one too.
    const QModelIndex addCell = grid->model()->index(1, add);
    // Rights start ticked, so a click unticks the add box of row 1, which then shows 否.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(addCell).center());
    QVERIFY(!CheckColumnDelegate::isTicked(addCell));
    QCOMPARE(addCell.data().toString(), QStringLiteral("否"));
    const QModelIndex printCell = grid->model()->index(2, print);
    grid->setCurrentIndex(printCell);
    QTest::keyClick(grid, Qt::Key_Space);
    QVERIFY(!CheckColumnDelegate::isTicked(printCell));

    // Moves between the two users three times. Each return to the first user shows its changed
    // ticks, and the second user's stay ticked.
    for (int i = 0; i < 3; ++i) {
        press(DataNavigator::Next);
        QCOMPARE(m_window->users()->QUser->currentId(), second);
        QVERIFY(CheckColumnDelegate::isTicked(grid->model()->index(1, add)));
        press(DataNavigator::Prior);
        QCOMPARE(m_window->users()->QUser->currentId(), first);
        QVERIFY(!CheckColumnDelegate::isTicked(grid->model()->index(1, add)));
        QVERIFY(!CheckColumnDelegate::isTicked(grid->model()->index(2, print)));
    }
    // Row 1 is the group with Sort 2 and row 2 the one with Sort 3. The whole table holds exactly
    // these two unticked rights.
    QCOMPARE(count(QStringLiteral("TbRes WHERE YHID=? AND Sort=2 AND XZQX=0"), {first}), 1);
    QCOMPARE(count(QStringLiteral("TbRes WHERE YHID=? AND Sort=3 AND DYQX=0"), {first}), 1);
    QCOMPARE(count(QStringLiteral("TbRes WHERE XZQX=0 OR DYQX=0")), 2);

    // Ticked again, and the user logging in next time gets exactly that.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, add)).center());
    // LoadRights reads the stored rights, so the click just made has already been written.
    LoadRights(int(first));
    QVERIFY(CurrentUser.Res[2].XZQX);
    QVERIFY(!CurrentUser.Res[3].DYQX);
}

void TestBaseInfo::deleteTakesRightsAlong()
{
    const qint64 kept = addUser(QStringLiteral("lisi"));
    const qint64 gone = addUser(QStringLiteral("wangwu"));
    QVERIFY(open());
    QVERIFY(m_window->users()->QUser->locate(gone));

    // A delete the engine refuses leaves the user and its rights.
    m_dm->ExecSql(Sql("CREATE TRIGGER KeepUsers BEFORE DELETE ON TbUser BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    m_messages->setNextAnswer(Messages::Answer::Ok);
    // The engine's error comes out of press().
    QVERIFY_THROWS_EXCEPTION(EngineError, press(DataNavigator::Delete));
    QVERIFY(m_messages->texts().contains(QStringLiteral("确定要删除记录吗？")));
    QCOMPARE(count(QStringLiteral("TbUser WHERE ID=?"), {gone}), 1);
    // The user and its three rights rows all remain, and no transaction is left open.
    QCOMPARE(count(QStringLiteral("TbRes WHERE YHID=?"), {gone}), 3);
    QVERIFY(!m_dm->DbBase->inTransaction());

    m_dm->ExecSql(Sql("DROP TRIGGER KeepUsers"));
    m_messages->setNextAnswer(Messages::Answer::Ok);
    // Once the trigger is dropped, the delete removes the user and its rights together. The
    // remaining user's rights show in the grid.
    press(DataNavigator::Delete);
    QCOMPARE(count(QStringLiteral("TbUser WHERE ID=?"), {gone}), 0);
    QCOMPARE(count(QStringLiteral("TbRes WHERE YHID=?"), {gone}), 0);
    QCOMPARE(count(QStringLiteral("TbRes WHERE YHID=?"), {kept}), 3);
    QCOMPARE(m_window->users()->QRes->recordCount(), 3);
}

void TestBaseInfo::branchListWithoutRepeats()
{
    // A repeated name and an empty one are inserted. The list keeps each non-empty name once, in
    // the order first seen.
    for (const char *name : {"东城店", "西城店", "东城店", ""})
        insertRow(*m_dm, QStringLiteral("TbBranch"), {{QStringLiteral("FDMC"), QString::fromUtf8(name)}});
    addUser(QStringLiteral("lisi"), QStringLiteral("东城店"));
    addUser(QStringLiteral("wangwu"));
    QVERIFY(open());
    const QStringList expected = {"东城店", "西城店"};
    for (int i = 0; i < 4; ++i) {
        // Next, Prior, Next, Prior: the list stays the same after every move.
        press(i % 2 ? DataNavigator::Prior : DataNavigator::Next);
        QCOMPARE(m_window->branchList()->items(), expected);
    }

    // A branch added on its page is offered on the next move; choosing one writes it.
    insertRow(*m_dm, QStringLiteral("TbBranch"), {{QStringLiteral("FDMC"), QStringLiteral("南城店")}});
    // The move re-reads the list and lands on wangwu, the user whose branch is set below.
    press(DataNavigator::Next);
    QCOMPARE(m_window->branchList()->items(), (QStringList{"东城店", "西城店", "南城店"}));
    DataGrid *grid = m_window->dgUser;
    const QModelIndex branch =
        grid->model()->index(m_window->users()->QUser->recNo(), grid->columnOfField(QStringLiteral("SSFD")));
    auto *box = openEditor<QComboBox>(grid, branch);
    QVERIFY(box);
    // The empty choice followed by the three branches.
    QCOMPARE(box->count(), 4); // the empty choice first
    box->setCurrentIndex(box->findText(QStringLiteral("南城店")));
    QTest::keyClick(box, Qt::Key_Return);
    press(DataNavigator::Post);
    QCOMPARE(
        count(QStringLiteral("TbUser WHERE YHXM=? AND SSFD=?"), {QStringLiteral("wangwu"), QStringLiteral("南城店")}),
        1);
}

void TestBaseInfo::lookupPageRowsOffered_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    // Rows with an empty where (pages 9 and 11) check only the table.
    QTest::addColumn<QString>("where"); ///< command:box of a listing window, "branch", or "" for none yet
    QTest::newRow("房型") << 3 << "TbStyle"
                          << "FX"
                          << "房型"
                          << "atRentalManage:edFX";
    QTest::newRow("房屋朝向") << 4 << "TbDirection"
                              << "CX"
                              << "朝向"
                              << "atRentalManage:edCX";
    QTest::newRow("区域") << 5 << "TbArea"
                          << "QY"
                          << "区域"
                          << "atSaleManage:edQY";
    QTest::newRow("装修情况") << 6 << "TbFitment"
                              << "ZXQK"
                              << "装修情况"
                              << "atQBuyManage:edZXQK";
    QTest::newRow("房屋设施") << 7 << "TbEquip"
                              << "FWSS"
                              << "房屋设施"
                              << "atRentalManage:edFWSS";
    QTest::newRow("周围环境") << 8 << "TbAmbience"
                              << "ZWHJ"
                              << "周围环境"
                              << "atSaleManage:edZWHJ";
    QTest::newRow("贷款银行登记") << 9 << "TbBank"
                                  << "YHMC"
                                  << "银行名称"
                                  << "";
    QTest::newRow("产权证头") << 10 << "TbPropertyId"
                              << "CQZH"
                              << "产权证号"
                              << "atRentalManage:edCQZH";
    QTest::newRow("付款方式") << 11 << "TbPayMode"
                              << "FKFS"
                              << "付款方式"
                              << "";
    QTest::newRow("产别") << 12 << "TbPropertyType"
                          << "CB"
                          << "产权类别"
                          << "atSaleManage:edCB";
    QTest::newRow("分店设置") << 14 << "TbBranch"
                              << "FDMC"
                              << "分店名称"
                              << "branch";
}

void TestBaseInfo::lookupPageRowsOffered()
{
    QFETCH(int, page);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, where);
    const QString first = QStringLiteral("测试条目"), changed = QStringLiteral("改过的条目");
    // Counts the rows whose field equals the text.
    auto stored = [&](const QString &text) {
        return count(table + QStringLiteral(" WHERE ") + field + QStringLiteral("=?"), {text});
    };

    QVERIFY(open());
    QVERIFY(m_window->showPage(page));
    DataGrid *grid = m_window->pageGrid(page);
    QVERIFY(grid);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), caption);
    // Showing a page binds the navigator to that page's query.
    QCOMPARE(m_dm->dsNavigator->dataSet(), m_window->pageQuery());
    QVERIFY(command("btnAdd")->isEnabled());

    // Added.
    command("btnAdd")->trigger();
    DataSet *rows = m_window->pageQuery();
    setCell(grid, rows->recNo(), field, first);
    command("btnSave")->trigger();
    QCOMPARE(stored(first), 1);
    // offered() opens another window, so open() is called again before the next step.
    if (!where.isEmpty())
        QVERIFY(offered(where).contains(first));

    // Changed.
    QVERIFY(open());
    QVERIFY(m_window->showPage(page));
    grid = m_window->pageGrid(page);
    rows = m_window->pageQuery();
    QVERIFY(rows->locate(field, first));
    setCell(grid, rows->recNo(), field, changed);
    command("btnSave")->trigger();
    QCOMPARE(stored(first), 0);
    QCOMPARE(stored(changed), 1);
    if (!where.isEmpty()) {
        const QStringList now = offered(where);
        QVERIFY(now.contains(changed));
        QVERIFY(!now.contains(first));
    }

    // Deleted.
    QVERIFY(open());
    QVERIFY(m_window->showPage(page));
    rows = m_window->pageQuery();
    QVERIFY(rows->locate(field, changed));
    // Answers the delete question with OK.
    m_messages->setNextAnswer(Messages::Answer::Ok);
    command("btnDel")->trigger();
    QCOMPARE(stored(changed), 0);
    if (!where.isEmpty())
        QVERIFY(!offered(where).contains(changed));
}

void TestBaseInfo::pageChangeRereadsAndKeepsTyping()
{
    QVERIFY(open());
    QVERIFY(m_window->showPage(3));
    DataSet *rows = m_window->pageQuery();
    // The 房型 page starts with no rows.
    QCOMPARE(rows->recordCount(), 0);

    // Rows written elsewhere show when the page is shown again: its query is new.
    insertRow(*m_dm, QStringLiteral("TbStyle"), {{QStringLiteral("FX"), QStringLiteral("一室一厅")}});
    // The query already open does not see the inserted row. Only a page shown again gets a new
    // query.
    QCOMPARE(rows->recordCount(), 0);
    QVERIFY(m_window->showPage(4));
    QVERIFY(m_window->showPage(3));
    QVERIFY(m_window->pageQuery() != nullptr);
    QCOMPARE(m_window->pageQuery()->recordCount(), 1);

    // A typed row is saved on leaving the page, not lost.
    command("btnAdd")->trigger();
    setCell(m_window->pageGrid(3), m_window->pageQuery()->recNo(), QStringLiteral("FX"), QStringLiteral("两室一厅"));
    // Leaving the page saves the typed row, giving two rows.
    QVERIFY(m_window->showPage(5));
    QCOMPARE(count(QStringLiteral("TbStyle")), 2);

    // An empty entry is refused and keeps the page where it is.
    QVERIFY(m_window->showPage(3));
    command("btnAdd")->trigger();
    // An empty new row refuses the switch, with the not-empty message for 房型. Both the page index
    // and the tab stay at 3.
    QVERIFY(!m_window->showPage(5));
    QCOMPARE(m_messages->lastText(), notEmptyMessage(QStringLiteral("房型")));
    QCOMPARE(m_window->currentPage(), 3);
    QCOMPARE(m_window->pcBaseInfo->currentIndex(), 3);
    // Cancel removes the empty row, and page 0 then binds the navigator to the users again.
    command("btnCancel")->trigger();
    QVERIFY(m_window->showPage(0));
    QCOMPARE(m_dm->dsNavigator->dataSet(), m_window->users()->QUser);
    QCOMPARE(count(QStringLiteral("TbStyle")), 2);
}

void TestBaseInfo::commissionRateReadByNextRentalWindow()
{
    QVERIFY(open());
    QVERIFY(m_window->showPage(1));
    DataGrid *grid = m_window->pageGrid(1);
    DataSet *rows = m_window->pageQuery();
    // The row with ID 3 holds 50.00.
    QVERIFY(rows->locate(3));
    // A currency value shown as a plain number.
    QCOMPARE(cellText(grid, rows->recNo(), QStringLiteral("CSZ")), QStringLiteral("50.00"));
    // The rates are read by row number: none is added or deleted here.
    QVERIFY(!command("btnAdd")->isEnabled());
    QVERIFY(!command("btnDel")->isEnabled());

    setCell(grid, rows->recNo(), QStringLiteral("CSZ"), QStringLiteral("120"));
    command("btnSave")->trigger();
    // A rate of 120 is refused with the incorrect-value message, and 3.5 is accepted.
    QCOMPARE(m_messages->lastText(), incorrectMessage(QStringLiteral("参数值(%)")));
    setCell(grid, rows->recNo(), QStringLiteral("CSZ"), QStringLiteral("3.5"));
    command("btnSave")->trigger();
    QCOMPARE(rows->state(), DataSet::State::Browse);
    QCOMPARE(cellText(grid, rows->recNo(), QStringLiteral("CSZ")), QStringLiteral("3.50"));

    QVERIFY(m_form->openChild(QStringLiteral("atRentalManage")));
    auto *rental = dynamic_cast<TRentalManageFm *>(m_form->CurrentChild());
    QVERIFY(rental);
    // The next rental window holds the saved 3.5 as Money::fromRaw(35000) and states it in lbRate.
    QCOMPARE(rental->CommissionRate, Money::fromRaw(35000));
    QCOMPARE(rental->findChild<QLabel *>(QStringLiteral("lbRate"))->text(), QStringLiteral("当前佣金比例为3.50%"));
}

void TestBaseInfo::companyDetailsSaved()
{
    QVERIFY(open());
    QVERIFY(m_window->showPage(2));
    // The record buttons have nothing to act on here.
    QVERIFY(!command("btnAdd")->isEnabled());
    auto *name = m_window->findChild<DbEdit *>(QStringLiteral("edQYMC"));
    auto *phone = m_window->findChild<DbEdit *>(QStringLiteral("edLXDH"));
    QVERIFY(name && phone);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("lbQYMC"))->buddy(), name);
    name->setFocus();
    typeText(name, QStringLiteral("蓝天房产"));
    phone->setFocus();
    typeText(phone, QStringLiteral("0571-88886666"));
    QTest::mouseClick(m_window->btnSaveCompany, Qt::LeftButton);
    QCOMPARE(m_dm->GetValue(Sql("SELECT QYMC FROM TbCompanyInfo WHERE ID=1"), QStringLiteral("QYMC")),
             QStringLiteral("蓝天房产"));
    QCOMPARE(m_dm->GetValue(Sql("SELECT LXDH FROM TbCompanyInfo WHERE ID=1"), QStringLiteral("LXDH")),
             QStringLiteral("0571-88886666"));
    // The save updates row 1 rather than inserting, so the table keeps a single row.
    QCOMPARE(count(QStringLiteral("TbCompanyInfo")), 1);
    QVERIFY(m_window->showPage(3));
    QVERIFY(m_window->showPage(2));
    // Leaving and coming back shows the saved name.
    QCOMPARE(name->text(), QStringLiteral("蓝天房产"));
}

void TestBaseInfo::optionsTakeEffect()
{
    QVERIFY(open());
    QVERIFY(m_window->showPage(13));
    QCOMPARE(m_window->cbZDSJH->isChecked(), SysOptions.ZDSJH);
    QVERIFY(!command("btnAdd")->isEnabled());

    struct Round {
        bool numbers, path, logging;
    };
    // Two rounds with opposite values, so each option is seen both on and off.
    for (const Round &r : {Round{false, true, true}, Round{true, false, false}}) {
        QVERIFY(open());
        QVERIFY(m_window->showPage(13));
        m_window->cbZDSJH->setChecked(r.numbers);
        m_window->cbXSLJ->setChecked(r.path);
        m_window->cbCZRZ->setChecked(r.logging);
        QTest::mouseClick(m_window->btnSaveSetings, Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("TbSetings WHERE ZDSJH=? AND XSLJ=? AND CZRZ=?"),
                       {int(r.numbers), int(r.path), int(r.logging)}),
                 1);
        // The caption follows at once.
        QCOMPARE(m_form->windowTitle().endsWith(WorkingFile), r.path);
        QVERIFY(m_form->windowTitle().startsWith(QStringLiteral("Quorvane-Brelvantov1.05")));

        // Numbering and logging follow in the next management window.
        const int logRows = count(QStringLiteral("TbLog"));
        QVERIFY(m_form->openChild(QStringLiteral("atRentalManage")));
        command("btnAdd")->trigger();
        const QString receipt =
            qobject_cast<RecordWindow *>(m_form->CurrentChild())->navigatorDataSet()->asText(QStringLiteral("SJH"));
        // With numbering on, a new rental gets receipt number 00000001. Without it, the number
        // stays empty.
        QCOMPARE(receipt, r.numbers ? QStringLiteral("00000001") : QString());
        command("btnCancel")->trigger();
        // Only a stored row is logged: not the new row cancelled, but a saved edit.
        QCOMPARE(count(QStringLiteral("TbLog")), logRows);
        test::insertRow(*m_dm, QStringLiteral("TbRental"),
                        {{QStringLiteral("SJH"), QStringLiteral("A1")},
                         {QStringLiteral("FWDZ"), QStringLiteral("解放路12号")},
                         {QStringLiteral("ZJ"), 1500.0},
                         {QStringLiteral("LXR"), QStringLiteral("王先生")},
                         {QStringLiteral("ZTW"), QStringLiteral("00")},
                         {QStringLiteral("LRR"), QStringLiteral("admin")},
                         {QStringLiteral("CZJG"), 0.0},
                         {QStringLiteral("YJJE"), 0.0}});
        command("btnRefresh")->trigger();
        command("btnEdit")->trigger();
        command("btnSave")->trigger();
        // One log row is added for the saved edit, and only when logging is on.
        QCOMPARE(count(QStringLiteral("TbLog")), logRows + (r.logging ? 1 : 0));
        // Empties TbRental so the next round starts with no rentals.
        m_dm->ExecSql(Sql("DELETE FROM TbRental"));
    }
}

void TestBaseInfo::screenshots()
{
    // When a path is set, each page is saved next to it with the page number before .png, for
    // example out.png becomes out-13.png.
    const QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
    for (const char *name : {"lisi", "wangwu"})
        addUser(QString::fromLatin1(name), QStringLiteral("东城店"));
    for (const char *text : {"一室一厅", "两室一厅", "三室两厅"})
        insertRow(*m_dm, QStringLiteral("TbStyle"), {{QStringLiteral("FX"), QString::fromUtf8(text)}});
    QVERIFY(open());
    for (int page : {0, 3, 2, 13}) {
        QVERIFY(m_window->showPage(page));
        // The window fills the client panel.
        QTRY_COMPARE(m_window->geometry(), m_window->parentWidget()->rect());
        QCoreApplication::processEvents();
        // The tabs all show their whole caption or scroll; nothing overlaps the grids.
        if (DataGrid *grid = page == 0 ? m_window->dgUser : m_window->pageGrid(page))
            QVERIFY(grid->isVisible() && grid->height() > 100);
        if (!out.isEmpty())
            QVERIFY(
                m_form->grab().save(QString(out).replace(QLatin1String(".png"), QStringLiteral("-%1.png").arg(page))));
    }
}

QTEST_MAIN(TestBaseInfo)
#include "TestBaseInfo.moc"
