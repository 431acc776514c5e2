#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The fake internet of the tests: HTTP servers on 127.0.0.1, each on a free port of its own, answering
// from a script and recording everything that reaches them.

// One scripted answer.
struct FakeAnswer
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers; // extra response headers, Location among them

    // Waited before anything of the answer is sent.
    std::chrono::milliseconds delay { 0 };

    // When pieceBytes is not 0 the body goes out chunked, pieceBytes at a time with a pause before each
    // piece; endless sends the body again and again until the client leaves or the server stops.
    size_t pieceBytes = 0;
    std::chrono::milliseconds pause { 0 };
    bool endless = false;

    static FakeAnswer json (std::string body, int status = 200);
    static FakeAnswer redirect (const std::string& location, int status = 302);
    static FakeAnswer inPieces (std::string body, size_t pieceBytes, std::chrono::milliseconds pause);
    static FakeAnswer endlessTrickle (std::string piece, std::chrono::milliseconds pause);
};

// One request as the server understood it.
struct RecordedRequest
{
    int connection = 0; // number of the connection it came on, counted from 1 in the order of acceptance
    std::string method;
    std::string path;                                         // decoded
    std::string target;                                       // the request line's target as sent, encoded
    std::multimap<std::string, std::string> params;           // query parameters, decoded
    std::vector<std::pair<std::string, std::string>> headers; // as the client sent them
    std::chrono::steady_clock::time_point arrival;

    // The first value of the parameter, or empty.
    std::string param (const std::string& name) const;
    bool hasParam (const std::string& name) const;

    // Every value of the header, its name compared without regard to case.
    std::vector<std::string> headerValues (const std::string& name) const;
};

// A scripted HTTP server. Routes are chosen by path alone; a path without a route answers 404. A TLS
// ClientHello (the https attempt of a client) is garbage to it: the connection is counted and closed, with
// a 400 or without answer, and the server carries on.
class FakeHttpServer
{
public:
    using Responder = std::function<FakeAnswer (const RecordedRequest&)>;

    FakeHttpServer();
    // On that port of 127.0.0.1, such as a web server's own 80 in a private network namespace; port() is -1
    // when it could not be taken.
    explicit FakeHttpServer (int fixedPort);
    ~FakeHttpServer();

    int port() const;
    std::string hostAndPort() const; // "127.0.0.1:<port>"
    std::string url (const std::string& scheme, const std::string& pathAndQuery) const;

    void answer (const std::string& path, FakeAnswer answer);
    // The answers in turn, one per request; the last one repeats.
    void answerInTurn (const std::string& path, std::vector<FakeAnswer> answers);
    void answerWith (const std::string& path, Responder responder);

    // Runs on the server's thread when a connection is accepted, before anything is read from it: https
    // attempts included, which never become requests. The connection is held until the hook returns.
    void onConnection (std::function<void (int connection)> hook);
    // Runs on the server's thread when a request has arrived, before it is answered.
    void onRequest (std::function<void (const RecordedRequest&)> hook);

    int connectionCount() const;
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo (const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    FakeHttpServer (const FakeHttpServer&) = delete;
    FakeHttpServer& operator= (const FakeHttpServer&) = delete;
};

// A bare TCP listener on 127.0.0.1 for answers no HTTP server would send (headers that never end, no
// status line at all). Each accepted connection runs the script on a thread of its own.
class RawTcpListener
{
public:
    class Connection
    {
    public:
        // What has arrived, waiting up to the time-out for the first bytes; empty when nothing came.
        std::string receive (std::chrono::milliseconds timeout);
        // False once the peer has gone or the listener is stopping.
        bool send (const std::string& bytes);
        // False when the listener began stopping during the pause.
        bool pause (std::chrono::milliseconds duration);

    private:
        friend class RawTcpListener;
        Connection (int socket, RawTcpListener& owner);
        const int socket;
        RawTcpListener& owner;
    };

    using Script = std::function<void (Connection&)>;

    explicit RawTcpListener (Script script);
    ~RawTcpListener();

    int port() const { return listenPort; }
    std::string hostAndPort() const;
    int connectionCount() const { return connections.load(); }

private:
    void acceptLoop();
    bool waitUnlessStopping (std::chrono::milliseconds duration);

    struct State;
    std::unique_ptr<State> state;
    const Script script;
    int listenSocket = -1;
    int listenPort = 0;
    std::atomic<int> connections { 0 };

    RawTcpListener (const RawTcpListener&) = delete;
    RawTcpListener& operator= (const RawTcpListener&) = delete;
};
