#pragma once

#include "base/Outcome.h"

#include <QString>

namespace brel {

/// Where a program file finds what it was delivered with and where it keeps
/// an office's data. Beside the program (build/app, a copied folder) both are
/// one writable folder; an installed program has its delivered files under
/// <prefix>/share and keeps the data in the user's own folder.
struct ProgramFolders {
    /// The help pages, the blank template, the sample file and the pictures as delivered; maybe read-only.
    QString delivered;
    /// What the program calls its program folder (AppDir): Data/, Picture/, copies, exports.
    QString data;
};

/// The folder of the delivered files for a program file in programDir.
QString deliveredFolder(const QString &programDir);

/// The folders of a program file in programDir. chosen (BRELVANTO_APP_DIR)
/// wins; a program folder whose Data/ is writable stays the data folder;
/// otherwise the data live in userFolder.
ProgramFolders programFolders(const QString &programDir, const QString &chosen, const QString &userFolder);

/// The folders of this run: the running program file, BRELVANTO_APP_DIR and
/// ~/.local/share/Quorvane/Brelvanto.
ProgramFolders currentProgramFolders();

/// Makes a data folder that is not the delivered one ready on a user's first
/// start: Data/ and Picture/, with the delivered data files and pictures
/// copied in, each the user's own. A data folder that has its Data/ is left
/// as it is; a start cut short is completed by the next one.
Outcome prepareDataFolder(const ProgramFolders &folders);

} // namespace brel
