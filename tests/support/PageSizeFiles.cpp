/*
 * Re-encrypts data files on a different cipher page size using SQLCipher's export, reads the page
 * size back, and dumps a file's schema and rows as text lines so two files can be compared.
 */
#include "support/PageSizeFiles.h"

#include "support/BranchFiles.h"

#include <QFile>

namespace brel::test {

void writeOnPageSize(const QString &from, const QString &to, int pageSize, const QString &password)
{
    Database db;
    db.open(from, password);
    // The target is attached with the same password, so the exported copy opens with the same key.
    db.execute(Sql(QStringLiteral("ATTACH DATABASE ? AS other KEY ?"), {to, password}));
    // The page size is set on the attached database before the export writes any pages to it.
    db.execute(Sql(QStringLiteral("PRAGMA other.cipher_page_size=%1").arg(pageSize)));
    db.execute(Sql("SELECT sqlcipher_export('other')"));
    db.execute(Sql("DETACH DATABASE other"));
}

void moveToPageSize(const QString &path, int pageSize, const QString &password)
{
    // The export writes to a sibling file while path is still open as the source; afterwards the
    // sibling replaces path.
    const QString other = path + QStringLiteral(".other");
    QFile::remove(other);
    writeOnPageSize(path, other, pageSize, password);
    QFile::remove(path);
    QFile::rename(other, path);
}

int pageSizeOf(const QString &path, const QString &password)
{
    // Only EngineError maps to 0; any other exception type propagates to the caller.
    try {
        Database db;
        db.open(path, password);
        return db.cipherPageSize();
    } catch (const EngineError &) {
        return 0;
    }
}

QStringList everyRow(Database &db)
{
    QStringList out;
    QStringList tables;
    {
        auto st = db.prepare(Sql("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                 "WHERE name NOT LIKE 'sqlite_stat%' ORDER BY type, name"));
        while (st->step()) {
            // Each schema line has the form "type|name|sql", for example "table|t|CREATE TABLE
            // t(...)".
            out << st->value(0).toString() + QLatin1Char('|') + st->value(1).toString() + QLatin1Char('|') +
                       st->value(3).toString();
            if (st->value(0).toString() == QLatin1String("table"))
                tables << st->value(1).toString();
        }
    }
    for (const QString &t : tables) {
        out << QStringLiteral("== ") + t;
        // Rows are ordered by rowid so that two files with the same rows produce identical lists.
        out << rowsOf(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
    }
    return out;
}

QStringList everyRow(const QString &path, const QString &password)
{
    Database db;
    db.open(path, password);
    return everyRow(db);
}

} // namespace brel::test
