#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Why this process cannot use a private resolver (or look names up at all, in one checked build): empty
// when it runs under tests/support/run-with-private-resolver, in a network namespace of its own whose name
// server is 127.0.0.1:53 and whose /etc/hosts knows nothing but localhost.
std::string privateResolverUnavailableReason();

// The name server of such a namespace, on 127.0.0.1:53 (UDP). Silent, it takes every question and never
// answers, as a dead VPN or a filtered network does; otherwise it answers each question after the delay:
// 127.0.0.1 for an IPv4 address, no record for anything else (so an IPv6 lookup is answered too, empty).
class LoopbackDnsStub
{
public:
    static constexpr int port = 53;

    // nullopt: silent.
    explicit LoopbackDnsStub (std::optional<std::chrono::milliseconds> answerDelay);
    ~LoopbackDnsStub();

    // False when the port could not be taken; then no question ever arrives.
    bool isListening() const { return socketHandle >= 0; }

    // The names asked about so far, in order of arrival, one entry per question.
    std::vector<std::string> questions() const;

    // The names asked about for an IPv4 address, in order of arrival: one entry per lookup, since a lookup
    // asks that question once (beside the IPv6 one) unless the name server stays silent past glibc's
    // time-out.
    std::vector<std::string> addressQuestions() const;

    // Waits until a question has arrived; false when none did within the time.
    bool waitForQuestion (std::chrono::milliseconds timeout) const;

private:
    struct Reply
    {
        std::chrono::steady_clock::time_point due;
        std::vector<unsigned char> bytes;
        std::vector<unsigned char> peer; // a sockaddr_in
    };

    void serve();
    void receiveOne();
    void sendDueReplies();

    const std::optional<std::chrono::milliseconds> answerDelay;
    int socketHandle = -1;
    std::atomic<bool> stopping { false };
    std::vector<Reply> pending; // the serving thread's own

    mutable std::mutex lock;
    mutable std::condition_variable questionArrived;
    std::vector<std::string> names;
    std::vector<std::string> addressNames;

    std::thread server;

    LoopbackDnsStub (const LoopbackDnsStub&) = delete;
    LoopbackDnsStub& operator= (const LoopbackDnsStub&) = delete;
};
