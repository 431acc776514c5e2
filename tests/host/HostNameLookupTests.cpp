// The built plug-in in a host whose name server never answers, as on a dead VPN or a filtered network, or
// answers late (ctest runs these under tests/support/run-with-private-resolver). The instances are prepared,
// so their weather service runs and looks up the production host names, which hang or take their time. Each
// case runs the host as a child process of its own, so that an abort, or a thread killed by force, shows in
// its exit status and output.
#include "HostScenarios.h"
#include "support/FakeHttpServer.h"
#include "support/LoopbackDnsStub.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The plug-in's limit for one request attempt, its lookup included.
constexpr milliseconds attemptDeadline { 6000 };
// How long into a hanging lookup the host acts.
constexpr milliseconds hangingFor { 2000 };
// The time that the process needs beyond that, for loading and unloading.
constexpr milliseconds startAndEndAllowance { 5000 };

const char* const forcedKillMessage = "killing thread by force";
const char* const doneMessage = "host finished";

milliseconds since (Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds> (Clock::now() - start);
}

//==============================================================================
// The child: a host that loads the plug-in, lets its service start and acts while the lookup hangs.
int scenarioFailed (const std::string& why)
{
    std::cout << "scenario failed: " << why << std::endl;
    return 1;
}

// A scratch settings folder, so that the service neither reads nor writes the user's own settings.
struct ScratchConfigHome
{
    ScratchConfigHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("pluvikon-lookup-" +
                                     juce::String (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchConfigHome() { folder.deleteRecursively(); }

    const juce::File folder;
};

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (PLUVIKON_VST3_PATH).getFullPathName());
    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance != nullptr)
        instance->prepareToPlay (48000.0, 512);
    return instance;
}

// A second of a sine through the instance: true when what comes out is finite and not silent.
bool playsAudio (juce::AudioPluginInstance& instance)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int block = 0; block < 48000 / blockSize; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i,
                                  0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f *
                                                    (float) (block * blockSize + i) / 48000.0f));

        instance.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = buffer.getSample (channel, i);
                if (!std::isfinite (sample))
                    return false;
                energy += (double) sample * sample;
            }
    }
    return energy > 0.0;
}

// Waits until the instance's service has been looking up a name for a while; the empty text when it has.
std::string waitUntilALookupHangs (const LoopbackDnsStub& nameServer, Clock::time_point& lookupStart)
{
    if (!nameServer.waitForQuestion (milliseconds (10000)))
        return "the weather service looked up no name";

    lookupStart = Clock::now();
    // A service without a place first locates itself by IP, through the provider that speaks plain HTTP.
    const auto first = nameServer.questions().front();
    if (first != "ip-api.com")
        return "the first name looked up was " + first;

    std::this_thread::sleep_for (hangingFor);
    return {};
}

// The host destroys the instance: it must return within a second of the hanging attempt's deadline.
std::string destroyInTime (std::unique_ptr<juce::AudioPluginInstance>& instance,
                           Clock::time_point lookupStart)
{
    const auto destroying = Clock::now();
    instance.reset();
    std::cout << "instance destroyed in " << since (destroying).count() << " ms" << std::endl;

    if (since (lookupStart) > attemptDeadline + milliseconds (1000))
        return "destroying the instance outlasted the attempt's deadline";
    return {};
}

// Loads an instance, waits until its service hangs in a lookup and destroys it; 0 when that went in time.
int destroyWhileALookupHangs (juce::VST3PluginFormat& format, const LoopbackDnsStub& nameServer)
{
    auto instance = loadPlugin (format);
    if (instance == nullptr)
        return scenarioFailed ("the plug-in did not load");

    Clock::time_point lookupStart;
    if (const auto failure = waitUntilALookupHangs (nameServer, lookupStart); !failure.empty())
        return scenarioFailed (failure);
    if (const auto failure = destroyInTime (instance, lookupStart); !failure.empty())
        return scenarioFailed (failure);
    return 0;
}

int destroyAndGoOn (const LoopbackDnsStub& nameServer)
{
    juce::VST3PluginFormat format;
    if (const auto failed = destroyWhileALookupHangs (format, nameServer); failed != 0)
        return failed;

    auto second = loadPlugin (format);
    if (second == nullptr)
        return scenarioFailed ("no second instance");
    if (!playsAudio (*second))
        return scenarioFailed ("the second instance plays no audio");

    // Its own service starts afresh and hangs in the same lookup; the host goes on to close.
    std::this_thread::sleep_for (hangingFor);
    second.reset();
    return 0;
}

int closeHost (const LoopbackDnsStub& nameServer)
{
    juce::VST3PluginFormat format;
    return destroyWhileALookupHangs (format, nameServer);
}

juce::File settingsFileIn (const juce::File& configHome)
{
    return configHome.getChildFile ("Pluvikon").getChildFile ("settings.json");
}

// The temperature of the last weather that the service has stored, once it has.
std::optional<double> storedTemperature (const juce::File& configHome)
{
    const auto lastWeather = juce::JSON::parse (settingsFileIn (configHome)).getProperty ("lastWeather", {});
    if (!lastWeather.hasProperty ("t"))
        return std::nullopt;
    return (double) lastWeather["t"];
}

// Waits up to the given time for the service to store a last weather; its temperature, once it has.
std::optional<double> waitForStoredTemperature (const juce::File& configHome, milliseconds patience)
{
    const auto start = Clock::now();
    auto temperature = storedTemperature (configHome);
    while (!temperature.has_value() && since (start) < patience)
    {
        std::this_thread::sleep_for (milliseconds (100));
        temperature = storedTemperature (configHome);
    }
    return temperature;
}

// The temperature that the proxy's forecast gives, as the settings file keeps the last weather.
constexpr double proxiedTemperature = 17.5;
// Through the proxy the weather comes within a second; a service that goes direct never gets it.
constexpr milliseconds proxiedWeatherPatience { 30000 };

// Only the proxy reaches outside names, as in a company network: the variables are read as curl reads
// them, so https_proxy= and http_proxy=, set but empty, give way to HTTPS_PROXY and all_proxy.
int weatherThroughProxy (const LoopbackDnsStub& nameServer, const juce::File& configHome)
{
    FakeHttpServer proxy;
    proxy.answer ("http://ip-api.com/json/",
                  FakeAnswer::json (R"({"status":"success","lat":48.86,"lon":2.35,"city":"Paris",)"
                                    R"("countryCode":"FR"})"));
    proxy.answer ("http://api.open-meteo.com/v1/forecast",
                  FakeAnswer::json (R"({"current":{"temperature_2m":)" + std::to_string (proxiedTemperature) +
                                    R"(,"weather_code":3,"is_day":1}})"));

    const auto proxyAddress = "http://" + proxy.hostAndPort();
    for (const auto* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                              "ALL_PROXY", "no_proxy", "NO_PROXY" })
        unsetenv (name);
    setenv ("https_proxy", "", 1);
    setenv ("HTTPS_PROXY", proxyAddress.c_str(), 1);
    setenv ("http_proxy", "", 1);
    setenv ("all_proxy", proxyAddress.c_str(), 1);

    juce::VST3PluginFormat format;
    auto instance = loadPlugin (format);
    if (instance == nullptr)
        return scenarioFailed ("the plug-in did not load");

    const auto temperature = waitForStoredTemperature (configHome, proxiedWeatherPatience);
    instance.reset();
    if (temperature != proxiedTemperature)
        return scenarioFailed ("no weather came through the proxy");

    // The https attempt asks the proxy for a tunnel (which this one refuses), the http attempt for the page.
    if (proxy.requestsTo ("api.open-meteo.com:443").empty())
        return scenarioFailed ("the https attempt did not go through HTTPS_PROXY");
    if (!nameServer.questions().empty())
        return scenarioFailed ("a name was looked up: " + nameServer.questions().front());
    return 0;
}
} // namespace

//==============================================================================
// The child of the redirect case: a host whose name server answers every name late, with 127.0.0.1, where a
// web server of the test's own on port 80 stands in for the forecast service and sends the forecast through
// a chain of redirects on its own host.
namespace
{
const std::string weatherThroughRedirectsScenario = "weather-through-redirects";

// Each lookup waits this long: one per hop would add up past the attempt's deadline.
constexpr milliseconds lateAnswer { 2000 };
// Far beyond the two lookups that the forecast needs, its https attempt's and its http attempt's; a failed
// pass would retry only after 30 s.
constexpr milliseconds weatherWait { 20000 };
constexpr int webServerPort = 80;
constexpr double forecastTemperature = -7.25;

const std::string utf16SettingsScenario = "weather-from-a-utf16-settings-file";
const juce::String placeName = juce::CharPointer_UTF8 ("Tokyo \xf0\x9f\x97\xbc");

// A chosen place whose name is confirmed: the service asks for its forecast at once, and for nothing else.
// In UTF-16 with its mark, as an editor on Windows may save it, the name takes a surrogate pair.
bool storeChosenPlace (const juce::File& configHome, bool asUtf16)
{
    const auto file = settingsFileIn (configHome);
    const auto now = juce::String (juce::Time::currentTimeMillis());
    const auto text = R"({"autoLocation": false, "language": "ja", "loc": {"lat": 35.68, "lon": 139.77, )"
                      R"("name": ")" +
                      placeName + R"(", "source": "city", "country": "JP", "nameOk": true, "time": )" + now +
                      R"(, "coordDigits": 2, "nameRule": 2}})";
    if (!file.getParentDirectory().createDirectory())
        return false;
    if (!asUtf16)
        return file.replaceWithText (text);

    // juce::File writes UTF-16 one unit per character, which cuts a character beyond the basic plane short.
    juce::MemoryBlock bytes ("\xff\xfe", 2);
    const auto* units = text.toUTF16().getAddress();
    bytes.append (units, juce::CharPointer_UTF16::getBytesRequiredFor (text.getCharPointer()));
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

// After the service's own write, the file still holds the user's place and language.
std::string keptSettings (const juce::File& configHome)
{
    const auto settings = juce::JSON::parse (settingsFileIn (configHome));
    if (settings["loc"]["name"].toString() != placeName)
        return "the place is now \"" + settings["loc"]["name"].toString().toStdString() + "\"";
    if (settings["language"].toString() != "ja")
        return "the language is now \"" + settings["language"].toString().toStdString() + "\"";
    return {};
}

std::string pathsAsked (const FakeHttpServer& server)
{
    std::string paths;
    for (const auto& request : server.requests())
        paths += " " + request.path;
    return paths.empty() ? " none" : paths;
}

int weatherThroughRedirects (const juce::File& configHome)
{
    // Nothing listens on 443, so the https attempt is refused once its lookup has answered.
    FakeHttpServer webServer (webServerPort);
    if (webServer.port() != webServerPort)
        return scenarioFailed ("127.0.0.1:80 could not be taken");

    webServer.answer ("/v1/forecast", FakeAnswer::redirect ("/c1"));
    webServer.answer ("/c1", FakeAnswer::redirect ("/c2", 301));
    webServer.answer ("/c2", FakeAnswer::redirect ("http://api.open-meteo.com/final"));
    webServer.answer ("/final", FakeAnswer::json (R"({"current": {"temperature_2m": )" +
                                                  std::to_string (forecastTemperature) + "}}"));

    juce::VST3PluginFormat format;
    auto instance = loadPlugin (format);
    if (instance == nullptr)
        return scenarioFailed ("the plug-in did not load");

    const auto start = Clock::now();
    const auto temperature = waitForStoredTemperature (configHome, weatherWait);
    const auto waited = since (start);
    instance.reset();

    if (!temperature.has_value())
        return scenarioFailed ("no weather was stored; the web server was asked for" +
                               pathsAsked (webServer));
    std::cout << "weather stored " << waited.count() << " ms after loading" << std::endl;
    if (*temperature != forecastTemperature)
        return scenarioFailed ("the stored temperature is " + std::to_string (*temperature));
    if (const auto lost = keptSettings (configHome); !lost.empty())
        return scenarioFailed (lost);
    return 0;
}
} // namespace

int runHostScenario (const std::string& name)
{
    // Made first and ended last: glibc's lookups still hang when the host has let go of the plug-in. Only the
    // redirect case has a name server that answers at all.
    const bool answersLate = name == weatherThroughRedirectsScenario || name == utf16SettingsScenario;
    const LoopbackDnsStub nameServer (answersLate ? std::optional<milliseconds> (lateAnswer) : std::nullopt);
    if (!nameServer.isListening())
        return scenarioFailed ("127.0.0.1:53 could not be taken");

    const ScratchConfigHome configHome;
    if (answersLate && !storeChosenPlace (configHome.folder, name == utf16SettingsScenario))
        return scenarioFailed ("the settings file could not be written");

    int status = 0;
    {
        // Its end unloads the plug-in's module, as a host's exit does.
        const juce::ScopedJuceInitialiser_GUI juce;
        if (name == "destroy-and-go-on")
            status = destroyAndGoOn (nameServer);
        else if (name == "close-host")
            status = closeHost (nameServer);
        else if (name == "weather-through-proxy")
            status = weatherThroughProxy (nameServer, configHome.folder);
        else if (name == weatherThroughRedirectsScenario || name == utf16SettingsScenario)
            status = weatherThroughRedirects (configHome.folder);
        else
            status = scenarioFailed ("no scenario " + name);
    }

    // Nothing of the plug-in may run any more: whatever still did would run in unloaded code now.
    std::this_thread::sleep_for (milliseconds (500));
    if (status == 0)
        std::cout << doneMessage << std::endl;
    return status;
}

//==============================================================================
// The parent: runs a scenario and reads what the host said and how it ended.
namespace
{
const std::string statusLabel = "host exit status ";

struct HostRun
{
    bool finished = false;
    int exitStatus = -1; // as a shell gives it: 128 + the signal for a host killed by one
    std::string output;
    milliseconds duration { 0 };
};

// The host runs under a shell that says how it ended: juce::ChildProcess reports a process killed by a
// signal, an abort among them, as exit code 0.
HostRun runHost (const std::string& scenario, milliseconds limit)
{
    HostRun run;
    juce::ChildProcess shell;
    const auto start = Clock::now();
    const auto host = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto script =
        juce::String ("\"$0\" ") + hostScenarioOption + " \"$1\"; echo \"" + statusLabel + "$?\"";
    if (!shell.start (juce::StringArray { "/bin/sh", "-c", script, host, scenario },
                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.finished = shell.waitForProcessToFinish ((int) limit.count());
    run.duration = since (start);
    if (!run.finished)
        shell.kill();
    run.output = shell.readAllProcessOutput().toStdString();

    const auto label = run.output.rfind (statusLabel);
    if (label != std::string::npos)
        run.exitStatus = std::atoi (run.output.c_str() + label + statusLabel.size());
    return run;
}

class HostNameLookup : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto reason = privateResolverUnavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << "needs a private resolver: " << reason;
    }

    static void expectCleanEnd (const HostRun& run)
    {
        EXPECT_TRUE (run.finished) << "the host hung";
        EXPECT_EQ (run.exitStatus, 0);
        EXPECT_NE (run.output.find (doneMessage), std::string::npos);
        EXPECT_EQ (run.output.find (forcedKillMessage), std::string::npos);
    }
};
} // namespace

TEST_F (HostNameLookup, AnInstanceDestroyedWhileItsLookupHangsLetsTheHostGoOn)
{
    const auto run = runHost ("destroy-and-go-on", milliseconds (60000));
    SCOPED_TRACE (run.output);
    expectCleanEnd (run);
}

TEST_F (HostNameLookup, TheHostClosesWhileALookupHangs)
{
    const auto run = runHost ("close-host", milliseconds (60000));
    SCOPED_TRACE (run.output);
    expectCleanEnd (run);
    EXPECT_LT (run.duration, hangingFor + attemptDeadline + startAndEndAllowance);
}

// The forecast comes through a chain of redirects on its own host while the name server answers late: the
// host is looked up once per attempt, not once per hop, and the plug-in gets its weather.
TEST_F (HostNameLookup, TheWeatherComesThroughRedirectsWhileTheNameServerIsSlow)
{
    const auto run = runHost (weatherThroughRedirectsScenario, milliseconds (60000));
    SCOPED_TRACE (run.output);
    expectCleanEnd (run);
}

// Only the proxy reaches outside names: the plug-in must take the proxy that curl would take.
TEST_F (HostNameLookup, ThePluginGetsItsWeatherThroughTheProxyThatCurlWouldTake)
{
    const auto run = runHost ("weather-through-proxy", milliseconds (60000));
    SCOPED_TRACE (run.output);
    expectCleanEnd (run);
}

// A settings file in UTF-16 whose place name holds a character beyond the basic plane: the service reads the
// place and the language, and its own write after the fetch keeps them.
TEST_F (HostNameLookup, ASettingsFileInUtf16KeepsThePlaceAndLanguageThroughTheServicesWrite)
{
    const auto run = runHost (utf16SettingsScenario, milliseconds (60000));
    SCOPED_TRACE (run.output);
    expectCleanEnd (run);
}
