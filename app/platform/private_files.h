#pragma once

#include <QString>

#include <optional>

class QFile;

// The till's files are its user's alone: its folders 0700, its files 0600.
namespace privatefiles {

// Opens `path` for writing as a file only its user may read (0600 before any byte goes in),
// never through a link. `fresh` refuses a file that is already there instead of truncating it.
bool openWrite(QFile &file, const QString &path, bool fresh = false);

// Opens a regular file of this user's for reading, neither through a link nor waiting on a
// pipe; false for anything else at `path`.
bool openOwnFile(QFile &file, const QString &path);

// Takes group and other access away from the folder and everything below it (links are left
// as they are): folders and files made by an older version were open to every user.
void narrowFolder(const QString &folder);

// The one folder or file alone, as every write of a file in a folder does for the folder.
void narrowOne(const QString &path);

// A new folder under `parent` that only this user may enter: "prefix-XXXXXX"; none when it
// cannot be made. It stays until it is removed.
std::optional<QString> makeFolder(const QString &parent, const QString &prefix);

} // namespace privatefiles
