// Established TCP connections: on Linux from /proc/net/tcp and tcp6, the
// owning process found through the socket's inode; on Windows netstat -ano.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::security_suite {

struct ConnectionRow {
    std::string local;
    std::string remote;
    std::string pid;  // "" when not known
};

nlohmann::json to_json(ConnectionRow const& row);

// netstat's lines holding "ESTABLISHED": fields 2, 3 and 5, "" where missing.
std::vector<ConnectionRow> parse_connections(std::string_view netstat_output);
std::vector<ConnectionRow> netstat_connections();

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
