#pragma once

#include <QString>

namespace brel::test {

/// The source tree: CTest names it, and a test started by hand falls back on
/// the tree it was built from.
inline QString sourceDir()
{
    const QString set = qEnvironmentVariable("BRELVANTO_SOURCE_DIR");
    return set.isEmpty() ? QStringLiteral(BRELVANTO_SOURCE_DIR) : set;
}

} // namespace brel::test
