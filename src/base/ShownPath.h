#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace brel {

/// A path as a message shows it to the user: absolute, with the platform's separators.
inline QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace brel
