#pragma once

#include <QByteArray>
#include <QString>

namespace brel::test {

/// The fixed key of every data file.
inline const QString DataPassword = QStringLiteral("381957");

/// Makes a blank, keyed data file at path (the same content the build's
/// template holds) and returns it closed.
void makeBlankFile(const QString &path, const QString &password = DataPassword);

/// SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray fileDigest(const QString &path);

} // namespace brel::test
