// Established TCP connections: on Linux from /proc/net/tcp and tcp6, the
// owning process found through the socket's inode (linux/proc_connections.h);
// on Windows netstat -ano.
#pragma once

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

// Where this system's list comes from, as the answer names it ("proc",
// "netstat"), and the list. The OS side's (linux/, windows/).
std::string_view connections_engine();
std::vector<ConnectionRow> established_connections();

}  // namespace zelvo::security_suite
