#include "datastore/UpgradeSteps.h"

#include "datastore/Rights.h"

namespace brel::upgrade {

namespace {

const QString TbRental = QStringLiteral("TbRental");
const QString TbSale = QStringLiteral("TbSale");
const QString TbQRental = QStringLiteral("TbQRental");
const QString TbQBuy = QStringLiteral("TbQBuy");

// The statements of each step are fixed as that build shipped them; they do
// not follow later changes of the current schema.

void from100(Runner &r)
{
    r.exec(QStringLiteral(
        "CREATE TABLE TbSetings (ID INTEGER PRIMARY KEY AUTOINCREMENT,ZDSJH INTEGER NOT NULL DEFAULT 0)"));
    r.exec(QStringLiteral("INSERT INTO TbSetings (ZDSJH) VALUES(1)"));
    // The areas and years of use take decimals, in the order TbRental.JZMJ,
    // TbSale.SYNX and JZMJ, TbQRental.JZMJ, TbQBuy.SYNX and JZMJ.
    const QString money = QStringLiteral("MONEY");
    // Prices change from yuan to units of 10,000 yuan, in the same pass over
    // the register. Divided as decimals: a price stored as a whole number
    // must not lose its fraction.
    const QList<Rewrite> prices = {{QStringLiteral("SJ"), QStringLiteral("ROUND(SJ/10000.0,4)"),
                                    QStringLiteral("typeof(SJ) IN ('integer','real')")}};
    r.changeTypes(TbRental, {QStringLiteral("JZMJ")}, money);
    r.changeTypes(TbSale, {QStringLiteral("SYNX"), QStringLiteral("JZMJ")}, money, {}, prices);
    r.changeTypes(TbQRental, {QStringLiteral("JZMJ")}, money);
    r.changeTypes(TbQBuy, {QStringLiteral("SYNX"), QStringLiteral("JZMJ")}, money, {}, prices);
}

void from101(Runner &r)
{
    r.exec(QStringLiteral("ALTER TABLE TbSetings ADD COLUMN WLTXZ TEXT(15)"));
}

void from102(Runner &r)
{
    // The approximate address starts as the full address; the ID card
    // columns take 20 characters. Both in the one rebuild of each table.
    const QList<Added> roughAddress = {{QStringLiteral("DGDZ TEXT(100)"), QStringLiteral("FWDZ")}};
    const QString idCard = QStringLiteral("TEXT(20)");
    r.changeTypes(TbRental, {QStringLiteral("LXRSFZH"), QStringLiteral("CZRSFZH")}, idCard, roughAddress);
    r.changeTypes(TbSale, {QStringLiteral("LXRSFZH"), QStringLiteral("GMRSFZH")}, idCard, roughAddress);
    r.changeTypes(TbQRental, {QStringLiteral("LXRSFZH")}, idCard, roughAddress);
    r.changeTypes(TbQBuy, {QStringLiteral("LXRSFZH")}, idCard, roughAddress);
    r.exec(QStringLiteral("ALTER TABLE TbSetings ADD COLUMN XSLJ INTEGER NOT NULL DEFAULT 0"));
    r.exec(QStringLiteral("UPDATE TbSetings SET XSLJ=1"));
    r.exec(QStringLiteral(
        "CREATE TABLE TbRes (ID INTEGER PRIMARY KEY AUTOINCREMENT,ZYMC TEXT(20) NOT NULL DEFAULT '',"
        "LLQX INTEGER NOT NULL DEFAULT 0,XZQX INTEGER NOT NULL DEFAULT 0,XGQX INTEGER NOT NULL DEFAULT 0,"
        "SCQX INTEGER NOT NULL DEFAULT 0,DYQX INTEGER NOT NULL DEFAULT 0,DHQX INTEGER NOT NULL DEFAULT 0,"
        "GLQX INTEGER NOT NULL DEFAULT 0,Sort INTEGER NOT NULL DEFAULT 0,YHID INTEGER NOT NULL DEFAULT 0)"));
    r.exec(QStringLiteral("CREATE INDEX IxTbResYHID ON TbRes (YHID)"));
    // Every existing user starts with every right; the ids are read first so
    // no result stays open while the rows are written.
    QList<int> users;
    {
        auto st = db().prepare(Sql(QStringLiteral("SELECT ID FROM TbUser ORDER BY ID")));
        while (st->step())
            users << int(st->int64(0));
    }
    for (int id : users)
        CreateDefaultRights(id);
    QStringList rightsColumns;
    for (int n = 1; n <= 10; ++n)
        rightsColumns << QStringLiteral("QX%1").arg(n);
    dropColumns(QStringLiteral("TbUser"), rightsColumns);
}

void from103(Runner &r)
{
    r.exec(QStringLiteral("ALTER TABLE TbSetings ADD COLUMN CZRZ INTEGER NOT NULL DEFAULT 0"));
    r.exec(QStringLiteral("UPDATE TbSetings SET CZRZ=0"));
    r.exec(QStringLiteral(
        "CREATE TABLE TbLog (ID INTEGER PRIMARY KEY AUTOINCREMENT,CZSJ DATE NOT NULL DEFAULT '',"
        "CZHD TEXT(20) NOT NULL DEFAULT '',CZRY TEXT(20) NOT NULL DEFAULT '',XXQK TEXT(255) NOT NULL DEFAULT '')"));
    r.exec(QStringLiteral("CREATE INDEX IxTbLogCZSJ ON TbLog (CZSJ)"));
    r.exec(QStringLiteral(
        "CREATE TABLE TbBranch (ID INTEGER PRIMARY KEY AUTOINCREMENT,FDMC TEXT(50),FDDZ TEXT(100),FDDH TEXT(40))"));
    r.forEach({QStringLiteral("TbUser"), TbRental, TbSale, TbQRental, TbQBuy},
              QStringLiteral("ALTER TABLE %1 ADD COLUMN SSFD TEXT(50)"));
}

void from104(Runner &r)
{
    for (const QString &t : {TbRental, TbSale}) {
        r.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN ZLC INTEGER").arg(t));
        r.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN JFRQ DATE").arg(t));
        r.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN GGFB BIT").arg(t));
        r.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN YS BIT").arg(t));
    }
    r.forEach({TbRental, TbSale}, QStringLiteral("ALTER TABLE %1 ADD COLUMN FXT MEMO"));
}

using StepFn = void (*)(Runner &);
const StepFn Steps[] = {from100, from101, from102, from103, from104};

} // namespace

void runStep(int from, Runner &runner)
{
    Steps[from](runner);
}

} // namespace brel::upgrade
