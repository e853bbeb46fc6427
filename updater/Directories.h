#pragma once

#include <QString>

// Directories the updater creates for an installation and for the files it installs.
namespace Directories {

// Creates path with every missing parent. Returns empty text on success, else why it failed (the
// system's reason, for instance "Permission denied"). created receives the outermost directory that
// was made, or empty text when the whole path existed already.
QString create(const QString& path, QString* created = nullptr);

// Removes the empty directories from deepest up to and including outermost, the way create() made
// them, so that a failed download leaves no trace; a directory that is not empty stays, and with it
// those above it.
void removeEmpty(const QString& deepest, const QString& outermost);

} // namespace Directories
