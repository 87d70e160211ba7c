#pragma once

#include "base/Outcome.h"

#include <QString>

#include <functional>

namespace brel {

enum class ZipError {
    None,
    Missing,       ///< the archive does not exist
    NotArchive,    ///< not a ZIP archive, or a damaged one
    NoEntry,       ///< the archive has no entry of that name
    NoPassword,    ///< an empty password was given
    WrongPassword, ///< the entry does not open with the password
    Damaged,       ///< the entry's data are damaged
    Unsupported,   ///< the library cannot encrypt
    ReadFailed,    ///< a local file cannot be read
    WriteFailed,   ///< a local file cannot be written
    NotEncrypted,  ///< the entry is stored without a password: anyone could have put it there
    TooLarge,      ///< the entry's data grow past the size allowed
    Cancelled      ///< the progress callback asked to stop
};

/// Done, or refused with a Chinese message that never holds the password.
struct ZipResult : Outcome {
    ZipError error = ZipError::None;
};

/// ZIP archives with password-protected entries, through libzip. Entries are
/// written with AES-256 (WinZip); entries of older archives in the format's
/// traditional (PKWARE) encryption are still read.
namespace ZipArchive {

/// Called while an entry is written (bytes so far, bytes in all or 0 when
/// unknown); returning false stops the work (ZipError::Cancelled).
using Progress = std::function<bool(qint64 done, qint64 total)>;

/// No limit on the size of an extracted entry.
inline constexpr qint64 NoLimit = 0;

/// Writes the entry of archive to target; an existing target (also a
/// read-only one) is replaced only once the whole entry has been read and
/// checked, so a wrong password, a cancel or too much data leave it as it
/// was and no partial file behind. An entry stored without encryption is
/// refused (NotEncrypted). maxBytes, when above 0, caps the bytes actually
/// written (the size the archive declares is not trusted): past it the work
/// stops with TooLarge. progress gets the bytes written and the declared size.
ZipResult extractEntry(const QString &archive, const QString &entry, const QString &target, const QString &password,
                       qint64 maxBytes = NoLimit, const Progress &progress = {});
/// How an entry's data are put into the archive.
enum class Packing {
    Deflate, ///< compressed, for data that shrink
    Store    ///< as they are, for data that do not (encrypted files)
};

/// Puts source into archive as entry, encrypted with AES-256 and password,
/// replacing an entry of that name; other entries stay. A missing archive is
/// made. The archive is rewritten beside itself and renamed into place, so a
/// failure or a cancel leaves the archive as it was (or none, when it was
/// missing). progress gets the bytes of source read into the archive so
/// far and its size.
ZipResult replaceEntry(const QString &archive, const QString &entry, const QString &source, const QString &password,
                       Packing packing = Packing::Deflate, const Progress &progress = {});

} // namespace ZipArchive
} // namespace brel
