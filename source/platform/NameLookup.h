#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform
{
// The numeric addresses of a host name (IPv4 dotted, IPv6 without brackets), in the resolver's order and
// without repeats; empty when the name does not resolve by the deadline, when giveUp turns true during the
// wait (it is asked about ten times a second), or on any failure.
//
// The lookup runs on glibc's own threads and the caller only waits for it, so a resolver that never
// answers holds the caller no longer than the deadline: glibc alone would try each name server for 5 s,
// twice, and no thread could be stopped inside it. A lookup given up on is cancelled; one that glibc is
// already working on cannot be, and its request is kept until glibc has finished with it.
std::vector<std::string> lookUpHostAddresses (const std::string& hostName,
                                              std::chrono::steady_clock::time_point deadline,
                                              const std::function<bool()>& giveUp);
} // namespace platform
