/*
 * Makes blank data files through Database and Schema, and hashes file contents so tests can tell
 * whether a file's bytes changed.
 */
#include "support/TestFiles.h"

#include "datastore/Engine.h"
#include "datastore/Schema.h"

#include <QCryptographicHash>
#include <QFile>

namespace brel::test {

void makeBlankFile(const QString &path, const QString &password)
{
    Database db;
    // Creating, building the tables and filling the blank content run in that order before the
    // file is closed.
    db.create(path, password);
    Schema::createAll(db);
    Schema::fillBlankContent(db);
    db.close();
}

QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array, which no SHA-256 digest equals.
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

} // namespace brel::test
