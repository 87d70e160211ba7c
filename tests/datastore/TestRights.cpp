/*
 * Tests for the rights rules. Each test writes the global CurrentUser: its name YHXM, branch SSFD,
 * administrator Id and per-group ResRecord array Res, used at indexes 1 to 3. It then checks the
 * free functions that read that state: the record rules, gateOpen over the RightsGates table,
 * applyRightsTo on a window's named actions, and LoadRights/CreateDefaultRights against a blank
 * data file opened through TDM. Data-driven tests pair a _data slot that adds rows with a body
 * that fetches them, and cleanup resets CurrentUser after every row so no case inherits another's
 * rights. The rights helper turns a seven-letter flag string into a ResRecord, so expectations
 * read as letters.
 */
#include "datastore/DataModule.h"
#include "datastore/Rights.h"
#include "shell/ChildForm.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {

// One letter per right, in column order: L X G S D H M (browse, add, modify,
// delete, print, phone, manage); '-' for not granted.
ResRecord rights(const char *flags)
{
    // Only the seven rights members are set below; every other field of the record keeps its
    // default value.
    ResRecord r;
    // The pointers must follow the letter order L X G S D H M in the comment above, since flags[i]
    // sets members[i].
    bool ResRecord::*members[] = {&ResRecord::LLQX, &ResRecord::XZQX, &ResRecord::XGQX, &ResRecord::SCQX,
                                  &ResRecord::DYQX, &ResRecord::DHQX, &ResRecord::GLQX};
    // Callers must pass at least seven characters; any character other than '-' counts as granted,
    // so "XXXXXXX" gives the same record as "LXGSDHM".
    for (int i = 0; i < 7; ++i)
        r.*members[i] = flags[i] != '-';
    return r;
}

} // namespace

// Qt Test fixture: each private slot runs as a test, a slot ending in _data feeds rows to the slot
// of the same name, and cleanup runs after every row.
class TestRights : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void recordRules_data();
    void recordRules();
    void groupOutOfRange();
    void gates_data();
    void gates();
    void gateTableCoversEveryItem();
    void applyRightsToItems();
    void defaultRightsAndLoading();
    void loadingStartsFromNoRights_data();
    void loadingStartsFromNoRights();
    void defaultRightsInsideTheCallersTransaction_data();
    void defaultRightsInsideTheCallersTransaction();
    void windowsFindTheirGroupByName_data();
    void windowsFindTheirGroupByName();
};

// Runs after each test and each data row; CurrentUser is global state read by every rights
// function, so it must be reset here.
void TestRights::cleanup()
{
    CurrentUser = UserRecord();
}

// The user is always named 张三 in recordRules, so enteredBy 张三 means the user's own record and 李四
// another user's. The rows together show that the record's branch must equal the user's branch
// exactly, or nothing is allowed.
void TestRights::recordRules_data()
{
    QTest::addColumn<QString>("flags"); // the user's rights in group 2
    QTest::addColumn<QString>("userBranch");
    QTest::addColumn<QString>("branch"); // the record's
    QTest::addColumn<QString>("enteredBy");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("contacts");

    // With every right and a matching branch, even another user's record can be edited, deleted,
    // printed and have its contacts seen.
    QTest::newRow("all rights, own branch, other user") << "LXGSDHM"
                                                        << "东区"
                                                        << "东区"
                                                        << "李四" << true << true << true << true;
    QTest::newRow("all rights, other branch") << "LXGSDHM"
                                              << "东区"
                                              << "西区"
                                              << "张三" << false << false << false << false;
    // On the own record, G is enough to edit and S to delete without M; printing still needs D,
    // which this row lacks.
    QTest::newRow("modify without manage: own record") << "LXGS---"
                                                       << "东区"
                                                       << "东区"
                                                       << "张三" << true << true << false << true;
    // Another user's record under the same flags gets nothing: editing and deleting others'
    // records also need M.
    QTest::newRow("modify without manage: other's record") << "LXGS---"
                                                           << "东区"
                                                           << "东区"
                                                           << "李四" << false << false << false << false;
    // M without G or S grants neither edit nor delete of another's record, and without D or H no
    // print or contacts either.
    QTest::newRow("manage without modify") << "L-----M"
                                           << "东区"
                                           << "东区"
                                           << "李四" << false << false << false << false;
    // S with M deletes another's record; the missing G keeps editing closed.
    QTest::newRow("delete only") << "L--S--M"
                                 << "东区"
                                 << "东区"
                                 << "李四" << false << true << false << false;
    // Printing another's record needs only D, with no M.
    QTest::newRow("print only, other's record") << "L---D--"
                                                << "东区"
                                                << "东区"
                                                << "李四" << false << false << true << false;
    // Seeing another's contacts needs only H.
    QTest::newRow("phone right, other's record") << "L----H-"
                                                 << "东区"
                                                 << "东区"
                                                 << "李四" << false << false << false << true;
    // Two empty branches compare equal, so the record counts as the user's branch.
    QTest::newRow("empty branches are equal") << "LXGSDHM"
                                              << ""
                                              << ""
                                              << "李四" << true << true << true << true;
    // A user without a branch cannot act on a record that has one, even the user's own.
    QTest::newRow("empty user branch, branch record") << "LXGSDHM"
                                                      << ""
                                                      << "东区"
                                                      << "张三" << false << false << false << false;
    // The trailing space makes the branches differ: no trimming takes place.
    QTest::newRow("branch compare is exact") << "LXGSDHM"
                                             << "东区"
                                             << "东区 "
                                             << "张三" << false << false << false << false;
    // "张三 " is not "张三", so this counts as another's record and G without M no longer edits.
    QTest::newRow("user compare is exact") << "LXGS---"
                                           << "东区"
                                           << "东区"
                                           << "张三 " << false << false << false << false;
    // Contacts on the own record stay visible even with no rights at all.
    QTest::newRow("no rights, own record") << "-------"
                                           << "东区"
                                           << "东区"
                                           << "张三" << false << false << false << true;
}

// Checks all five record rules against group 2 for one row of recordRules_data.
void TestRights::recordRules()
{
    QFETCH(QString, flags);
    QFETCH(QString, userBranch);
    QFETCH(QString, branch);
    QFETCH(QString, enteredBy);
    CurrentUser.YHXM = QStringLiteral("张三");
    CurrentUser.SSFD = userBranch;
    // toLatin1 keeps one byte per letter, so position i of the string lines up with members[i] in
    // rights.
    CurrentUser.Res[2] = rights(flags.toLatin1().constData());
    // Group 1 grants everything: the rules must read the group asked for.
    CurrentUser.Res[1] = rights("LXGSDHM");

    QTEST(CanEditRecord(2, branch, enteredBy), "edit");
    QTEST(CanDeleteRecord(2, branch, enteredBy), "remove");
    QTEST(CanPrintRecord(2, branch, enteredBy), "print");
    QTEST(CanSeeContacts(2, branch, enteredBy), "contacts");
    // Adding depends only on group 2's X letter, never on branch or author: "LXGS---" gives true,
    // "L-----M" false.
    QCOMPARE(canAddRecord(2), flags[1] != QLatin1Char('-'));
}

// Group numbers outside 1 to 3 must be refused by every rule, even though all three real groups
// grant everything and the branch and author arguments are both null strings.
void TestRights::groupOutOfRange()
{
    CurrentUser.Res[1] = CurrentUser.Res[2] = CurrentUser.Res[3] = rights("LXGSDHM");
    for (int g : {0, 4, -1}) {
        QCOMPARE(CanEditRecord(g, QString(), QString()), false);
        QCOMPARE(CanDeleteRecord(g, QString(), QString()), false);
        QCOMPARE(CanPrintRecord(g, QString(), QString()), false);
        QCOMPARE(CanSeeContacts(g, QString(), QString()), false);
        QCOMPARE(canAddRecord(g), false);
    }
}

// Each row names a RightsGates entry by its item and side-bar tag and gives the state expected for
// a non-administrator (Id 2) or the administrator (Id 1).
void TestRights::gates_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("enabled");
    // The user: administrator or not; group 1 browse only, group 2 print
    // only, group 3 everything.
    for (int id : {1, 2}) {
        // The prefix keeps the row names unique across the two passes of the loop.
        const QByteArray who = id == 1 ? "admin: " : "user: ";
        QTest::newRow(who + "rental manage") << id << "msRentalManage" << 11 << true;
        QTest::newRow(who + "alert search") << id << "smAlertSearch" << 13 << true;
        // Rental print stays off for both users because group 1 has browse only; administrator
        // status does not open it.
        QTest::newRow(who + "rental print") << id << "smRentalPrint" << 0 << false;
        // Sale search is closed since group 2 lacks L, while sale print below opens on its D.
        QTest::newRow(who + "sale search") << id << "msSaleSearch" << 22 << false;
        QTest::newRow(who + "sale print") << id << "smSalePrint" << 0 << true;
        QTest::newRow(who + "buy search") << id << "msQBuySearch" << 34 << true;
        QTest::newRow(who + "request print") << id << "smRentalBuyPrint" << 0 << true;
        // Only Id 1 opens the data link and log entries, whatever the groups grant.
        QTest::newRow(who + "data link") << id << "msDataLink" << 51 << (id == 1);
        QTest::newRow(who + "log") << id << "msLog" << 55 << (id == 1);
        // Entries with an empty item exist only as side-bar tags; password and calculator are open
        // to both users.
        QTest::newRow(who + "password") << id << "" << 53 << true;
        QTest::newRow(who + "calculator") << id << "" << 42 << true;
    }
}

// Looks up the row's entry in RightsGates and checks gateOpen against the fixed rights set below.
void TestRights::gates()
{
    QFETCH(int, userId);
    QFETCH(QString, item);
    QFETCH(int, tag);
    QFETCH(bool, enabled);
    CurrentUser.Id = userId;
    CurrentUser.Res[1] = rights("L------");
    CurrentUser.Res[2] = rights("----D--");
    CurrentUser.Res[3] = rights("LXGSDHM");
    // Counts entries that match both item and tag; requiring exactly one catches a missing or
    // duplicated entry even when gateOpen answers correctly.
    int found = 0;
    for (const RightsGate &gate : RightsGates) {
        // gate.item is a C string; converting it lets an entry with an empty item match the empty
        // QString of the password and calculator rows.
        if (QString::fromLatin1(gate.item) == item && gate.sideBarTag == tag) {
            ++found;
            QCOMPARE(gateOpen(gate), enabled);
        }
    }
    QCOMPARE(found, 1);
}

// Sorting both lists makes the check ignore table order while still catching duplicates, since a
// repeated name or tag would lengthen its list.
void TestRights::gateTableCoversEveryItem()
{
    QStringList items;
    QList<int> tags;
    for (const RightsGate &gate : RightsGates) {
        // Testing the first character skips entries with an empty item, and a zero sideBarTag adds
        // no tag.
        if (*gate.item)
            items << QString::fromLatin1(gate.item);
        if (gate.sideBarTag)
            tags << gate.sideBarTag;
    }
    items.sort();
    std::sort(tags.begin(), tags.end());
    QCOMPARE(items,
             (QStringList{"msBaseInfo", "msData", "msDataLink", "msLog", "msQBuyManage", "msQBuySearch",
                          "msQRentalManage", "msQRentalSearch", "msRentalManage", "msRentalSearch", "msSaleManage",
                          "msSaleSearch", "smAlertSearch", "smRentalBuyPrint", "smRentalPrint", "smSalePrint"}));
    // The same sixteen tags must reach the callback in applyRightsToItems.
    QCOMPARE(tags, (QList<int>{11, 12, 13, 21, 22, 31, 32, 33, 34, 41, 42, 51, 52, 53, 54, 55}));
}

// Builds a window whose named actions sit both directly under it and one level down under a plain
// QObject.
void TestRights::applyRightsToItems()
{
    // A non-administrator with browse and print in group 1, nothing in group 2 and browse only in
    // group 3.
    CurrentUser.Id = 2;
    CurrentUser.Res[1] = rights("L---D--");
    CurrentUser.Res[2] = rights("-------");
    CurrentUser.Res[3] = rights("L------");
    QObject window;
    auto *menu = new QObject(&window);
    auto *rentalManage = new QAction(menu);
    rentalManage->setObjectName(QStringLiteral("msRentalManage"));
    auto *saleSearch = new QAction(menu);
    saleSearch->setObjectName(QStringLiteral("msSaleSearch"));
    auto *log = new QAction(&window);
    log->setObjectName(QStringLiteral("msLog"));
    auto *requestPrint = new QAction(&window);
    requestPrint->setObjectName(QStringLiteral("smRentalBuyPrint"));
    QMap<int, bool> side;
    // The callback keeps each reported tag's last state in side, so a size of sixteen means
    // sixteen distinct tags arrived.
    applyRightsTo(&window, [&](int tag, bool enabled) { side[tag] = enabled; });
    QCOMPARE(rentalManage->isEnabled(), true);
    // QAction starts enabled, so false here shows applyRightsTo reached an action nested under
    // menu, not only the window's direct children.
    QCOMPARE(saleSearch->isEnabled(), false);
    QCOMPARE(log->isEnabled(), false);
    // Request print stays off even though group 1 has D, because group 3 lacks D.
    QCOMPARE(requestPrint->isEnabled(), false);
    QCOMPARE(side.size(), 16);
    QCOMPARE(side.value(12), true);
    // Tag 21 is off because group 2 grants nothing.
    QCOMPARE(side.value(21), false);
    QCOMPARE(side.value(33), true);
    QCOMPARE(side.value(52), false);
    QCOMPARE(side.value(53), true);

    // Becoming administrator with browse in group 2 must turn actions back on, so applyRightsTo
    // sets enabled both ways rather than only disabling.
    CurrentUser.Id = 1;
    CurrentUser.Res[2] = rights("L------");
    // A null callback is accepted; only the actions are updated.
    applyRightsTo(&window, nullptr);
    QCOMPARE(saleSearch->isEnabled(), true);
    QCOMPARE(log->isEnabled(), true);
}

void TestRights::defaultRightsAndLoading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(path);
    TDM dm;
    dm.DbBase->open(path, TDM::Password);
    // User 7 exists in TbUser, and the blank file already holds the administrator's three TbRes
    // rows, counted below.
    dm.ExecSql(Sql("INSERT INTO TbUser (ID, YHXM) VALUES (7, 'clerk')"));
    // Stale rows of user 7 that the defaults replace.
    dm.ExecSql(Sql("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) "
                   "VALUES ('old',0,0,0,0,0,0,0,1,7)"));

    // Expected to replace the stale row: three rows remain for user 7, one per group, each with
    // every right set to 1.
    CreateDefaultRights(7);
    QCOMPARE(dm.GetValue(Sql("SELECT COUNT(*) AS N FROM TbRes WHERE YHID=7"), "N"), QStringLiteral("3"));
    // Each row joins name, Sort and the seven flags, so the rental row with Sort 1 and all rights
    // reads 房屋出租 + 1 + 1111111 = 房屋出租11111111.
    QCOMPARE(dm.GetValue(Sql("SELECT group_concat(ZYMC || Sort || LLQX || XZQX || XGQX || SCQX || DYQX || DHQX "
                             "|| GLQX, ',') AS V FROM (SELECT * FROM TbRes WHERE YHID=7 ORDER BY Sort)"),
                         "V"),
             QStringLiteral("房屋出租11111111,房屋出售21111111,求租求购31111111"));
    // The administrator's rows are untouched.
    QCOMPARE(dm.GetValue(Sql("SELECT COUNT(*) AS N FROM TbRes WHERE YHID=1"), "N"), QStringLiteral("3"));

    // Rows are matched to their group by name, whatever their Sort; only 1
    // counts as granted.
    dm.ExecSql(Sql("UPDATE TbRes SET Sort=4 - Sort, DYQX=2 WHERE YHID=7"));
    // Sale loses modify and requests lose browse, so each loaded group can be told apart from the
    // others.
    dm.ExecSql(Sql("UPDATE TbRes SET XGQX=0 WHERE YHID=7 AND ZYMC='房屋出售'"));
    dm.ExecSql(Sql("UPDATE TbRes SET LLQX=0 WHERE YHID=7 AND ZYMC='求租求购'"));
    // Sort now runs 3, 2, 1, but LoadRights places rows by ZYMC, so rental still lands in Res[1].
    LoadRights(7);
    QCOMPARE(CurrentUser.Res[1].ZYMC, QStringLiteral("房屋出租"));
    QCOMPARE(CurrentUser.Res[2].ZYMC, QStringLiteral("房屋出售"));
    QCOMPARE(CurrentUser.Res[3].ZYMC, QStringLiteral("求租求购"));
    QCOMPARE(CurrentUser.Res[2].XGQX, false);
    QCOMPARE(CurrentUser.Res[2].LLQX, true);
    QCOMPARE(CurrentUser.Res[1].LLQX, true);
    QCOMPARE(CurrentUser.Res[3].LLQX, false);
    // DYQX was stored as 2 above; only the value 1 counts as granted.
    QCOMPARE(CurrentUser.Res[1].DYQX, false);
}

void TestRights::loadingStartsFromNoRights_data()
{
    // The second user's TbRes rows, as "name:flags" separated by commas.
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("expected"); // flags of groups 1, 2, 3; "" = no row loaded
    QTest::newRow("no rows at all") << ""
                                    << ",,";
    QTest::newRow("only the rental group") << "房屋出租:L------"
                                           << "L------,,";
    // A row named 出租 loads into no group, while a rental row with every flag off still marks its
    // group as loaded.
    QTest::newRow("unknown group name") << "房屋出租:-------,出租:LXGSDHM"
                                        << "-------,,";
    // The trailing space keeps the row from matching the sale group, so no group is loaded.
    QTest::newRow("name differs by a space") << "房屋出售 :LXGSDHM"
                                             << ",,";
    QTest::newRow("a name twice: the first by Sort counts") << "求租求购:L------,求租求购:LXGSDHM"
                                                            << ",,L------";
}

// Inserts the row's TbRes entries for user 9, then loads the administrator and user 9 in turn and
// compares each group with expected.
void TestRights::loadingStartsFromNoRights()
{
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(path);
    TDM dm;
    dm.DbBase->open(path, TDM::Password);
    // Rows get Sort 1, 2 and so on in listed order, so the first of two duplicates has the lower
    // Sort.
    int sort = 0;
    for (const QString &row : rows.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = row.section(QLatin1Char(':'), 0, 0);
        const QString flags = row.section(QLatin1Char(':'), 1);
        // Values follow the column list: the name, seven flags as 0 or 1, then Sort; YHID is fixed
        // at 9 in the statement itself.
        QVariantList values{name};
        for (QChar f : flags)
            values << (f == QLatin1Char('-') ? 0 : 1);
        values << ++sort;
        dm.ExecSql(Sql(QStringLiteral("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) "
                                      "VALUES (?,?,?,?,?,?,?,?,?,9)"),
                       values));
    }
    // The administrator first (every right in every group), then user 9.
    LoadRights(1);
    // Loading the administrator first leaves every right set, so a later load that kept old values
    // would show up as rights granted to user 9.
    QVERIFY(CurrentUser.Res[2].SCQX);
    LoadRights(9);
    const QStringList want = expected.split(QLatin1Char(','));
    const QStringList names = rightsGroupNames();
    for (int g = 1; g <= 3; ++g) {
        const ResRecord &res = CurrentUser.Res[size_t(g)];
        QString got;
        // An empty ZYMC marks a group without a row; got then stays empty, to match the empty
        // entries of expected.
        if (!res.ZYMC.isEmpty()) {
            QCOMPARE(res.ZYMC, names[g - 1]);
            const bool flags[] = {res.LLQX, res.XZQX, res.XGQX, res.SCQX, res.DYQX, res.DHQX, res.GLQX};
            for (int i = 0; i < 7; ++i)
                got += flags[i] ? QLatin1Char("LXGSDHM"[i]) : QLatin1Char('-');
        }
        // For example, the row "房屋出租:L------" must give "L------" for group 1 and empty strings
        // for groups 2 and 3.
        QCOMPARE(got, want[g - 1]);
        // A group without a row grants nothing at all.
        if (res.ZYMC.isEmpty())
            QVERIFY(!res.LLQX && !res.XZQX && !res.XGQX && !res.SCQX && !res.DYQX && !res.DHQX && !res.GLQX);
    }
}

void TestRights::defaultRightsInsideTheCallersTransaction_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("caller commits") << true;
    QTest::newRow("caller gives up") << false;
}

// Mirrors the schema upgrade: default rights for several users are written inside a transaction
// owned by the caller.
void TestRights::defaultRightsInsideTheCallersTransaction()
{
    QFETCH(bool, commit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(path);
    TDM dm;
    dm.DbBase->open(path, TDM::Password);
    // Users 7 and 8 join the administrator, whose three rows the blank file already holds.
    dm.ExecSql(Sql("INSERT INTO TbUser (ID, YHXM) VALUES (7, 'clerk'), (8, 'boss')"));
    // As the schema upgrade does: every user, inside its step's transaction.
    {
        // CreateDefaultRights must write on the same connection and leave committing to the
        // caller, so leaving this scope without commit undoes every row it wrote.
        Transaction tx(*dm.DbBase);
        for (int id : {1, 7, 8})
            CreateDefaultRights(id);
        if (commit)
            tx.commit();
    }
    // Committed: three rows each for users 1, 7 and 8, nine in all. Rolled back: only the blank
    // file's three administrator rows remain.
    QCOMPARE(dm.GetValue(Sql("SELECT COUNT(*) AS N FROM TbRes"), "N"),
             commit ? QStringLiteral("9") : QStringLiteral("3"));
    // Checks that user 8's three rows carry granted rights, and that none exist after a rollback.
    QCOMPARE(dm.GetValue(Sql("SELECT COUNT(*) AS N FROM TbRes WHERE YHID=8 AND LLQX=1 AND GLQX=1"), "N"),
             commit ? QStringLiteral("3") : QStringLiteral("0"));
}

void TestRights::windowsFindTheirGroupByName_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("missingRow"); // a group the user has no row for
    QTest::addColumn<int>("group");
    QTest::newRow("rental") << "房屋出租"
                            << "" << 1;
    QTest::newRow("sale") << "房屋出售"
                          << "" << 2;
    QTest::newRow("requests") << "求租求购"
                              << "房屋出售" << 3;
    // With the sale row deleted, the sale name maps to no group and the answer is 0.
    QTest::newRow("group without a row") << "房屋出售"
                                         << "房屋出售" << 0;
    QTest::newRow("not a group") << "跟踪报警"
                                 << "" << 0;
    // The leading space prevents a match; names are compared as they stand.
    QTest::newRow("spaces around a name") << " 房屋出租"
                                          << "" << 0;
}

// Windows find their rights group from their hint by name, never by the position of the rows.
void TestRights::windowsFindTheirGroupByName()
{
    QFETCH(QString, hint);
    QFETCH(QString, missingRow);
    QFETCH(int, group);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(path);
    TDM dm;
    dm.DbBase->open(path, TDM::Password);
    // Stored in reverse Sort order: position says nothing, the name does.
    dm.ExecSql(Sql("UPDATE TbRes SET Sort=4 - Sort WHERE YHID=1"));
    // When missingRow names a group, the administrator's row for it is removed, so that group
    // loads without a row.
    dm.ExecSql(Sql(QStringLiteral("DELETE FROM TbRes WHERE ZYMC=?"), {missingRow}));
    LoadRights(1);

    TChildFm window;
    // Starts at 2 so that an expected 0 shows RefreshRecordRights overwrote the index rather than
    // leaving it.
    window.RightsGroupIndex = 2;
    window.setHint(hint);
    window.RefreshRecordRights();
    QCOMPARE(window.RightsGroupIndex, group);
    // loadedRightsGroup must give the same answer for the hint as the window does.
    QCOMPARE(loadedRightsGroup(hint), group);
}

QTEST_MAIN(TestRights)
#include "TestRights.moc"
