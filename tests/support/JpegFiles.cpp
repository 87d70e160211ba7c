/*
 * Builds JPEG inputs for tests. floorPlan draws a white picture with a red block and a black frame
 * and cross, and saveJpeg writes it through Qt. saveCmykJpeg encodes a single-colour four-channel
 * image with libjpeg into a memory buffer, then writes that buffer to path.
 */
#include "support/JpegFiles.h"

#include <QColor>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace brel::test {

QImage floorPlan(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(200, 40, 40));
    // The pen width grows with the picture but is at least 2. Width 1000 gives 5; width 300 gives
    // 300/200 = 1, raised to 2.
    p.setPen(QPen(Qt::black, std::max(2, width / 200)));
    // The frame is inset by a twentieth on each side. At 1000x800 it runs from (50,40) and is
    // 900x720.
    p.drawRect(QRect(width / 20, height / 20, width * 9 / 10, height * 9 / 10));
    p.drawLine(width / 2, height / 20, width / 2, height * 19 / 20);
    p.drawLine(width / 20, height / 2, width * 19 / 20, height / 2);
    p.end();
    return image;
}

bool saveJpeg(const QString &path, const QImage &image, int quality)
{
    return image.save(path, "JPEG", quality);
}

bool saveCmykJpeg(const QString &path, int width, int height, int c, int m, int y, int k)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the buffer itself, and sets buffer and size once compression
    // finishes. The buffer is released with std::free after the file is written.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // jpeg_set_defaults reads in_color_space to choose its defaults, so the colour space must be
    // set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Every pixel is the same, so one row is built once and handed to libjpeg for every scanline.
    QByteArray row(width * 4, '\0');
    for (int x = 0; x < width; ++x) {
        // Ink is stored inverted: c = 255 (full ink) is written as 0, and c = 0 as 255.
        row[4 * x] = char(255 - c);
        row[4 * x + 1] = char(255 - m);
        row[4 * x + 2] = char(255 - y);
        row[4 * x + 3] = char(255 - k);
    }
    // Each call writes one row and advances next_scanline, so the loop runs exactly height times.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW line = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QFile file(path);
    // The write counts as done only when every byte of the compressed buffer was written.
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(reinterpret_cast<const char *>(buffer), qint64(size)) == qint64(size);
    std::free(buffer);
    return ok;
}

} // namespace brel::test
