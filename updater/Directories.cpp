/*
 * create() notes the outermost missing directory before it makes any, as new and old ones look
 * alike afterwards; removeEmpty() takes that path as its upper limit.
 */
#include "Directories.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

QString Directories::create(const QString& path, QString* created)
{
    QString outermost;
    // With only /a present, /a/b/c leads to outermost /a/b. A dangling link counts as present.
    for (QString probe = QDir::cleanPath(path); !QFileInfo(probe).exists() && !QFileInfo(probe).isSymLink();) {
        outermost = probe;
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    // create_directories reports an existing path as success only when it is a directory.
    if (!error && !QFileInfo(path).isDir())
        error = std::make_error_code(std::errc::not_a_directory);
    if (created)
        *created = error ? QString() : outermost;
    return error ? QString::fromStdString(error.message()) : QString();
}

void Directories::removeEmpty(const QString& deepest, const QString& outermost)
{
    if (outermost.isEmpty())
        return;
    const QString stop = QDir::cleanPath(outermost);
    for (QString dir = QDir::cleanPath(deepest);; dir = QFileInfo(dir).path()) {
        // rmdir refuses a directory with contents, which ends the climb. The length check ends it
        // when deepest does not lie below outermost.
        if (!QDir().rmdir(dir) || dir == stop || dir.size() <= stop.size())
            return;
    }
}
