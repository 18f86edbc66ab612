#include "security-suite/src/connections.h"

#include <chrono>

#include "base/process.h"
#include "base/text.h"
#include "security-suite/src/lines.h"

namespace zelvo::security_suite {

using namespace std::chrono_literals;

nlohmann::json to_json(ConnectionRow const& row) {
    return {{"local", row.local}, {"pid", row.pid}, {"remote", row.remote}};
}

std::vector<ConnectionRow> parse_connections(std::string_view netstat_output) {
    std::vector<ConnectionRow> rows;
    for (auto line : output_lines(netstat_output)) {
        if (line.find("ESTABLISHED") == std::string_view::npos)
            continue;
        auto fields = text::split_white_space(line);
        auto field = [&](std::size_t i) { return i < fields.size() ? std::string(fields[i]) : std::string(); };
        rows.push_back({field(1), field(2), field(4)});
    }
    return rows;
}

std::vector<ConnectionRow> netstat_connections() {
    auto outcome = process::run({.program = "netstat", .args = {"-ano"}}, 30s);
    return parse_connections(outcome ? outcome->out : std::string());
}

}  // namespace zelvo::security_suite
