#pragma once

#include "support/FakeHttpServer.h"

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A SOCKS4 proxy on 127.0.0.1 that grants every connection and then answers the one request that comes
// through it itself, as the destination would. It keeps each greeting: there a SOCKS4 client names the
// destination by its address and port, a SOCKS4a or SOCKS5 client differently.
class FakeSocks4Proxy
{
public:
    explicit FakeSocks4Proxy (std::string answerBody)
        : body (std::move (answerBody))
        , listener ([this] (RawTcpListener::Connection& connection) { serve (connection); })
    {
    }

    std::string hostAndPort() const { return listener.hostAndPort(); }

    std::vector<std::string> greetings() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return received;
    }

    // The greeting of a SOCKS4 client asking for a connection to 127.0.0.1:port, with an empty user name.
    static std::string greetingFor (int port)
    {
        const char bytes[] = { 4, 1, (char) (port >> 8), (char) (port & 0xff), 127, 0, 0, 1, 0 };
        return std::string (bytes, sizeof bytes);
    }

private:
    static constexpr std::chrono::seconds patience { 5 };

    void serve (RawTcpListener::Connection& connection)
    {
        const auto greeting = connection.receive (patience);
        {
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (greeting);
        }
        if (greeting.size() < 9 || greeting[0] != 4 || greeting[1] != 1)
            return;

        // Granted, with the destination's port and address echoed.
        if (!connection.send (std::string ("\0\x5a", 2) + greeting.substr (2, 6)))
            return;

        std::string request;
        while (request.find ("\r\n\r\n") == std::string::npos)
        {
            const auto more = connection.receive (patience);
            if (more.empty())
                return;
            request += more;
        }

        connection.send ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    const std::string body;
    mutable std::mutex lock;
    std::vector<std::string> received;
    RawTcpListener listener; // last: its threads serve with the members above

    FakeSocks4Proxy (const FakeSocks4Proxy&) = delete;
    FakeSocks4Proxy& operator= (const FakeSocks4Proxy&) = delete;
};
