#pragma once

#include <QString>

// Backups to the user's own Google Drive: the login kept on this computer.
namespace google_drive {

// Whether this build carries the program's Google client values.
bool is_available();
// The refresh-token file in the data folder, worked out at every call.
QString token_path();
// Whether a login is stored: the token file exists (it is not read).
bool is_connected();
// Forgets the login; a missing file is no error. Throws fsutil::IoError
// when the file cannot be deleted.
void disconnect();

} // namespace google_drive
