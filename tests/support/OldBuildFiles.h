#pragma once

#include <QString>

namespace brel::test {

/// The project's data generator: BRELVANTO_DATAGEN, or where the build puts it.
QString dataGenerator();

/// Makes (once per folder) a data file of an older build with the sample
/// office's rows and returns a fresh copy of it named copyName in folder.
/// Empty text when the generator failed.
QString oldBuildFile(const QString &folder, const QString &build, const QString &copyName, int rows = 0);

} // namespace brel::test
