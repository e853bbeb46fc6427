/*
 * Lays out files under a temporary directory, reads them back and builds the manifest text that
 * describes them. Every path is taken relative to that directory, which is deleted with the
 * object.
 */
#include "TestInstallDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool TestInstallDir::isValid() const { return dir.isValid(); }

QString TestInstallDir::path() const { return dir.path(); }

QString TestInstallDir::filePath(const QString& relativePath) const { return dir.filePath(relativePath); }

bool TestInstallDir::write(const QString& relativePath, const QByteArray& content) const
{
    const QString target = filePath(relativePath);
    if (!QDir().mkpath(QFileInfo(target).path()))
        return false;
    QFile file(target);
    // A short or failed write counts as failure too, as write() returns the number of bytes taken
    // or -1.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray TestInstallDir::read(const QString& relativePath) const
{
    QFile file(filePath(relativePath));
    // A missing file and an empty one both give an empty array; use exists() to tell them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestInstallDir::exists(const QString& relativePath) const
{
    // QFileInfo::exists() follows links and is false for a dangling one, so links are checked
    // separately.
    return QFileInfo::exists(filePath(relativePath)) || QFileInfo(filePath(relativePath)).isSymLink();
}

QStringList TestInstallDir::entries() const
{
    QStringList found;
    // System makes dangling links show up; linked directories are listed but not entered.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir root(dir.path());
    while (it.hasNext())
        found.append(root.relativeFilePath(it.next()));
    found.sort();
    return found;
}

QByteArray TestInstallDir::md5Hex(const QByteArray& content) { return QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex(); }

QByteArray TestInstallDir::manifest(const QList<ManifestEntry>& entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n";
    for (const ManifestEntry& entry : entries) {
        QString path = entry.first.toHtmlEscaped();
        xml += "  <file path=\"" + path.toUtf8() + "\" checksum=\"" + entry.second + "\"/>\n";
    }
    return xml + "</files>\n";
}
