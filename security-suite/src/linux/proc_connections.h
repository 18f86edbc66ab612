// The established sockets of /proc's TCP tables and the processes holding them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "security-suite/src/connections.h"

namespace zelvo::security_suite {

struct ProcSocket {
    std::string local;   // "127.0.0.1:443", "[::1]:443"
    std::string remote;
    std::uint64_t inode = 0;
};

// The established sockets of one /proc/net/tcp or tcp6 table. Addresses are
// in this machine's byte order there.
std::vector<ProcSocket> parse_proc_tcp(std::string_view table, bool v6);

// Socket inode to owning pid, from the fd links of the processes we may read.
std::map<std::uint64_t, int> socket_owners(std::filesystem::path const& proc = "/proc");

std::vector<ConnectionRow> proc_connections(std::filesystem::path const& proc = "/proc");

}  // namespace zelvo::security_suite
