/*
 * Opens keyed branch data files on connections of their own and turns what they hold into string
 * lists that tests can compare, plus helpers that write test rows. Every overload taking a path
 * opens a fresh Database through openFile, uses it, and drops it when the call returns. rowsOf
 * renders each row as its cells joined by "|". sharedRows and wholeFile build on rowsOf, putting a
 * "== table" header before each table's rows.
 */
#include "support/BranchFiles.h"

#include "datastore/Replica.h"

namespace brel::test {

std::unique_ptr<Database> openFile(const QString &path)
{
    auto db = std::make_unique<Database>();
    // Every file is opened with the same DataPassword, so all helpers here read and write files
    // keyed alike.
    db->open(path, DataPassword);
    return db;
}

QStringList rowsOf(Database &db, const QString &sql)
{
    QStringList out;
    auto st = db.prepare(Sql(sql));
    while (st->step()) {
        QStringList cells;
        for (int c = 0; c < st->columnCount(); ++c)
            cells << (st->isNull(c) ? QStringLiteral("<null>") : st->value(c).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList sharedRows(Database &db)
{
    QStringList out;
    for (const QString &t : replicatedTables()) {
        out << QStringLiteral("== ") + t;
        // Ordering by ID lets two branches that hold the same rows, inserted in different order,
        // give equal lists.
        out << rowsOf(db, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(t));
    }
    return out;
}

QStringList sharedRows(const QString &path)
{
    // The temporary connection lives until the end of this full expression, so it stays open while
    // the rows are read.
    return sharedRows(*openFile(path));
}

QStringList wholeFile(const QString &path)
{
    auto db = openFile(path);
    // The schema comes first, ordered by name, so a change of table, index or trigger definition
    // shows up as well.
    QStringList out = rowsOf(*db, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    for (const QString &t :
         rowsOf(*db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
        out << QStringLiteral("== ") + t << rowsOf(*db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
    return out;
}

void exec(const QString &path, const Sql &sql)
{
    openFile(path)->execute(sql);
}

void addRental(Database &db, const QString &receipt, const QString &address)
{
    // The new row's ZTW is fixed to '00'; only the two given columns vary.
    db.execute(Sql(QStringLiteral("INSERT INTO TbRental (SJH, FWDZ, ZTW) VALUES (?, ?, '00')"), {receipt, address}));
}

void addRental(const QString &path, const QString &receipt, const QString &address)
{
    addRental(*openFile(path), receipt, address);
}

void addUser(Database &db, const QString &name, int mayAdd)
{
    db.execute(Sql(QStringLiteral("INSERT INTO TbUser (YHDM, YHXM, YHMM) VALUES (?, ?, 'pw')"), {name, name}));
    const qint64 id = db.lastInsertId();
    // The three TbRes rows get Sort 1 to 3 and names 组1 to 组3, all tied to the new user through
    // lastInsertId. Only XZQX carries mayAdd; LLQX is 1 and the other rights are 0.
    for (int sort = 1; sort <= 3; ++sort)
        db.execute(Sql(QStringLiteral("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) "
                                      "VALUES (?,1,?,0,0,0,0,0,?,?)"),
                       {QStringLiteral("组%1").arg(sort), mayAdd, sort, id}));
}

void addUser(const QString &path, const QString &name, int mayAdd)
{
    addUser(*openFile(path), name, mayAdd);
}

} // namespace brel::test
