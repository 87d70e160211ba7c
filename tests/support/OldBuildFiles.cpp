/*
 * Finds the data generator and produces data files in the format of older builds. Each generated
 * file is kept in the folder under its build and row count, so later calls only copy it.
 */
#include "support/OldBuildFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace brel::test {

QString dataGenerator()
{
    QString generator = qEnvironmentVariable("BRELVANTO_DATAGEN");
    if (generator.isEmpty())
        generator = QCoreApplication::applicationDirPath() + QStringLiteral("/../datagen/brelvanto-datagen");
    return generator;
}

QString oldBuildFile(const QString &folder, const QString &build, const QString &copyName, int rows)
{
    // For example, build "old" with rows 0 gives made-old-0.mdb.
    const QString made = QDir(folder).filePath(QStringLiteral("made-%1-%2.mdb").arg(build).arg(rows));
    if (!QFileInfo::exists(made)) {
        QProcess datagen;
        datagen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args = {QStringLiteral("--build"), build, made};
        // With rows 0, no count argument is passed.
        if (rows > 0)
            args << QString::number(rows);
        datagen.start(dataGenerator(), args);
        // The generator gets up to ten minutes. A timeout, a crash or a nonzero exit code all give
        // an empty result.
        if (!datagen.waitForFinished(600000) || datagen.exitStatus() != QProcess::NormalExit || datagen.exitCode() != 0)
            return {};
    }
    const QString copy = QDir(folder).filePath(copyName);
    QFile::remove(copy);
    if (!QFile::copy(made, copy))
        return {};
    // The copy is given owner read and write permission only, whatever permissions the cached file
    // has.
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

} // namespace brel::test
