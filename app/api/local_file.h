#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The rules every local file follows: it lives in the per-user application-support folder, is
// replaced whole through "name.tmp", and a file that cannot be read counts as absent.
namespace localfile {

// The file's full path; none when the platform gives no folder.
std::optional<QString> path(const QString &name);

// The file's bytes; none when it does not exist or cannot be read. `room` more bytes are kept
// free after them, for parsers that read past the end.
std::optional<QByteArray> read(const QString &path, qsizetype room = 0);

// Writes path + ".tmp", forces it to the disk and moves it over path in one step; false, with
// no ".tmp" left behind, when any step failed.
bool replace(const QString &path, const QByteArray &bytes);

// This process's own folder in the user's temporary folder, for the documents it hands to
// others (a PDF to share); made on first use and again when it has gone.
std::optional<QString> privateTemporaryFolder();

// Local time without a zone, milliseconds always: 2025-03-01T14:05:09.120.
QString isoTime(const QDateTime &time);
// An ISO 8601 date and time as local time; none when the text is not one.
std::optional<QDateTime> parseIsoTime(const QString &text);

} // namespace localfile
