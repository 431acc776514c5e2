#pragma once

#include <string>

// host_tests run as "host_tests --host-scenario <name>" is a host acting out one scenario instead of the
// tests, for a test that watches it from outside: its exit status is 0 when the scenario went as planned.
inline constexpr const char* hostScenarioOption = "--host-scenario";

int runHostScenario (const std::string& name);
