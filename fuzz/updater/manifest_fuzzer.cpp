// The update server's manifest (client-structure.xml) names the files the updater writes and,
// by leaving them out, the files it deletes: the server is trusted with the contents, not with
// where they go. Any manifest must be refused or give a list of files, none of them empty,
// absolute or climbing out, each in the one form the local scan writes, and each inside an
// installation directory of plain folders; through a link out of the installation nothing may
// pass. The path checks get raw paths as well.
//
// Input: byte 0 bit 0 clear: the rest is the manifest (UTF-8); set: the rest is one path.
#include "Worker.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct WorkerTestHook {
    static bool parse(Worker& worker, const QString& text) { return worker.parseStructure(text); }
    static const QMap<QString, QString>& files(const Worker& worker) { return worker.remoteFiles; }
};

namespace {

// Two installations: one of plain folders, and one whose "out" is a link to the root of the file
// system and whose "in" is a link to a folder of its own.
struct Installations {
    QTemporaryDir plain;
    QTemporaryDir linked;

    Installations()
    {
        QDir(plain.path()).mkpath(QStringLiteral("data/maps"));
        QDir(linked.path()).mkpath(QStringLiteral("inside"));
        if (!QFile::link(QStringLiteral("/"), linked.filePath(QStringLiteral("out")))
            || !QFile::link(linked.filePath(QStringLiteral("inside")), linked.filePath(QStringLiteral("in"))))
            std::abort();
    }
};

void checkPath(const Installations& roots, const QString& path)
{
    const QString normal = normalizeManifestPath(path);
    if (normalizeManifestPath(normal) != normal)
        std::abort();
    if (!isAcceptedManifestPath(path) || normal.isEmpty())
        return;
    if (!staysInside(roots.plain.path(), normal))
        std::abort();
    const QString first = normal.section(QLatin1Char('/'), 0, 0);
    const bool inside = staysInside(roots.linked.path(), normal);
    if ((first == QLatin1String("out") && inside) || (first == QLatin1String("in") && !inside))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The worker explains every refusal on standard error.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const auto roots = std::make_unique<Installations>();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] & 1) {
        checkPath(*roots, text);
        return 0;
    }

    Worker worker { UpdaterSettings {} };
    const bool accepted = WorkerTestHook::parse(worker, text);
    const QMap<QString, QString>& files = WorkerTestHook::files(worker);
    if (accepted == files.isEmpty())
        std::abort();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().isEmpty() || normalizeManifestPath(it.key()) != it.key())
            std::abort();
        checkPath(*roots, it.key());
    }
    return 0;
}
