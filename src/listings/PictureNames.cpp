/*
 * Builds stored floor-plan names from a chosen file's name and a timestamp, and finds one not yet
 * used in the picture folder. makeName does the formatting; uniquePictureName retries it with a
 * growing copy number.
 */
#include "listings/PictureNames.h"

#include <QDir>
#include <QFileInfo>

namespace brel {

namespace {

QString makeName(const QString &fileName, const QDateTime &at, int copy)
{
    const QString name = QFileInfo(fileName).fileName();
    // The first dot splits the name, so "plan.v2.jpg" keeps "plan" and carries "v2.jpg" after the
    // time.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    QString tail = at.time().toString(QStringLiteral("hh:mm:ss"));
    // Copy 2 turns a time of "14:05:09" into "14:05:09-2" before the extension.
    if (copy > 1)
        tail += QLatin1Char('-') + QString::number(copy);
    if (dot >= 0)
        tail += QLatin1Char('.') + name.mid(dot + 1);
    // Folder names never hold ":" here; file names must not either.
    tail.replace(QLatin1Char(':'), QLatin1Char('.'));
    return base + at.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') + tail;
}

} // namespace

QString MakePictureName(const QString &fileName, const QDateTime &at)
{
    return makeName(fileName, at, 1);
}

QString uniquePictureName(const QString &folder, const QString &fileName, const QDateTime &at)
{
    const QDir dir(folder);
    // Tries copy 1, 2, 3, ... and returns the first name with no file in the folder.
    for (int copy = 1;; ++copy) {
        const QString name = makeName(fileName, at, copy);
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
}

} // namespace brel
