#include "shell/Icons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The pictures live in a static library: its resources are registered only
// when the program asks for them by name.
static void registerPictures()
{
    Q_INIT_RESOURCE(Icons);
}

namespace brel {

namespace {

QString picture(const QString &file)
{
    static const bool registered = (registerPictures(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/icons/") + file;
}

/// The picture of folder/name.svg, or folder/unknown.svg when there is none.
QString picturePath(const char *folder, const QString &name)
{
    const QString path = picture(QStringLiteral("%1/%2.svg").arg(QLatin1String(folder), name));
    return QFile::exists(path) ? path : picture(QStringLiteral("%1/unknown.svg").arg(QLatin1String(folder)));
}

void render(const QString &path, QPaintDevice &device)
{
    QPainter painter(&device);
    QSvgRenderer(path).render(&painter);
}

/// The picture at its own size and at twice that for dense screens.
QIcon icon(const QString &path, int size)
{
    QIcon result;
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        render(path, pixmap);
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace

QIcon sideIcon(const QString &name)
{
    return icon(picturePath("side", name), 40);
}

QIcon toolIcon(const QString &name)
{
    return icon(picturePath("tool", name), 32);
}

QImage brelvantoLogo()
{
    const QString path = picture(QStringLiteral("logo.svg"));
    QImage image(QSvgRenderer(path).defaultSize(), QImage::Format_RGB32);
    image.fill(Qt::black);
    render(path, image);
    return image;
}

QIcon programIcon()
{
    const QString path = picture(QStringLiteral("program.svg"));
    QIcon result;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        render(path, pixmap);
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace brel
