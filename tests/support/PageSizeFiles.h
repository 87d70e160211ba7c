#pragma once

// Data files on the page size the earlier builds wrote, made from a file of
// the current build with the engine's own settings.

#include "datastore/Engine.h"
#include "support/BranchFiles.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace brel::test {

/// Writes the data file from to the new file to on pageSize, row for row;
/// from stays as it is.
inline void writeOnPageSize(const QString &from, const QString &to, int pageSize,
                            const QString &password = DataPassword)
{
    Database db;
    db.open(from, password);
    db.execute(Sql(QStringLiteral("ATTACH DATABASE ? AS other KEY ?"), {to, password}));
    db.execute(Sql(QStringLiteral("PRAGMA other.cipher_page_size=%1").arg(pageSize)));
    db.execute(Sql("SELECT sqlcipher_export('other')"));
    db.execute(Sql("DETACH DATABASE other"));
}

/// Rewrites path in place on pageSize.
inline void moveToPageSize(const QString &path, int pageSize, const QString &password = DataPassword)
{
    const QString other = path + QStringLiteral(".other");
    QFile::remove(other);
    writeOnPageSize(path, other, pageSize, password);
    QFile::remove(path);
    QFile::rename(other, path);
}

/// The page size path opens with; 0 when it does not open.
inline int pageSizeOf(const QString &path, const QString &password = DataPassword)
{
    try {
        Database db;
        db.open(path, password);
        return db.cipherPageSize();
    } catch (const EngineError &) {
        return 0;
    }
}

/// Every row of every table of the file (the engine's statistics left out:
/// a compaction writes them anew), and the definitions of tables, indexes
/// and triggers.
inline QStringList everyRow(Database &db)
{
    QStringList out;
    QStringList tables;
    {
        auto st = db.prepare(Sql("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                 "WHERE name NOT LIKE 'sqlite_stat%' ORDER BY type, name"));
        while (st->step()) {
            out << st->value(0).toString() + QLatin1Char('|') + st->value(1).toString() + QLatin1Char('|') +
                       st->value(3).toString();
            if (st->value(0).toString() == QLatin1String("table"))
                tables << st->value(1).toString();
        }
    }
    for (const QString &t : tables) {
        out << QStringLiteral("== ") + t;
        out << rowsOf(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
    }
    return out;
}

inline QStringList everyRow(const QString &path, const QString &password = DataPassword)
{
    Database db;
    db.open(path, password);
    return everyRow(db);
}

} // namespace brel::test
