/*
 * An HTTP test server on loopback built on cpp-httplib, plus a bare TCP listener whose replies are
 * scripted. Every request to the HTTP server passes through one pre-routing handler: it is
 * recorded with its connection number, appended to the log, shown to the request hook, and
 * answered by the responder for its exact path, or with a 404. A custom task queue gives each
 * accepted connection its own thread and numbers connections in accept order. Answers may be
 * delayed, sent in chunks with pauses between them, or trickled without end. Every pause waits on
 * a stop signal, so the destructor can cut them short. RawTcpListener accepts connections itself
 * and runs the script on one thread per socket, shutting down any socket still open when it is
 * destroyed.
 */
#include "support/FakeHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

//==============================================================================
FakeAnswer FakeAnswer::json (std::string body, int status)
{
    FakeAnswer answer;
    answer.status = status;
    answer.body = std::move (body);
    return answer;
}

FakeAnswer FakeAnswer::redirect (const std::string& location, int status)
{
    FakeAnswer answer;
    answer.status = status;
    answer.headers.emplace_back ("Location", location);
    return answer;
}

FakeAnswer FakeAnswer::inPieces (std::string body, size_t pieceBytes, std::chrono::milliseconds pause)
{
    auto answer = json (std::move (body));
    // A pieceBytes of 0 means "send the body whole" in respond, so chunked answers are clamped to
    // at least one byte per chunk.
    answer.pieceBytes = std::max<size_t> (pieceBytes, 1);
    answer.pause = pause;
    return answer;
}

FakeAnswer FakeAnswer::endlessTrickle (std::string piece, std::chrono::milliseconds pause)
{
    // Each chunk is the whole piece; the endless flag makes the chunk provider wrap back to the
    // start instead of finishing.
    auto answer = inPieces (piece, piece.size(), pause);
    answer.endless = true;
    return answer;
}

//==============================================================================
namespace
{
bool sameNameIgnoringCase (const std::string& a, const std::string& b)
{
    // Lengths are compared first because std::equal with three iterators assumes b is at least as
    // long as a.
    return a.size() == b.size() &&
           std::equal (a.begin(), a.end(), b.begin(),
                       [] (char x, char y)
                       { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
}

// cpp-httplib files the peer's and its own address among the request headers; no client sent them.
bool isAddedByServer (const std::string& name)
{
    for (const auto* added : { "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT" })
        if (name == added)
            return true;
    return false;
}

// Which connection the current server thread serves; set before the connection is processed.
thread_local int currentConnection = 0;
} // namespace

// An absent parameter and an empty one both read as an empty string; hasParam tells them apart.
std::string RecordedRequest::param (const std::string& name) const
{
    const auto found = params.find (name);
    return found != params.end() ? found->second : std::string();
}

bool RecordedRequest::hasParam (const std::string& name) const
{
    return params.count (name) > 0;
}

// Matches header names without regard to case and returns every occurrence in arrival order.
std::vector<std::string> RecordedRequest::headerValues (const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [headerName, value] : headers)
        if (sameNameIgnoringCase (headerName, name))
            values.push_back (value);
    return values;
}

//==============================================================================
struct FakeHttpServer::Impl
{
    httplib::Server server;
    std::thread listener;
    int port = -1;

    // Guards routes, log, connections and both hooks. Pauses use stopLock instead, so a delayed
    // answer never holds the lock that other requests need.
    mutable std::mutex lock;
    std::map<std::string, Responder> routes;
    std::vector<RecordedRequest> log;
    int connections = 0;
    std::function<void (int)> connectionHook;
    std::function<void (const RecordedRequest&)> requestHook;

    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopping = false;

    // False when the server began stopping during the pause.
    bool pause (std::chrono::milliseconds duration)
    {
        std::unique_lock<std::mutex> guard (stopLock);
        // wait_for with a predicate returns the predicate's value, so stopping during the wait
        // makes pause return false; otherwise it returns true after the full duration.
        return !stopSignal.wait_for (guard, duration, [this] { return stopping; });
    }

    bool isStopping()
    {
        const std::lock_guard<std::mutex> guard (stopLock);
        return stopping;
    }

    int noteConnection()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return ++connections;
    }

    // The hook is copied under the lock and called outside it, so a hook that calls back into the
    // server cannot deadlock on the non-recursive mutex.
    void connectionArrived (int connection)
    {
        std::function<void (int)> hook;
        {
            const std::lock_guard<std::mutex> guard (lock);
            hook = connectionHook;
        }
        if (hook)
            hook (connection);
    }

    static RecordedRequest record (const httplib::Request& request)
    {
        RecordedRequest recorded;
        // Reads the thread-local number that the connection's thread set before serving.
        recorded.connection = currentConnection;
        recorded.method = request.method;
        recorded.path = request.path;
        recorded.target = request.target;
        recorded.params.insert (request.params.begin(), request.params.end());
        for (const auto& [name, value] : request.headers)
            if (!isAddedByServer (name))
                recorded.headers.emplace_back (name, value);
        recorded.arrival = std::chrono::steady_clock::now();
        return recorded;
    }

    // Every request, whatever its method, is recorded and answered here, before cpp-httplib's own routing.
    httplib::Server::HandlerResponse handle (const httplib::Request& request, httplib::Response& response)
    {
        // The request is logged before the hook and the responder run, so both already find it in
        // requests().
        const auto recorded = record (request);

        Responder responder;
        std::function<void (const RecordedRequest&)> hook;
        {
            const std::lock_guard<std::mutex> guard (lock);
            log.push_back (recorded);
            hook = requestHook;
            const auto route = routes.find (recorded.path);
            if (route != routes.end())
                responder = route->second;
        }

        if (hook)
            hook (recorded);

        // The responder runs outside the lock, so it may block or call other server methods.
        const auto answer = responder ? responder (recorded) : FakeAnswer::json ("no route", 404);
        respond (answer, response);
        // Handled stops cpp-httplib from routing the request any further.
        return httplib::Server::HandlerResponse::Handled;
    }

    void respond (const FakeAnswer& answer, httplib::Response& response)
    {
        // A delay cut short by the server stopping answers 503 with no body.
        if (answer.delay.count() > 0 && !pause (answer.delay))
        {
            response.status = 503;
            return;
        }

        response.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            response.set_header (name, value);

        if (answer.pieceBytes == 0)
        {
            response.set_content (answer.body, answer.contentType);
            return;
        }

        size_t position = 0;
        response.set_chunked_content_provider (
            answer.contentType,
            [this, answer, position] (size_t, httplib::DataSink& sink) mutable
            {
                // Returning false abandons the stream once the server is stopping.
                if (!pause (answer.pause))
                    return false;

                if (position >= answer.body.size())
                {
                    sink.done();
                    return true;
                }

                const auto piece = answer.body.substr (position, answer.pieceBytes);
                position += piece.size();
                // For an endless answer the cursor wraps to 0 after the last piece, so the
                // end-of-body branch is never reached.
                if (answer.endless && position >= answer.body.size())
                    position = 0;

                return sink.write (piece.data(), piece.size());
            });
    }
};

namespace
{
// cpp-httplib hands every accepted connection to a task queue before it reads a byte of it. This one runs
// each connection on a thread of its own, so that slow answers never wait for a free worker, and tells the
// server which connection it is and calls the connection hook first.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    explicit ConnectionThreads (FakeHttpServer::Impl& ownerToUse)
        : owner (ownerToUse)
    {
    }

    void enqueue (std::function<void()> serve) override
    {
        // Numbered on the accepting thread before the connection's thread starts, so numbers
        // follow accept order.
        const int connection = owner.noteConnection();

        const std::lock_guard<std::mutex> guard (lock);
        threads.emplace_back (
            [this, connection, serve = std::move (serve)]
            {
                // Set before anything else on the new thread, so the connection hook and every
                // request recorded on it carry this number.
                currentConnection = connection;
                owner.connectionArrived (connection);
                serve();
            });
    }

    // Joins every thread started so far; the list is swapped out under the lock and joined outside
    // it.
    void shutdown() override
    {
        std::vector<std::thread> finishing;
        {
            const std::lock_guard<std::mutex> guard (lock);
            finishing.swap (threads);
        }
        for (auto& thread : finishing)
            thread.join();
    }

private:
    FakeHttpServer::Impl& owner;
    std::mutex lock;
    std::vector<std::thread> threads;
};
} // namespace

FakeHttpServer::FakeHttpServer()
    : FakeHttpServer (0)
{
}

FakeHttpServer::FakeHttpServer (int fixedPort)
    : impl (std::make_unique<Impl>())
{
    auto& server = impl->server;
    // cpp-httplib calls this factory to get its task queue, so connections run on
    // ConnectionThreads instead of its worker pool.
    server.new_task_queue = [this] { return new ConnectionThreads (*impl); };
    server.set_pre_routing_handler ([this] (const httplib::Request& request, httplib::Response& response)
                                    { return impl->handle (request, response); });

    // A client's request arrives in one piece on loopback. A TLS ClientHello holds no line end more often
    // than not, and the server would wait this long for one before it gives up on the connection.
    server.set_read_timeout (std::chrono::milliseconds (250));
    // Idle keep-alive connections close after one second, which bounds how long joining their
    // threads can take.
    server.set_keep_alive_timeout (1);

    // A fixed port of 0 asks for any free port; a failed bind leaves the port at -1 or below, and
    // then no listener thread is started.
    if (fixedPort == 0)
        impl->port = server.bind_to_any_port ("127.0.0.1");
    else
        impl->port = server.bind_to_port ("127.0.0.1", fixedPort) ? fixedPort : -1;
    if (impl->port <= 0)
        return;

    impl->listener = std::thread ([this] { impl->server.listen_after_bind(); });

    // stop() does nothing until the listening loop runs, so a server stopped too soon would never end.
    while (!server.is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// stopping is set and signalled before server.stop(), so delays and chunk pauses in progress end
// at once instead of running their full length.
FakeHttpServer::~FakeHttpServer()
{
    {
        const std::lock_guard<std::mutex> guard (impl->stopLock);
        impl->stopping = true;
    }
    impl->stopSignal.notify_all();

    impl->server.stop();
    // The listener is not joinable when binding failed.
    if (impl->listener.joinable())
        impl->listener.join();
}

int FakeHttpServer::port() const
{
    return impl->port;
}

std::string FakeHttpServer::hostAndPort() const
{
    return "127.0.0.1:" + std::to_string (impl->port);
}

std::string FakeHttpServer::url (const std::string& scheme, const std::string& pathAndQuery) const
{
    return scheme + "://" + hostAndPort() + pathAndQuery;
}

void FakeHttpServer::answer (const std::string& path, FakeAnswer answer)
{
    // Every request to the path gets a copy of the same answer.
    answerWith (path, [answer] (const RecordedRequest&) { return answer; });
}

void FakeHttpServer::answerInTurn (const std::string& path, std::vector<FakeAnswer> answers)
{
    // Shared so that every copy of the responder advances one counter. With three answers,
    // requests one to three get them in order and every later request gets the third again.
    auto next = std::make_shared<std::atomic<size_t>> (0);
    answerWith (path,
                [answers, next] (const RecordedRequest&)
                {
                    const auto turn = next->fetch_add (1);
                    return answers.empty() ? FakeAnswer::json ("no answer", 404)
                                           : answers[std::min (turn, answers.size() - 1)];
                });
}

void FakeHttpServer::answerWith (const std::string& path, Responder responder)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    // Replaces any responder already set for the path; paths match exactly, with the query left
    // out.
    impl->routes[path] = std::move (responder);
}

void FakeHttpServer::onConnection (std::function<void (int)> hook)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->connectionHook = std::move (hook);
}

void FakeHttpServer::onRequest (std::function<void (const RecordedRequest&)> hook)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->requestHook = std::move (hook);
}

// Counts accepted connections, including those that never send a complete request.
int FakeHttpServer::connectionCount() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->connections;
}

// Returns a copy taken under the lock, which the caller can keep while the server goes on logging.
std::vector<RecordedRequest> FakeHttpServer::requests() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->log;
}

std::vector<RecordedRequest> FakeHttpServer::requestsTo (const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    for (auto& request : requests())
        if (request.path == path)
            matching.push_back (std::move (request));
    return matching;
}

//==============================================================================
struct RawTcpListener::State
{
    std::thread acceptor;
    std::mutex lock;
    std::condition_variable stopSignal;
    bool stopping = false;
    std::vector<std::thread> connectionThreads;
    // Sockets still being served, kept so the destructor can shut them down and wake a script
    // blocked on one.
    std::vector<int> openSockets;
};

RawTcpListener::Connection::Connection (int socketToUse, RawTcpListener& ownerToUse)
    : socket (socketToUse)
    , owner (ownerToUse)
{
}

// Waits up to the timeout, then returns at most 4096 bytes, whatever has arrived. A timeout, a
// closed peer and an error all return an empty string.
std::string RawTcpListener::Connection::receive (std::chrono::milliseconds timeout)
{
    pollfd waiting { socket, POLLIN, 0 };
    if (::poll (&waiting, 1, (int) timeout.count()) <= 0)
        return {};

    char buffer[4096];
    const auto received = ::recv (socket, buffer, sizeof buffer, 0);
    return received > 0 ? std::string (buffer, (size_t) received) : std::string();
}

bool RawTcpListener::Connection::send (const std::string& bytes)
{
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The result is true only when one call
    // sent every byte.
    return ::send (socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size();
}

// Returns false as soon as the listener starts stopping, so a script can end early.
bool RawTcpListener::Connection::pause (std::chrono::milliseconds duration)
{
    return owner.waitUnlessStopping (duration);
}

RawTcpListener::RawTcpListener (Script scriptToRun)
    : state (std::make_unique<State>())
    , script (std::move (scriptToRun))
{
    // Binds to loopback on port 0 so the kernel picks a free port, which getsockname then reads
    // back. Any failure returns before the accept thread starts.
    listenSocket = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;

    socklen_t length = sizeof address;
    if (listenSocket < 0 || ::bind (listenSocket, (sockaddr*) &address, sizeof address) != 0 ||
        ::listen (listenSocket, 16) != 0 || ::getsockname (listenSocket, (sockaddr*) &address, &length) != 0)
        return;

    listenPort = ntohs (address.sin_port);
    state->acceptor = std::thread ([this] { acceptLoop(); });
}

// Under the lock, stopping is set and every open socket is shut down, so scripts blocked on
// receive return. The listen socket is shut down to wake accept, and it is closed only after the
// accept thread has been joined. Connection threads are joined last, once no more can be added.
RawTcpListener::~RawTcpListener()
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->stopping = true;
        for (const auto socket : state->openSockets)
            ::shutdown (socket, SHUT_RDWR);
    }
    state->stopSignal.notify_all();

    if (listenSocket >= 0)
        ::shutdown (listenSocket, SHUT_RDWR);
    if (state->acceptor.joinable())
        state->acceptor.join();
    if (listenSocket >= 0)
        ::close (listenSocket);

    for (auto& thread : state->connectionThreads)
        thread.join();
}

std::string RawTcpListener::hostAndPort() const
{
    return "127.0.0.1:" + std::to_string (listenPort);
}

void RawTcpListener::acceptLoop()
{
    for (;;)
    {
        const int socket = ::accept (listenSocket, nullptr, nullptr);
        // accept fails once the destructor has shut down the listen socket, and that ends the
        // loop.
        if (socket < 0)
            return;

        const std::lock_guard<std::mutex> guard (state->lock);
        // A connection accepted while the destructor runs is closed at once rather than given a
        // thread the destructor might miss.
        if (state->stopping)
        {
            ::close (socket);
            return;
        }

        ++connections;
        state->openSockets.push_back (socket);
        state->connectionThreads.emplace_back (
            [this, socket]
            {
                Connection connection (socket, *this);
                script (connection);

                // The socket is removed from the open list before it is closed, under the same
                // lock, so the destructor never shuts down a descriptor that has already been
                // closed.
                const std::lock_guard<std::mutex> closing (state->lock);
                auto& open = state->openSockets;
                open.erase (std::remove (open.begin(), open.end(), socket), open.end());
                ::close (socket);
            });
    }
}

// Shares state->lock with the accept loop and the destructor; returns false when stopping began
// during the wait.
bool RawTcpListener::waitUnlessStopping (std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> guard (state->lock);
    return !state->stopSignal.wait_for (guard, duration, [this] { return state->stopping; });
}
