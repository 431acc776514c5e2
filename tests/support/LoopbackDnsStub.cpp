/*
 * Stands in for the name server of a private network namespace, on a loopback UDP socket served by
 * one background thread. The constructor binds the socket and only then starts the thread. serve
 * polls in short steps, and receiveOne reads the first question of each datagram. The names go
 * into two lists under the mutex, and waiters are woken. When a delay is set, a reply is also
 * queued in pending, which only the serving thread touches. sendDueReplies sends each reply once
 * its time has come. The destructor stops the loop, joins the thread, and only then closes the
 * socket.
 */
#include "support/LoopbackDnsStub.h"
#include "support/ThreadSanitizerLimits.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The reasons are checked in a fixed order. A reason from nameLookupSkipReason wins over both
// environment variables, and the marker variable wins over the refusal text.
std::string privateResolverUnavailableReason()
{
    if (const char* reason = nameLookupSkipReason())
        return reason;

    // Only the exact value "1" means the process is inside the namespace; "0", "yes" or an empty
    // value fall through to the next checks.
    if (const char* inside = std::getenv ("PLUVIKON_PRIVATE_RESOLVER");
        inside != nullptr && std::string (inside) == "1")
        return {};

    if (const char* refusal = std::getenv ("PLUVIKON_NO_PRIVATE_RESOLVER"))
        return refusal;

    return "not started by tests/support/run-with-private-resolver";
}

namespace
{
// The DNS header is 12 bytes, and its question count sits at bytes 4 and 5.
constexpr size_t headerBytes = 12;
constexpr size_t maxLabelBytes = 63;
constexpr size_t maxNameBytes = 255;
constexpr unsigned typeIpv4Address = 1;
// This bounds how late a due reply goes out and how long the destructor waits for the loop to see
// stopping.
constexpr auto pollInterval = std::chrono::milliseconds (20);

// The answer record: a pointer to the question's name, type A, class IN, 60 s, four bytes of 127.0.0.1.
const unsigned char loopbackRecord[] = { 0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1 };

struct Question
{
    std::string name;
    unsigned type = 0;
    size_t end = 0; // where the question ends in the query
};

unsigned readU16 (const unsigned char* at)
{
    // Network byte order: the bytes 0x01, 0x02 give 258.
    return (unsigned) (at[0] << 8 | at[1]);
}

// The first question of a query; false for anything malformed.
bool readQuestion (const unsigned char* query, size_t size, Question& question)
{
    if (size < headerBytes || readU16 (query + 4) < 1)
        return false;

    size_t at = headerBytes;
    std::string name;
    for (;;)
    {
        if (at >= size)
            return false;

        const size_t length = query[at++];
        if (length == 0)
            break;
        // The limit counts the dot before each label, so the joined name never exceeds 255 bytes.
        if (length > maxLabelBytes || at + length > size || name.size() + length + 1 > maxNameBytes)
            return false;

        if (!name.empty())
            name += '.';
        for (size_t i = 0; i < length; ++i)
            name += (char) std::tolower (query[at + i]);
        at += length;
    }

    // The type and class take the four bytes after the terminating zero, and end points past the
    // class.
    if (at + 4 > size)
        return false;

    question.name = name;
    question.type = readU16 (query + at);
    question.end = at + 4;
    return true;
}

std::vector<unsigned char> replyTo (const unsigned char* query, const Question& question)
{
    // The reply keeps the query's ID and question verbatim. Anything after the question is
    // dropped, which is why the counts at bytes 8 to 11 are zeroed.
    std::vector<unsigned char> reply (query, query + question.end);
    const bool answered = question.type == typeIpv4Address;
    reply[2] = (unsigned char) (0x80 | (query[2] & 0x01)); // a response, recursion desired as asked
    reply[3] = 0x80;                                       // recursion available, no error
    reply[4] = 0;
    reply[5] = 1;
    reply[6] = 0;
    // Only an A question gets an answer. Any other type gets a no-error reply with zero answers.
    reply[7] = answered ? 1 : 0;
    for (size_t i = 8; i < headerBytes; ++i)
        reply[i] = 0;
    if (answered)
        reply.insert (reply.end(), std::begin (loopbackRecord), std::end (loopbackRecord));
    return reply;
}
} // namespace

LoopbackDnsStub::LoopbackDnsStub (std::optional<std::chrono::milliseconds> delay)
    : answerDelay (delay)
{
    socketHandle = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // On a failed socket or bind, socketHandle stays -1 and no thread is started, so isListening
    // reports false.
    if (socketHandle < 0)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::bind (socketHandle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (socketHandle);
        socketHandle = -1;
        return;
    }

    // The thread starts last, after the socket is bound, so serve never sees an invalid handle.
    server = std::thread ([this] { serve(); });
}

LoopbackDnsStub::~LoopbackDnsStub()
{
    // The loop notices this within one poll interval. Replies still pending are dropped unsent,
    // and the socket is closed only after the join, so the thread never uses a closed descriptor.
    stopping = true;
    if (server.joinable())
        server.join();
    if (socketHandle >= 0)
        ::close (socketHandle);
}

std::vector<std::string> LoopbackDnsStub::questions() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return names;
}

std::vector<std::string> LoopbackDnsStub::addressQuestions() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return addressNames;
}

bool LoopbackDnsStub::waitForQuestion (std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate makes a question that arrived before the call return true at once, and it also
    // absorbs spurious wakeups.
    return questionArrived.wait_for (guard, timeout, [this] { return !names.empty(); });
}

void LoopbackDnsStub::serve()
{
    while (!stopping)
    {
        pollfd readable { socketHandle, POLLIN, 0 };
        // A timeout or a poll error simply skips the read; due replies are still sent on every
        // pass.
        if (::poll (&readable, 1, (int) pollInterval.count()) > 0 && (readable.revents & POLLIN) != 0)
            receiveOne();

        sendDueReplies();
    }
}

void LoopbackDnsStub::receiveOne()
{
    // A datagram longer than 512 bytes is cut to fit, and the truncated bytes are parsed as they
    // are.
    unsigned char query[512];
    sockaddr_in peer {};
    socklen_t peerSize = sizeof (peer);
    const auto received =
        ::recvfrom (socketHandle, query, sizeof (query), 0, reinterpret_cast<sockaddr*> (&peer), &peerSize);

    Question question;
    if (received <= 0 || !readQuestion (query, (size_t) received, question))
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        names.push_back (question.name);
        if (question.type == typeIpv4Address)
            addressNames.push_back (question.name);
    }
    // Notified after the lock is released, so woken waiters do not block on it at once.
    questionArrived.notify_all();

    // Silent mode still records the question but never queues a reply.
    if (!answerDelay.has_value())
        return;

    // The peer address is kept as raw bytes, so the reply goes back to the exact port the query
    // came from.
    const auto* peerBytes = reinterpret_cast<const unsigned char*> (&peer);
    pending.push_back ({ std::chrono::steady_clock::now() + *answerDelay, replyTo (query, question),
                         std::vector<unsigned char> (peerBytes, peerBytes + sizeof (peer)) });
}

void LoopbackDnsStub::sendDueReplies()
{
    const auto now = std::chrono::steady_clock::now();
    // erase returns the next element. Replies not yet due keep their order, and a failed sendto
    // still drops its reply.
    for (auto reply = pending.begin(); reply != pending.end();)
    {
        if (reply->due > now)
        {
            ++reply;
            continue;
        }

        ::sendto (socketHandle, reply->bytes.data(), reply->bytes.size(), 0,
                  reinterpret_cast<const sockaddr*> (reply->peer.data()), (socklen_t) reply->peer.size());
        reply = pending.erase (reply);
    }
}
