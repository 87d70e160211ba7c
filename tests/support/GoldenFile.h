#pragma once

// Reference outputs for the export tests live in tests/components/golden.
// Set BRELVANTO_UPDATE_GOLDEN=1 to rewrite them from the current output.

#include <QByteArray>
#include <QString>

namespace brel::test {

QString goldenPath(const QString &name);

/// Empty when actual equals the reference; otherwise a unified-style
/// excerpt around the first differing line.
QString compareWithGolden(const QString &name, const QByteArray &actual);

} // namespace brel::test
