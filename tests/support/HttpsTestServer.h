#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// An HTTPS server on 127.0.0.1 (a port of the system's choosing) on a thread of its own, with a
// certificate and key given as PEM files. It reads one HTTP/1.1 request per connection, records
// it and answers what the handler says, then closes. Answers can be slow or never come, and can
// be what a hostile server sends: bodies of any size or without end, chunked or delimited by the
// close, shorter than their Content-Length.
class HttpsTestServer {
public:
    struct Request {
        std::string method;
        std::string target;
        // Header lines as they came, in order, without the line ends.
        std::vector<std::string> headerLines;
        std::string body;

        // The value of the first header of that name (compared without case), or empty.
        std::string header(const std::string& name) const;
    };

    struct Response {
        int status = 200;
        std::string body;
        // Waited before the answer is written.
        std::chrono::milliseconds delay { 0 };
        // Never answer: the connection stays open until the client gives up.
        bool hang = false;

        enum class Framing { Length, Chunked, UntilClose };
        Framing framing = Framing::Length;
        // Sent after the body, made while it is written so that an answer of any size costs the
        // server no memory: fillBytes copies of fillByte, then the tail. With kEndless the fill
        // never ends, and the client has to cut the answer.
        uint64_t fillBytes = 0;
        char fillByte = ' ';
        std::string tail {};
        // The Content-Length announced instead of the true one (Length framing only): a larger
        // one makes a body that is cut short.
        std::optional<uint64_t> announcedLength {};
    };

    static constexpr uint64_t kEndless = ~uint64_t { 0 };

    using Handler = std::function<Response(const Request&)>;

    HttpsTestServer(const std::string& certificateFile, const std::string& keyFile);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    uint16_t port() const;
    // "https://127.0.0.1:<port>/"
    std::string baseAddress() const;

    // Called on the server's thread; by default every request gets 404 with an empty body.
    void setHandler(Handler handler);

    // Snapshots, safe from any thread.
    std::vector<Request> requests() const;
    size_t requestCount() const;
    // Connections whose TLS handshake failed (the client refused the certificate).
    int failedHandshakes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace embr::test
