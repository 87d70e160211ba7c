#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

namespace brel::test {

/// A floor-plan-like picture: white with a few walls and a coloured room,
/// so it compresses like a real plan and has colours to check.
QImage floorPlan(int width, int height);

/// Saves a JPEG the ordinary way, through Qt's writer.
bool saveJpeg(const QString &path, const QImage &image, int quality = 85);

/// Writes a CMYK JPEG with libjpeg (Qt cannot), every pixel the given inks
/// (0..255, 255 = full ink), stored inverted as Adobe's files are; libjpeg
/// adds the Adobe marker for CMYK.
bool saveCmykJpeg(const QString &path, int width, int height, int c, int m, int y, int k);

/// Writes bytes as a file (text named .jpg, a cut-short copy, ...).
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace brel::test
