#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary installation directory with helpers to lay out and inspect its files.
class TestInstallDir {
public:
    using ManifestEntry = QPair<QString, QByteArray>; // path, checksum text

    bool isValid() const;
    QString path() const;
    QString filePath(const QString& relativePath) const;

    // Writes a file, creating its directories.
    bool write(const QString& relativePath, const QByteArray& content) const;
    QByteArray read(const QString& relativePath) const;
    bool exists(const QString& relativePath) const;
    // Every entry below the directory (files, links and directories), sorted, as relative paths.
    QStringList entries() const;

    static QByteArray md5Hex(const QByteArray& content);
    // A manifest listing the entries in the given order.
    static QByteArray manifest(const QList<ManifestEntry>& entries);

private:
    QTemporaryDir dir;
};
