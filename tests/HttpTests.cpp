/*
 * Drives httpGet and WeatherService::httpGetWithFallback against a local fake server and a raw TCP
 * listener, checking headers, query passing, status rules, redirect limits, size caps and
 * deadlines. Each fixture starts its body at previousBody, so a test can tell whether a failed
 * call overwrote the stored answer. The fallback tests depend on the fake server speaking no TLS:
 * an https attempt shows up as a connection without a request, and the plain http attempt follows
 * it. Exit signals are tested both before any attempt and while one is under way.
 */
#include "service/Http.h"
#include "service/ServiceEndpoints.h"
#include "service/WeatherService.h"
#include "support/FakeHttpServer.h"
#include "support/RequestThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The sentinel value that bodies start from, so a left-alone body is distinguishable from an empty
// answer.
const juce::String previousBody { "previous" };

juce::String toJuce (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

milliseconds elapsedSince (Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds> (Clock::now() - start);
}

class HttpGet : public testing::Test
{
protected:
    // Always a plain http address on the fake server, writing into the fixture's body.
    bool get (const std::string& pathAndQuery)
    {
        return httpGet (toJuce (server.url ("http", pathAndQuery)), body);
    }

    FakeHttpServer server;
    juce::String body { previousBody };
};

TEST_F (HttpGet, EveryRequestCarriesTheUserAgentAndAcceptHeadersOnce)
{
    // Two redirects and one answer make three requests, and each one must carry the headers.
    server.answer ("/first", FakeAnswer::redirect ("/second"));
    server.answer ("/second", FakeAnswer::redirect ("/answer"));
    server.answer ("/answer", FakeAnswer::json ("{}"));

    ASSERT_TRUE (get ("/first"));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 3u);
    for (const auto& request : requests)
    {
        SCOPED_TRACE (request.path);
        EXPECT_EQ (request.method, "GET");
        // A vector of exactly one value proves the header was sent once on each hop, not repeated
        // or dropped after a redirect.
        EXPECT_EQ (request.headerValues ("User-Agent"),
                   std::vector<std::string> { std::string ("Pluvikon/0.1 (+") + makerWebAddress + ")" });
        EXPECT_EQ (request.headerValues ("Accept"), std::vector<std::string> { "application/json" });
    }
}

TEST_F (HttpGet, TheQueryArrivesInTheAddress)
{
    server.answer ("/search", FakeAnswer::json ("[]"));

    // The percent-encoded value must arrive decoded as its UTF-8 bytes, and the comma list must
    // arrive unsplit.
    ASSERT_TRUE (get ("/search?q=K%C5%8Dbe&limit=5&list=a,b"));

    const auto requests = server.requestsTo ("/search");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    // The literal is split because \x would otherwise swallow the hex digits 'b' and 'e'.
    EXPECT_EQ (requests[0].param ("q"), "K\xc5\x8d"
                                        "be");
    EXPECT_EQ (requests[0].param ("limit"), "5");
    EXPECT_EQ (requests[0].param ("list"), "a,b");
}

TEST_F (HttpGet, StatusCodeDecidesWhatCountsAsAnAnswer)
{
    struct Case
    {
        int status;
        std::string answerBody;
        bool succeeds;
        juce::String bodyAfter;
    };
    // Any 2xx status with a body succeeds. A 200 with an empty body replaces the body yet fails.
    // Any other status leaves the previous body untouched.
    const Case cases[] = {
        { 200, "{\"a\":1}", true, "{\"a\":1}" },
        { 203, "[1]", true, "[1]" },
        { 299, "x", true, "x" },
        { 200, "", false, "" }, // an empty answer is stored, yet no answer
        { 300, "{\"a\":1}", false, previousBody },
        { 404, "{\"error\":\"not found\"}", false, previousBody },
        { 500, "{\"a\":1}", false, previousBody },
        { 503, "", false, previousBody },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.status);
        server.answer ("/status", FakeAnswer::json (row.answerBody, row.status));
        // Reset on each row, so one row's outcome cannot leak into the next row's check of
        // bodyAfter.
        body = previousBody;

        EXPECT_EQ (get ("/status"), row.succeeds);
        EXPECT_EQ (body, row.bodyAfter);
    }
}

// curl reports status code 0 only where no HTTP status line exists: a body over HTTP without one is
// refused by curl itself (HTTP/0.9), so a file address is the way to reach the status rule with 0.
TEST_F (HttpGet, AnAnswerWithoutStatusCodeCountsWhenItHasABody)
{
    const juce::TemporaryFile file (".json");
    ASSERT_TRUE (file.getFile().replaceWithText ("{\"fromFile\":true}"));
    // A file URL makes curl report status 0 while still delivering the file's bytes.
    const auto address = juce::URL (file.getFile()).toString (false);

    EXPECT_TRUE (httpGet (address, body));
    EXPECT_EQ (body, "{\"fromFile\":true}");

    // The same file emptied: status 0 with no body fails, but the empty result is still stored.
    ASSERT_TRUE (file.getFile().replaceWithText (""));
    EXPECT_FALSE (httpGet (address, body));
    EXPECT_EQ (body, "");
}

TEST (HttpGetRaw, ABodyWithoutStatusLineIsNoAnswer)
{
    RawTcpListener listener (
        [] (RawTcpListener::Connection& connection)
        {
            // Waits for the request first, then answers with bare JSON that has no status line.
            connection.receive (milliseconds (2000));
            connection.send ("{\"noStatusLine\":true}");
        });

    juce::String body { previousBody };
    EXPECT_FALSE (httpGet (toJuce ("http://" + listener.hostAndPort() + "/"), body));
    EXPECT_EQ (body, previousBody);
    // A single connection shows the refusal was not retried.
    EXPECT_EQ (listener.connectionCount(), 1);
}

TEST_F (HttpGet, FollowsThreeRedirectsButNotFour)
{
    struct Case
    {
        int redirects;
        bool succeeds;
    };
    for (const auto row : { Case { 3, true }, Case { 4, false } })
    {
        SCOPED_TRACE (row.redirects);
        const auto prefix = "/chain" + std::to_string (row.redirects) + "-";
        // With 3 redirects the chain is /chain3-0 → 1 → 2 → 3, and /chain3-3 answers. With 4,
        // /chain4-4 holds the answer but is never requested, so its request count stays 0.
        for (int hop = 0; hop < row.redirects; ++hop)
            server.answer (prefix + std::to_string (hop),
                           FakeAnswer::redirect (prefix + std::to_string (hop + 1), 302));
        server.answer (prefix + std::to_string (row.redirects), FakeAnswer::json ("{\"end\":true}"));
        body = previousBody;

        EXPECT_EQ (get (prefix + "0"), row.succeeds);
        EXPECT_EQ (body, row.succeeds ? juce::String ("{\"end\":true}") : previousBody);
        EXPECT_EQ (server.requestsTo (prefix + std::to_string (row.redirects)).size(),
                   row.succeeds ? 1u : 0u);
    }
}

TEST_F (HttpGet, ABodySentSlowlyInPiecesIsReadWhole)
{
    // 300 numbers make a 1093-byte body, sent in pieces of 97 bytes, which is 12 pieces 40 ms
    // apart.
    std::string slowBody = "[";
    for (int i = 0; i < 300; ++i)
        slowBody += std::to_string (i) + ",";
    slowBody += "0]";
    server.answer ("/slow", FakeAnswer::inPieces (slowBody, 97, milliseconds (40)));

    EXPECT_TRUE (get ("/slow"));
    EXPECT_EQ (body, toJuce (slowBody));
}

// The trickle stays above curl's own low-speed limit (100 bytes/s), which would otherwise end it first.
TEST_F (HttpGet, ABodyThatNeverEndsFailsAtTheAttemptDeadline)
{
    // 64 bytes every 50 ms is 1280 bytes/s, well above curl's limit, so only the attempt deadline
    // can stop it.
    server.answer ("/trickle", FakeAnswer::endlessTrickle (std::string (64, ' '), milliseconds (50)));

    const auto start = Clock::now();
    EXPECT_FALSE (get ("/trickle"));
    const auto elapsed = elapsedSince (start);

    EXPECT_EQ (body, previousBody);
    // Ending up to 100 ms early is allowed for timer slack, and up to two seconds late, but no
    // later.
    EXPECT_GE (elapsed, milliseconds (HttpLimits::attemptDeadlineMs - 100));
    EXPECT_LT (elapsed, milliseconds (HttpLimits::attemptDeadlineMs + 2000));
}

// curl counts no header bytes as progress, so its low-speed limit ends a trickle of headers by itself. The
// body of a redirect that it follows does count, and holds the stream before a single byte has reached it.
TEST (HttpGetRaw, ARedirectWhoseBodyNeverEndsFailsAtTheAttemptDeadline)
{
    RawTcpListener listener (
        [] (RawTcpListener::Connection& connection)
        {
            connection.receive (milliseconds (2000));
            // Each chunk is 0x20 = 32 bytes every 50 ms. The loop ends once the client closes and
            // a pause or send fails.
            if (!connection.send (
                    "HTTP/1.1 302 Found\r\nLocation: /next\r\nTransfer-Encoding: chunked\r\n\r\n"))
                return;
            while (connection.pause (milliseconds (50)) &&
                   connection.send ("20\r\n0123456789abcdef0123456789abcdef\r\n"))
            {
            }
        });

    juce::String body { previousBody };
    const auto start = Clock::now();
    EXPECT_FALSE (httpGet (toJuce ("http://" + listener.hostAndPort() + "/"), body));
    const auto elapsed = elapsedSince (start);

    EXPECT_EQ (body, previousBody);
    EXPECT_GE (elapsed, milliseconds (HttpLimits::attemptDeadlineMs - 100));
    EXPECT_LT (elapsed, milliseconds (HttpLimits::attemptDeadlineMs + 2000));
}

TEST_F (HttpGet, ABodyBeyondTheCapFailsAndIsNotReadToTheEnd)
{
    const auto cap = (size_t) HttpLimits::maxBodyBytes;
    struct Case
    {
        const char* what;
        FakeAnswer answer;
        bool succeeds;
    };
    // Covers a declared Content-Length, chunked data over the cap, and a stream with no end. Each
    // case must be decided by size, not by time.
    const Case cases[] = {
        { "exactly the cap", FakeAnswer::json (std::string (cap, ' ')), true },
        { "announced one byte too many", FakeAnswer::json (std::string (cap + 1, ' ')), false },
        { "chunked one byte too many",
          FakeAnswer::inPieces (std::string (cap + 1, ' '), 65536, milliseconds (0)), false },
        { "chunked without end", FakeAnswer::endlessTrickle (std::string (65536, ' '), milliseconds (0)),
          false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        server.answer ("/big", row.answer);
        body = previousBody;

        const auto start = Clock::now();
        EXPECT_EQ (get ("/big"), row.succeeds);
        // Finishing within half the deadline shows the transfer stopped at the cap instead of
        // reading on until the deadline.
        EXPECT_LT (elapsedSince (start), milliseconds (HttpLimits::attemptDeadlineMs / 2));
        if (row.succeeds)
            EXPECT_EQ ((size_t) body.getNumBytesAsUTF8(), cap);
        else
            EXPECT_EQ (body, previousBody);
    }
}

// The cap is for the answer: a redirect's own body is no part of it, as curl's own following never kept it.
TEST_F (HttpGet, ARedirectsOwnBodyDoesNotCountAgainstTheCap)
{
    const auto cap = (size_t) HttpLimits::maxBodyBytes;
    const std::string redirectBody (2 * cap, 'r');
    struct Case
    {
        const char* what;
        // A piece size of 65536 sends the redirect body chunked instead.
        size_t redirectPieceBytes; // 0: announced with its length
        size_t answerBytes;
        bool succeeds;
    };
    const Case cases[] = {
        { "announced", 0, 64, true },
        { "chunked", 65536, 64, true },
        { "then an answer of exactly the cap", 0, cap, true },
        { "then an answer one byte beyond the cap", 65536, cap + 1, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        auto redirect = FakeAnswer::redirect ("/ok");
        // The redirect carries twice the cap. The answer's own size alone must decide each row.
        redirect.body = redirectBody;
        redirect.contentType = "text/html";
        redirect.pieceBytes = row.redirectPieceBytes;
        server.answer ("/moved", redirect);
        server.answer ("/ok", FakeAnswer::json (std::string (row.answerBytes, ' ')));
        body = previousBody;

        EXPECT_EQ (get ("/moved"), row.succeeds);
        if (row.succeeds)
            EXPECT_EQ ((size_t) body.getNumBytesAsUTF8(), row.answerBytes);
        else
            EXPECT_EQ (body, previousBody);
    }
    // Every row reached /ok, including the one that then failed on the answer's size, so the count
    // equals the number of rows.
    EXPECT_EQ (server.requestsTo ("/ok").size(), std::size (cases));
}

// The service's destructor asks its thread to exit and waits for it: a transfer under way must not hold it
// until the deadline.
TEST (HttpGetOnAThread, AnExitRequestEndsATransferUnderWay)
{
    FakeHttpServer server;
    server.answer ("/trickle", FakeAnswer::endlessTrickle (std::string (64, ' '), milliseconds (50)));

    RequestThread request (toJuce (server.url ("http", "/trickle")));
    // Still running after one second shows the trickle has taken hold, so the exit request lands
    // during a transfer.
    ASSERT_FALSE (request.waitForEnd (1000)) << "the transfer should still be under way";
    ASSERT_EQ (server.requestsTo ("/trickle").size(), 1u);

    const auto asked = Clock::now();
    request.askToExit();
    ASSERT_TRUE (request.waitForEnd (HttpLimits::attemptDeadlineMs));

    // Well under the attempt deadline, so it was the exit request, not the deadline, that ended
    // the transfer.
    EXPECT_LT (elapsedSince (asked), milliseconds (1500));
    EXPECT_FALSE (request.succeeded());
}

//==============================================================================
class HttpFallback : public testing::Test
{
protected:
    // Points the forecast host at the fake server's host:port, with no settings file and an empty
    // locale.
    static ServiceConfig loopbackConfig (const std::string& host)
    {
        ServiceConfig config;
        config.endpoints.forecastHost = toJuce (host);
        config.settingsFile = juce::File();
        config.locale = {};
        return config;
    }

    bool fetch (const std::string& pathAndQuery)
    {
        // The address is given without a scheme, because httpGetWithFallback chooses https first
        // and then http.
        return service.httpGetWithFallback (toJuce (server.hostAndPort() + pathAndQuery), body);
    }

    FakeHttpServer server;
    WeatherService service { loopbackConfig (server.hostAndPort()) };
    juce::String body { previousBody };
};

// The fake server speaks no TLS: the https attempt reaches it as a connection that never becomes a request.
TEST_F (HttpFallback, PlainHttpFollowsAFailedHttpsAttempt)
{
    server.answer ("/data", FakeAnswer::json ("{\"over\":\"http\"}"));

    EXPECT_TRUE (fetch ("/data?x=1"));
    EXPECT_EQ (body, "{\"over\":\"http\"}");

    // Two connections but one request: the first connection was the https attempt, and the request
    // arrived on connection 2.
    EXPECT_EQ (server.connectionCount(), 2);
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].connection, 2);
    EXPECT_EQ (requests[0].param ("x"), "1");
}

TEST_F (HttpFallback, FailsWhenBothAttemptsFail)
{
    struct Case
    {
        const char* what;
        FakeAnswer answer;
    };
    const Case cases[] = {
        { "empty body", FakeAnswer::json ("", 200) },
        { "not found", FakeAnswer::json ("{}", 404) },
    };

    int connectionsBefore = 0;
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        server.answer ("/data", row.answer);

        EXPECT_FALSE (fetch ("/data"));
        // Both an empty body and a 404 count as failures, so each row costs an https and an http
        // connection. Only the http ones make requests, one per row, two in all.
        EXPECT_EQ (server.connectionCount() - connectionsBefore, 2);
        connectionsBefore = server.connectionCount();
    }
    EXPECT_EQ (server.requestsTo ("/data").size(), 2u);
}

TEST_F (HttpFallback, NothingIsSentOnceTheThreadWasAskedToExit)
{
    server.answer ("/data", FakeAnswer::json ("{}"));
    // Signalled before the call, so httpGetWithFallback must not even connect.
    service.signalThreadShouldExit();

    EXPECT_FALSE (fetch ("/data"));

    EXPECT_EQ (body, previousBody);
    // Every attempt ends only after the server has accepted its connection, so none was made.
    EXPECT_EQ (server.connectionCount(), 0);
}

TEST_F (HttpFallback, AnExitSignalledDuringTheHttpsAttemptPreventsTheHttpAttempt)
{
    server.answer ("/data", FakeAnswer::json ("{}"));
    // The callback sets the exit signal while the https attempt is under way, at the first
    // connection. The plain http attempt must then not start.
    server.onConnection ([this] (int) { service.signalThreadShouldExit(); });

    EXPECT_FALSE (fetch ("/data"));

    EXPECT_EQ (server.connectionCount(), 1);
    EXPECT_TRUE (server.requests().empty());
}

TEST (FakeHttpServer, KeepsAnsweringAfterAnHttpsAttempt)
{
    FakeHttpServer server;
    server.answer ("/ok", FakeAnswer::json ("{\"ok\":true}"));

    juce::String body;
    // The https attempt fails against the plain server, and the following plain request must still
    // be answered normally.
    EXPECT_FALSE (httpGet (toJuce (server.url ("https", "/ok")), body));
    EXPECT_TRUE (httpGet (toJuce (server.url ("http", "/ok")), body));
    EXPECT_EQ (body, "{\"ok\":true}");
}
} // namespace
