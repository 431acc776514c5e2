// Requests whose host names go through a name server that answers late or never, in a network namespace of
// the test's own (tests/support/run-with-private-resolver): the only way to reach name resolution without
// the real network, since every other request of the tests goes to a numeric loopback address.
#include "platform/NameLookup.h"
#include "service/Http.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSocks4Proxy.h"
#include "support/LoopbackDnsStub.h"
#include "support/RequestThread.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const juce::String previousBody { "previous" };

milliseconds elapsedSince (Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds> (Clock::now() - start);
}

bool wasAsked (const LoopbackDnsStub& stub, const std::string& name)
{
    const auto asked = stub.questions();
    return std::find (asked.begin(), asked.end(), name) != asked.end();
}

class PrivateResolver : public testing::Test
{
protected:
    void startNameServer (std::optional<milliseconds> answerDelay)
    {
        const auto reason = privateResolverUnavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << "needs a private resolver: " << reason;

        stub = std::make_unique<LoopbackDnsStub> (answerDelay);
        ASSERT_TRUE (stub->isListening()) << "127.0.0.1:53 could not be taken";
    }

    std::unique_ptr<LoopbackDnsStub> stub;
    juce::String body { previousBody };
};

class SilentResolver : public PrivateResolver
{
protected:
    void SetUp() override { startNameServer (std::nullopt); }
};

class LateResolver : public PrivateResolver
{
protected:
    static constexpr milliseconds answerDelay { 2000 };

    void SetUp() override { startNameServer (answerDelay); }

    std::string address (const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string (server.port()) + path;
    }

    FakeHttpServer server;
};

TEST_F (SilentResolver, ANameThatNeverResolvesFailsTheAttemptAtItsDeadline)
{
    const auto start = Clock::now();
    EXPECT_FALSE (httpGet ("http://silent.example/v1/forecast", body));
    const auto elapsed = elapsedSince (start);

    EXPECT_EQ (body, previousBody);
    EXPECT_TRUE (wasAsked (*stub, "silent.example"));
    EXPECT_GE (elapsed, milliseconds (HttpLimits::attemptDeadlineMs - 100));
    EXPECT_LT (elapsed, milliseconds (HttpLimits::attemptDeadlineMs + 1000));
}

// The service's destructor asks its thread to exit and waits for it: a lookup must not hold it.
TEST_F (SilentResolver, AThreadAskedToExitLeavesAHangingLookupAtOnce)
{
    RequestThread request ("http://silent.example/json/");
    ASSERT_TRUE (stub->waitForQuestion (milliseconds (HttpLimits::attemptDeadlineMs)));
    EXPECT_FALSE (request.waitForEnd (500)) << "the lookup should still hang";

    const auto asked = Clock::now();
    request.askToExit();
    ASSERT_TRUE (request.waitForEnd (HttpLimits::attemptDeadlineMs));

    EXPECT_LT (elapsedSince (asked), milliseconds (1000));
    EXPECT_FALSE (request.succeeded());
}

// A proxy looks the destination up itself, as it did before the lookups were ours; a user behind one may
// have no name server that knows the outside names at all.
TEST_F (SilentResolver, ThroughAProxyOnlyTheProxysNameIsLookedUp)
{
    FakeHttpServer proxy;
    proxy.answer ("http://silent.example/data", FakeAnswer::json ("{\"proxied\":true}"));
    ScopedEnvironment environment;
    environment.set ("http_proxy", "http://127.0.0.1:" + std::to_string (proxy.port()));
    for (const auto* name : { "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY" })
        environment.set (name, std::nullopt);

    const auto start = Clock::now();
    EXPECT_TRUE (httpGet ("http://silent.example/data", body));

    EXPECT_EQ (body, "{\"proxied\":true}");
    EXPECT_LT (elapsedSince (start), milliseconds (1000));
    EXPECT_TRUE (stub->questions().empty());
    ASSERT_EQ (proxy.requests().size(), 1u);
    EXPECT_EQ (proxy.requests()[0].target, "http://silent.example/data");
}

// glibc finishes a lookup given up on in its own time, into a request that must still be there; meanwhile
// and afterwards other lookups work as before.
TEST_F (LateResolver, ALookupGivenUpOnLeavesTheNextOnesWorking)
{
    const auto never = [] { return false; };
    const auto soon = Clock::now() + milliseconds (300);
    EXPECT_TRUE (platform::lookUpHostAddresses ("abandoned.example", soon, never).empty());
    EXPECT_LT (Clock::now() - soon, milliseconds (500));

    for (const auto* name : { "next.example", "after.example" })
    {
        SCOPED_TRACE (name);
        const auto deadline = Clock::now() + milliseconds (HttpLimits::attemptDeadlineMs);
        EXPECT_EQ (platform::lookUpHostAddresses (name, deadline, never),
                   std::vector<std::string> { "127.0.0.1" });
    }
    EXPECT_TRUE (wasAsked (*stub, "abandoned.example"));
}

TEST_F (LateResolver, AnAnswerWithinTheDeadlineGetsTheRequestThrough)
{
    server.answer ("/data", FakeAnswer::json ("{\"late\":true}"));

    const auto start = Clock::now();
    EXPECT_TRUE (httpGet (address ("late.example", "/data?x=1"), body));

    EXPECT_EQ (body, "{\"late\":true}");
    EXPECT_GE (elapsedSince (start), answerDelay - milliseconds (100));
    EXPECT_TRUE (wasAsked (*stub, "late.example"));
    const auto requests = server.requestsTo ("/data");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].param ("x"), "1");
    EXPECT_EQ (requests[0].headerValues ("Host"),
               std::vector<std::string> { "late.example:" + std::to_string (server.port()) });
}

TEST_F (LateResolver, ARedirectToAnotherHostIsLookedUpTheSameWay)
{
    server.answer ("/first", FakeAnswer::redirect (address ("other.example", "/final")));
    server.answer ("/final", FakeAnswer::json ("{\"moved\":true}"));

    const auto start = Clock::now();
    EXPECT_TRUE (httpGet (address ("late.example", "/first"), body));

    EXPECT_EQ (body, "{\"moved\":true}");
    EXPECT_GE (elapsedSince (start), 2 * answerDelay - milliseconds (100));
    EXPECT_TRUE (wasAsked (*stub, "late.example"));
    EXPECT_TRUE (wasAsked (*stub, "other.example"));
    const auto requests = server.requestsTo ("/final");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].headerValues ("Host"),
               std::vector<std::string> { "other.example:" + std::to_string (server.port()) });
}

// A name server that answers late is waited for once per host in an attempt: the hops of a redirect chain
// share the addresses found for their host, as curl's own following shared its cache, so the waits add up
// per host and not per hop.
class LateResolverOnRedirects : public PrivateResolver
{
protected:
    std::string address (const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string (server.port()) + path;
    }

    FakeHttpServer server;
};

TEST_F (LateResolverOnRedirects, EachHostIsLookedUpOncePerAttempt)
{
    struct Case
    {
        const char* what;
        milliseconds answerDelay;
        int redirectStatus;
        std::vector<std::string> hosts; // of each hop in turn; the last one answers
        std::vector<std::string> lookups;
    };
    const Case cases[] = {
        { "three redirects on one host",
          milliseconds (2000),
          302,
          { "chain.example", "chain.example", "chain.example", "chain.example" },
          { "chain.example" } },
        { "one redirect past half the deadline",
          milliseconds (3500),
          301,
          { "moved.example", "moved.example" },
          { "moved.example" } },
        { "away and back",
          milliseconds (2000),
          302,
          { "home.example", "away.example", "home.example" },
          { "home.example", "away.example" } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        stub.reset(); // one name server at a time on port 53
        startNameServer (row.answerDelay);
        if (IsSkipped() || HasFatalFailure())
            return;

        const auto path = [&row] (size_t hop)
        { return "/" + row.hosts.front() + "/c" + std::to_string (hop); };
        const auto last = row.hosts.size() - 1;
        for (size_t hop = 0; hop < last; ++hop)
            server.answer (path (hop), FakeAnswer::redirect (address (row.hosts[hop + 1], path (hop + 1)),
                                                             row.redirectStatus));
        server.answer (path (last), FakeAnswer::json ("{\"hops\":" + std::to_string (last) + "}"));
        body = previousBody;

        EXPECT_TRUE (httpGet (address (row.hosts.front(), path (0)), body));

        EXPECT_EQ (body.toStdString(), "{\"hops\":" + std::to_string (last) + "}");
        EXPECT_EQ (stub->addressQuestions(), row.lookups);
        for (size_t hop = 0; hop <= last; ++hop)
        {
            SCOPED_TRACE (hop);
            const auto requests = server.requestsTo (path (hop));
            ASSERT_EQ (requests.size(), 1u);
            EXPECT_EQ (requests[0].headerValues ("Host"),
                       std::vector<std::string> { row.hosts[hop] + ":" + std::to_string (server.port()) });
        }
    }
}

// Where curl would take a proxy from the environment, so does the request: a variable that is set but empty
// counts as unset, and "socks" is SOCKS4. No name server knows the destination's name here, so going direct
// where curl goes through a proxy gets no answer.
TEST_F (SilentResolver, TheProxyVariablesLeadWhereCurlGoes)
{
    enum class Via
    {
        webProxy,
        socksProxy,
        server
    };
    struct Case
    {
        const char* what;
        // "@proxy", "@socks" and "@server" stand for the fakes of the case.
        std::vector<std::pair<const char*, std::string>> environment;
        std::string address;
        Via via;
        std::string requestLine; // method and target, where the request reached an HTTP server
        bool answered;
    };
    const Case cases[] = {
        // The web proxy refuses the tunnel: no fake here speaks TLS.
        { "https_proxy empty, HTTPS_PROXY",
          { { "https_proxy", "" }, { "HTTPS_PROXY", "@proxy" } },
          "https://silent.example/data",
          Via::webProxy,
          "CONNECT silent.example:443",
          false },
        { "http_proxy empty, all_proxy",
          { { "http_proxy", "" }, { "all_proxy", "@proxy" } },
          "http://silent.example/data",
          Via::webProxy,
          "GET http://silent.example/data",
          true },
        { "all_proxy empty, ALL_PROXY",
          { { "all_proxy", "" }, { "ALL_PROXY", "@proxy" } },
          "http://silent.example/data",
          Via::webProxy,
          "GET http://silent.example/data",
          true },
        { "no_proxy empty, NO_PROXY",
          { { "no_proxy", "" }, { "NO_PROXY", "127.0.0.1" }, { "all_proxy", "@proxy" } },
          "http://@server/data",
          Via::server,
          "GET /data",
          true },
        // SOCKS4 names the destination by its address: the request's own is numeric.
        { "socks is SOCKS4",
          { { "http_proxy", "@socks" } },
          "http://@server/data",
          Via::socksProxy,
          "",
          true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        FakeHttpServer webProxy;
        webProxy.answer ("http://silent.example/data", FakeAnswer::json ("{\"via\":\"proxy\"}"));
        FakeSocks4Proxy socksProxy ("{\"via\":\"socks\"}");
        FakeHttpServer server;
        server.answer ("/data", FakeAnswer::json ("{\"via\":\"server\"}"));

        const std::pair<std::string, std::string> places[] = {
            { "@proxy", "http://" + webProxy.hostAndPort() },
            { "@socks", "socks://" + socksProxy.hostAndPort() },
            { "@server", server.hostAndPort() },
        };
        const auto fill = [&places] (std::string text)
        {
            for (const auto& [mark, value] : places)
                if (const auto at = text.find (mark); at != std::string::npos)
                    text.replace (at, mark.size(), value);
            return text;
        };

        ScopedEnvironment environment;
        for (const auto* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                  "ALL_PROXY", "no_proxy", "NO_PROXY" })
            environment.set (name, std::nullopt);
        for (const auto& [name, value] : row.environment)
            environment.set (name, fill (value));

        const auto questionsBefore = stub->questions().size();
        juce::String answer { previousBody };
        EXPECT_EQ (httpGet (fill (row.address), answer), row.answered);
        EXPECT_EQ (stub->questions().size(), questionsBefore) << "a name was looked up";

        const auto proxied = webProxy.requests();
        const auto direct = server.requests();
        const auto greetings = socksProxy.greetings();
        EXPECT_EQ (proxied.size(), row.via == Via::webProxy ? 1u : 0u);
        EXPECT_EQ (direct.size(), row.via == Via::server ? 1u : 0u);
        EXPECT_EQ (greetings.size(), row.via == Via::socksProxy ? 1u : 0u);

        if (row.via == Via::webProxy && proxied.size() == 1)
        {
            EXPECT_EQ (proxied[0].method + " " + proxied[0].target, row.requestLine);
        }
        if (row.via == Via::server && direct.size() == 1)
        {
            EXPECT_EQ (direct[0].method + " " + direct[0].target, row.requestLine);
        }
        if (row.via == Via::socksProxy && greetings.size() == 1)
        {
            EXPECT_EQ (greetings[0], FakeSocks4Proxy::greetingFor (server.port()));
        }

        const std::map<Via, juce::String> bodies { { Via::webProxy, "{\"via\":\"proxy\"}" },
                                                   { Via::socksProxy, "{\"via\":\"socks\"}" },
                                                   { Via::server, "{\"via\":\"server\"}" } };
        EXPECT_EQ (answer, row.answered ? bodies.at (row.via) : previousBody);
    }
}
} // namespace
