#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

// A real HTTPS update server on 127.0.0.1 (a free port), running on a thread of its own so that
// whatever the test thread blocks on, the server still answers. Unknown paths answer 404; a route
// can also misbehave in the ways a real server does.
class UpdateTestServer
{
public:
    enum class Mode {
        Normal,
        Slow,  // the body in four parts, 40 ms apart
        Stall, // the headers and half of the body (in two parts), then silence with the connection kept open
        Cut,   // the headers and half of the body, then the connection is closed
    };

    struct Route {
        QByteArray body;
        int status = 200;
        Mode mode = Mode::Normal;
    };

    explicit UpdateTestServer(const QSslConfiguration& tls);
    ~UpdateTestServer();

    // Listens; false when no port could be bound.
    bool start();
    // "https://127.0.0.1:<port>", the form of an update server's base address.
    QString baseAddress() const;

    void setRoute(const QString& path, const Route& route);
    void setFile(const QString& manifestPath, const QByteArray& body, Mode mode = Mode::Normal);
    void clear();

    // The decoded path of every request, in arrival order.
    QStringList requests() const;

    struct State {
        mutable QMutex mutex;
        QHash<QString, Route> routes;
        QStringList requests;
    };

private:
    class Core;

    std::shared_ptr<State> state;
    QSslConfiguration tls;
    QThread thread;
    Core* core = nullptr;
    quint16 port = 0;
};
