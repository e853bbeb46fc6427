/*
 * Serves canned HTTPS responses from a thread of its own, so a test can block while downloads
 * proceed. The test thread fills the routes and reads the requests; Core looks up routes and
 * records requests on the server thread, and the mutex in the shared State guards both. Each
 * connection carries one request, answered according to its route: whole, stalled, cut short,
 * slowly, or as a generated stream.
 */
#include "UpdateTestServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

// Lives on the server thread; its sockets and timers belong there, so outside code reaches it
// through invokeMethod().
class UpdateTestServer::Core : public QObject {
public:
    Core(std::shared_ptr<State> state, const QSslConfiguration& tls)
        : state(std::move(state))
    {
        server.setSslConfiguration(tls);
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, &Core::accept);
    }

    // Port 0 lets the system pick a free port; a return value of 0 means listening failed.
    quint16 listen() { return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0; }

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so take them all.
        while (QTcpSocket* pending = server.nextPendingConnection()) {
            auto* socket = static_cast<QSslSocket*>(pending);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // A request can arrive in pieces, so collect data until the blank line that ends
                // the headers.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray requestLine = buffer->left(buffer->indexOf("\r\n"));
                buffer->clear();
                // Further data on this connection is ignored, which keeps it to one answer.
                disconnect(socket, &QSslSocket::readyRead, this, nullptr);
                answer(socket, requestLine);
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QSslSocket* socket, const QByteArray& requestLine)
    {
        const QList<QByteArray> parts = requestLine.split(' ');
        // Routes are matched on the decoded path: "GET /files/a%20b HTTP/1.1" looks up "/files/a
        // b". A line with fewer than two parts gives an empty path.
        const QString path = parts.size() >= 2 ? QUrl::fromPercentEncoding(parts.at(1)) : QString();
        // The route is copied under the lock, so the test may change routes while this answer is
        // still being sent.
        Route route;
        {
            QMutexLocker lock(&state->mutex);
            state->requests.append(path);
            auto it = state->routes.constFind(path);
            if (it != state->routes.constEnd())
                route = *it;
            else
                route = Route { "Not Found", 404, Mode::Normal };
        }
        const QByteArray reason = route.status == 200 ? "OK" : route.status == 404 ? "Not Found" : "Error";
        // A positive generatedSize takes precedence over the body, and the mode is then ignored.
        const qint64 length = route.generatedSize > 0 ? route.generatedSize : route.body.size();
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason
            + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(length)
            + "\r\nConnection: close\r\n\r\n";
        socket->write(head);
        if (route.generatedSize > 0) {
            sendGenerated(socket, route.generatedSize);
            return;
        }
        const qsizetype half = route.body.size() / 2;
        switch (route.mode) {
        case Mode::Normal:
            socket->write(route.body);
            socket->disconnectFromHost();
            break;
        case Mode::Stall: {
            // Qt reports download progress at most every 100 ms, so a second part follows later
            // to make sure the client has reported something before the server falls silent.
            socket->write(route.body.left(half / 2));
            QPointer<QSslSocket> alive(socket);
            const QByteArray rest = route.body.mid(half / 2, half - half / 2);
            QTimer::singleShot(150, this, [alive, rest] {
                if (alive)
                    alive->write(rest);
            });
            break;
        }
        case Mode::Cut:
            // The header announced the full length, so the client sees the connection close
            // halfway through the body.
            socket->write(route.body.left(half));
            socket->flush();
            socket->disconnectFromHost();
            break;
        case Mode::Slow:
            sendSlowly(socket, route.body, 0);
            break;
        }
    }

    // Keeps a few blocks queued and adds more as the peer takes them.
    void sendGenerated(QSslSocket* socket, qint64 size)
    {
        // Limits memory use to about 16 blocks, however large the download.
        constexpr qint64 queued = 16 * generatedBlockSize;
        auto offset = std::make_shared<qint64>(0);
        auto refill = [socket, size, offset] {
            // Counts both plain data not yet encrypted and encrypted data not yet sent; either
            // alone would understate the queue.
            while (*offset < size && socket->bytesToWrite() + socket->encryptedBytesToWrite() < queued) {
                const qint64 length = std::min(generatedBlockSize, size - *offset);
                socket->write(generatedBytes(*offset, length));
                *offset += length;
            }
            if (*offset == size)
                socket->disconnectFromHost();
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, this, refill);
        refill();
    }

    void sendSlowly(QSslSocket* socket, const QByteArray& body, int part)
    {
        constexpr int parts = 4;
        // Rounded up so that four parts cover the body: 10 bytes go out as 3, 3, 3 and 1. For very
        // short bodies the last parts may be empty.
        const qsizetype size = (body.size() + parts - 1) / parts;
        socket->write(body.mid(part * size, size));
        if (part + 1 == parts) {
            socket->disconnectFromHost();
            return;
        }
        // The socket deletes itself on disconnect, which can happen before the timer fires.
        QPointer<QSslSocket> alive(socket);
        QTimer::singleShot(40, this, [this, alive, body, part] {
            if (alive)
                sendSlowly(alive, body, part + 1);
        });
    }

    std::shared_ptr<State> state;
    QSslServer server { this }; // a child, so that it moves to the server thread with its owner
};

QByteArray UpdateTestServer::generatedBytes(qint64 offset, qint64 length)
{
    // Built once and reused. Adding i >> 8 shifts each run of 256 bytes by one, so the runs
    // differ; for i = 300 the byte is (2100 + 1) & 0xff = 53.
    static const QByteArray pattern = [] {
        QByteArray block(generatedBlockSize, Qt::Uninitialized);
        for (qint64 i = 0; i < generatedBlockSize; ++i)
            block[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xff);
        return block;
    }();
    QByteArray bytes;
    bytes.reserve(length);
    // Output starts at a block boundary, so offset has to be a multiple of generatedBlockSize;
    // length may end inside a block.
    for (qint64 block = offset / generatedBlockSize; bytes.size() < length; ++block) {
        QByteArray content = pattern;
        // The first eight bytes hold the block number, lowest byte first, so a lost, repeated or
        // swapped block changes the checksum.
        for (int i = 0; i < 8; ++i)
            content[i] = static_cast<char>((block >> (8 * i)) & 0xff);
        bytes.append(content.left(length - bytes.size()));
    }
    return bytes;
}

// Hashes block by block, so the checksum of a large generated route never needs the whole content
// in memory.
QByteArray UpdateTestServer::generatedMd5Hex(qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (qint64 offset = 0; offset < size; offset += generatedBlockSize)
        hash.addData(generatedBytes(offset, std::min(generatedBlockSize, size - offset)));
    return hash.result().toHex();
}

UpdateTestServer::UpdateTestServer(const QSslConfiguration& tls)
    : state(std::make_shared<State>())
    , tls(tls)
{
}

UpdateTestServer::~UpdateTestServer()
{
    // Core has to be deleted on its own thread while the event loop still runs, hence before
    // quit(). The call blocks, so destroying the server from its own thread would deadlock.
    if (core)
        QMetaObject::invokeMethod(
            core, [this] { delete core; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

bool UpdateTestServer::start()
{
    core = new Core(state, tls);
    // Core has no parent because moveToThread() refuses objects that have one.
    core->moveToThread(&thread);
    thread.start();
    // Blocks until listen() has run on the server thread, so port is set before it is read here
    // and in baseAddress().
    QMetaObject::invokeMethod(
        core, [this] { port = core->listen(); }, Qt::BlockingQueuedConnection);
    return port != 0;
}

QString UpdateTestServer::baseAddress() const { return QStringLiteral("https://127.0.0.1:%1").arg(port); }

void UpdateTestServer::setRoute(const QString& path, const Route& route)
{
    QMutexLocker lock(&state->mutex);
    state->routes.insert(path, route);
}

// manifestPath is given unescaped, since lookups use the decoded path.
void UpdateTestServer::setFile(const QString& manifestPath, const QByteArray& body, Mode mode)
{
    setRoute(QLatin1String("/files/") + manifestPath, Route { body, 200, mode });
}

void UpdateTestServer::clear()
{
    QMutexLocker lock(&state->mutex);
    state->routes.clear();
    state->requests.clear();
}

// Returns a copy of the decoded paths in the order they were answered, including those that got a
// 404.
QStringList UpdateTestServer::requests() const
{
    QMutexLocker lock(&state->mutex);
    return state->requests;
}
