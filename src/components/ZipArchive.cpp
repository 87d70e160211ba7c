#include "components/ZipArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace brel::ZipArchive {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("brel::ZipArchive", text);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

/// A size limit as the messages name it, in whole megabytes where it is one.
QString megabytes(qint64 bytes)
{
    const double mb = double(bytes) / (1024.0 * 1024.0);
    return bytes % (1024 * 1024) == 0 ? QString::number(bytes / (1024 * 1024)) : QString::number(mb, 'f', 1);
}

ZipResult fail(ZipError error, const QString &message)
{
    return {Outcome::refused(message), error};
}

/// What zip_open's error code means for archive.
ZipResult openFailure(int code, const QString &archive)
{
    switch (code) {
    case ZIP_ER_NOENT:
        return fail(ZipError::Missing, tr("找不到压缩文件“%1”。").arg(shown(archive)));
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
        return fail(ZipError::NotArchive, tr("“%1”不是ZIP压缩文件，或者已经损坏。").arg(shown(archive)));
    default:
        return fail(ZipError::ReadFailed, tr("无法读取文件“%1”。").arg(shown(archive)));
    }
}

struct ArchiveCloser {
    void operator()(zip_t *za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

} // namespace

ZipResult extractEntry(const QString &archive, const QString &entry, const QString &target, const QString &password,
                       qint64 maxBytes, const Progress &progress)
{
    if (password.isEmpty())
        return fail(ZipError::NoPassword, tr("没有压缩文件的密码。"));
    int code = 0;
    Archive za(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!za)
        return openFailure(code, archive);
    const zip_int64_t index = zip_name_locate(za.get(), entry.toUtf8().constData(), 0);
    if (index < 0)
        return fail(ZipError::NoEntry, tr("压缩文件“%1”中没有“%2”。").arg(shown(archive), entry));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(za.get(), zip_uint64_t(index), 0, &stat) < 0)
        return fail(ZipError::Damaged, tr("压缩文件“%1”已经损坏。").arg(shown(archive)));
    // The password is what shows the data come from the office: an entry
    // without one could have been put there by anybody with the server's account.
    if (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE)
        return fail(ZipError::NotEncrypted, tr("共享数据压缩文件“%1”没有加密，不能使用。").arg(shown(archive)));
    // For display only: the declared size is whatever the archive says.
    const qint64 declared =
        (stat.valid & ZIP_STAT_SIZE) && stat.size <= zip_uint64_t(INT64_MAX) ? qint64(stat.size) : 0;

    const QString wrongPassword = tr("压缩文件“%1”的密码不正确。").arg(shown(archive));
    const QByteArray secret = password.toUtf8();
    zip_file_t *file = zip_fopen_index_encrypted(za.get(), zip_uint64_t(index), 0, secret.constData());
    if (!file) {
        switch (zip_error_code_zip(zip_get_error(za.get()))) {
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_NOPASSWD:
            return fail(ZipError::WrongPassword, wrongPassword);
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_COMPNOTSUPP:
            return fail(ZipError::Unsupported,
                        tr("无法解开压缩文件“%1”：不支持它的压缩或加密方式。").arg(shown(archive)));
        default:
            return fail(ZipError::Damaged, tr("压缩文件“%1”已经损坏。").arg(shown(archive)));
        }
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(file, zip_fclose);

    // Written beside and renamed over: a read-only file in the way is replaced
    // too, and a file given up on leaves nothing behind.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(ZipError::WriteFailed, tr("无法写入文件“%1”。").arg(shown(target)));
    char buffer[1 << 16];
    qint64 written = 0;
    for (;;) {
        // Never more than one byte past the limit is read: that byte proves it passed.
        zip_uint64_t want = sizeof buffer;
        if (maxBytes > 0)
            want = zip_uint64_t(std::min<qint64>(qint64(sizeof buffer), maxBytes - written + 1));
        const zip_int64_t n = zip_fread(file, buffer, want);
        if (n == 0)
            break;
        if (n < 0) {
            out.cancelWriting();
            // The traditional encryption checks a password by one byte only,
            // AES by two: a wrong one that passes shows as bad data or a
            // failed checksum (or authentication code) at the end.
            const int why = zip_error_code_zip(zip_file_get_error(file));
            if (why == ZIP_ER_CRC || why == ZIP_ER_ZLIB || why == ZIP_ER_WRONGPASSWD)
                return fail(ZipError::WrongPassword, wrongPassword);
            return fail(ZipError::Damaged, tr("压缩文件“%1”已经损坏。").arg(shown(archive)));
        }
        if (maxBytes > 0 && written + n > maxBytes) {
            out.cancelWriting();
            return fail(ZipError::TooLarge,
                        tr("压缩文件“%1”中的“%2”解开后超过了允许的大小（%3 MB），没有使用这个文件。")
                            .arg(shown(archive), entry, megabytes(maxBytes)));
        }
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return fail(ZipError::WriteFailed, tr("无法写入文件“%1”。").arg(shown(target)));
        }
        written += n;
        if (progress && !progress(written, declared)) {
            out.cancelWriting();
            return fail(ZipError::Cancelled, tr("已取消。"));
        }
    }
    if (!out.commit())
        return fail(ZipError::WriteFailed, tr("无法写入文件“%1”。").arg(shown(target)));
    return {};
}

namespace {

/// A file fed to libzip that counts what is read of it and asks progress
/// whether to go on; a refusal fails the read, and with it zip_close, which
/// then leaves the archive as it was.
struct FileFeed {
    QFile file;
    qint64 size = 0;
    time_t mtime = 0;
    const Progress *progress = nullptr;
    qint64 done = 0;
    bool cancelled = false;
    zip_error_t error;
};

zip_int64_t feed(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *f = static_cast<FileFeed *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        if (!f->file.open(QIODevice::ReadOnly)) {
            zip_error_set(&f->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        f->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = f->file.read(static_cast<char *>(data), qint64(std::min<zip_uint64_t>(length, INT64_MAX)));
        if (n < 0) {
            zip_error_set(&f->error, ZIP_ER_READ, 0);
            return -1;
        }
        f->done += n;
        if (*f->progress && !(*f->progress)(f->done, f->size)) {
            f->cancelled = true;
            zip_error_set(&f->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        f->file.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(f->size);
        st->mtime = f->mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, data, length);
    case ZIP_SOURCE_FREE:
        return 0; // owned by replaceEntry
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

ZipResult replaceEntry(const QString &archive, const QString &entry, const QString &source, const QString &password,
                       Packing packing, const Progress &progress)
{
    if (password.isEmpty())
        return fail(ZipError::NoPassword, tr("没有压缩文件的密码。"));
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        return fail(ZipError::Unsupported, tr("无法使用ZIP密码加密。"));
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return fail(ZipError::ReadFailed, tr("无法读取文件“%1”。").arg(shown(source)));
    // Declared before the archive: libzip reads it until the archive is closed or discarded.
    FileFeed input;
    input.file.setFileName(source);
    input.size = sourceInfo.size();
    input.mtime = time_t(sourceInfo.lastModified().toSecsSinceEpoch());
    input.progress = &progress;
    zip_error_init(&input.error);
    const std::unique_ptr<zip_error_t, void (*)(zip_error_t *)> errorFree(&input.error, zip_error_fini);
    int code = 0;
    Archive za(zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &code));
    if (!za)
        return openFailure(code, archive);
    zip_source_t *data = zip_source_function(za.get(), &feed, &input);
    if (!data)
        return fail(ZipError::ReadFailed, tr("无法读取文件“%1”。").arg(shown(source)));
    const QByteArray name = entry.toUtf8();
    zip_int64_t index = zip_name_locate(za.get(), name.constData(), 0);
    if (index >= 0) {
        if (zip_file_replace(za.get(), zip_uint64_t(index), data, 0) < 0) {
            zip_source_free(data);
            return fail(ZipError::WriteFailed, tr("无法写入文件“%1”。").arg(shown(archive)));
        }
    } else {
        index = zip_file_add(za.get(), name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            return fail(ZipError::WriteFailed, tr("无法写入文件“%1”。").arg(shown(archive)));
        }
    }
    if (packing == Packing::Store && zip_set_file_compression(za.get(), zip_uint64_t(index), ZIP_CM_STORE, 0) < 0)
        return fail(ZipError::WriteFailed, tr("无法写入文件“%1”。").arg(shown(archive)));
    const QByteArray secret = password.toUtf8();
    if (zip_file_set_encryption(za.get(), zip_uint64_t(index), ZIP_EM_AES_256, secret.constData()) < 0)
        return fail(ZipError::Unsupported, tr("无法使用ZIP密码加密。"));

    // zip_close writes a new archive beside the old one and renames it into
    // place; on failure it removes what it wrote and leaves the old one.
    if (zip_close(za.get()) < 0) {
        if (input.cancelled)
            return fail(ZipError::Cancelled, tr("已取消。"));
        if (zip_error_code_zip(&input.error) == ZIP_ER_OPEN || zip_error_code_zip(&input.error) == ZIP_ER_READ)
            return fail(ZipError::ReadFailed, tr("无法读取文件“%1”。").arg(shown(source)));
        return fail(ZipError::WriteFailed, tr("无法写入文件“%1”。").arg(shown(archive)));
    }
    za.release();
    return {};
}

} // namespace brel::ZipArchive
