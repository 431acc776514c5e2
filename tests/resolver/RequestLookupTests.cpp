// Requests whose host names go through a name server that answers late or never, in a network namespace of
// the test's own (tests/support/run-with-private-resolver): the only way to reach name resolution without
// the real network, since every other request of the tests goes to a numeric loopback address.
#include "platform/NameLookup.h"
#include "service/Http.h"
#include "support/FakeHttpServer.h"
#include "support/LoopbackDnsStub.h"
#include "support/RequestThread.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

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
} // namespace
