#include "RunningProcesses.h"

#include <QDir>
#include <QFile>

#include <array>
#include <unistd.h>

QString RunningProcesses::executableBaseName(const QString& exeLink)
{
    const QByteArray link = QFile::encodeName(exeLink);
    std::array<char, 4096> buffer {};
    const ssize_t length = ::readlink(link.constData(), buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    QString target = QFile::decodeName(QByteArray(buffer.data(), length));
    // A client whose file was replaced while it ran still runs, and the kernel then reports its old
    // path with this suffix.
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<QStringList> RunningProcesses::executableNames(const QString& procDir)
{
    const QDir proc(procDir);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The real listing always holds this process at least, so an empty one means it could not be read.
    if (!proc.exists() || entries.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toUInt(&numeric);
        if (!numeric)
            continue;
        const QString name = executableBaseName(proc.filePath(entry + QLatin1String("/exe")));
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}
