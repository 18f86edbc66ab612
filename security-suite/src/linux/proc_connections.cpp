/*
 * Turns the kernel's TCP tables into rows of local address, remote address and pid. The tables
 * name a socket's holder only through an inode, so proc_connections parses the IPv4 and IPv6
 * tables first, then builds an inode-to-pid map from the fd links under the process folders and
 * joins the two. What cannot be read costs only its own part: an unreadable table gives no rows, a
 * line whose addresses do not parse is skipped, and a socket with no known holder keeps an empty
 * pid.
 */
#include "security-suite/src/linux/proc_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <system_error>

#include "base/file_text.h"
#include "base/text.h"
#include "security-suite/src/lines.h"

namespace zelvo::security_suite {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kEstablished = "01";

// True only when the whole text is hex digits that fit T: an empty text, a trailing character or a
// port above FFFF fails.
template <class T>
bool hex(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:01BB" to "127.0.0.1:443"; "" when it does not read.
std::string address(std::string_view field, bool v6) {
    auto colon = field.find(':');
    if (colon == std::string_view::npos)
        return {};
    auto host = field.substr(0, colon);
    std::uint16_t port = 0;
    if (!hex(field.substr(colon + 1), port))
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (!v6) {
        std::uint32_t word = 0;
        if (host.size() != 8 || !hex(host, word))
            return {};
        in_addr a{};
        // Copied as it lies in memory, with no byte swap: the table prints the address as a
        // host-order number, so on a little-endian machine 0100007F lands as 7F 00 00 01, which is
        // 127.0.0.1.
        std::memcpy(&a, &word, sizeof word);
        inet_ntop(AF_INET, &a, text, sizeof text);
        return std::string(text) + ":" + std::to_string(port);
    }
    if (host.size() != 32)
        return {};
    in6_addr a{};
    // Each eight digits are a host-order word of their own, so the 32 digits cannot be read as one
    // run of bytes.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = 0;
        if (!hex(host.substr(static_cast<std::size_t>(i) * 8, 8), word))
            return {};
        std::memcpy(reinterpret_cast<char*>(&a) + i * 4, &word, sizeof word);
    }
    inet_ntop(AF_INET6, &a, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(port);
}

}  // namespace

std::vector<ProcSocket> parse_proc_tcp(std::string_view table, bool v6) {
    std::vector<ProcSocket> sockets;
    bool header = true;
    for (auto line : output_lines(table)) {
        if (std::exchange(header, false))
            continue;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        auto fields = text::split_white_space(line);
        // The inode, field 9, is the last one used, so ten fields are enough.
        if (fields.size() < 10 || fields[3] != kEstablished)
            continue;
        ProcSocket s{address(fields[1], v6), address(fields[2], v6), 0};
        if (s.local.empty() || s.remote.empty())
            continue;
        auto inode = fields[9];
        // An inode that does not parse stays 0, and the row is kept but later shown without a pid.
        std::from_chars(inode.data(), inode.data() + inode.size(), s.inode);
        sockets.push_back(std::move(s));
    }
    return sockets;
}

std::map<std::uint64_t, int> socket_owners(fs::path const& proc) {
    std::map<std::uint64_t, int> owners;
    std::error_code ec;
    for (fs::directory_iterator it(proc, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        int pid = 0;
        auto [end, perr] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (perr != std::errc() || end != name.data() + name.size())
            continue;
        // A process whose fd folder cannot be opened just adds nothing; with an error code of its
        // own, that failure does not end the outer walk.
        std::error_code fd_ec;
        for (fs::directory_iterator fd(it->path() / "fd", fd_ec); !fd_ec && fd != fs::directory_iterator();
             fd.increment(fd_ec)) {
            std::error_code link_ec;
            auto target = fs::read_symlink(fd->path(), link_ec).string();
            constexpr std::string_view kPrefix = "socket:[";
            if (link_ec || !target.starts_with(kPrefix) || !target.ends_with(']'))
                continue;
            std::uint64_t inode = 0;
            // Reads between the bracket and the last character: "socket:[95313]" gives 95313.
            std::from_chars(target.data() + kPrefix.size(), target.data() + target.size() - 1, inode);
            owners.emplace(inode, pid);  // a shared socket shows its first holder
        }
    }
    return owners;
}

std::vector<ConnectionRow> proc_connections(fs::path const& proc) {
    std::vector<ProcSocket> sockets = parse_proc_tcp(read_file_text(proc / "net" / "tcp").value_or(""), false);
    auto v6 = parse_proc_tcp(read_file_text(proc / "net" / "tcp6").value_or(""), true);
    sockets.insert(sockets.end(), v6.begin(), v6.end());
    // A socket closed since the tables were read has no link left here, so its row stays with an
    // empty pid.
    auto owners = socket_owners(proc);
    std::vector<ConnectionRow> rows;
    for (auto& s : sockets) {
        auto owner = s.inode ? owners.find(s.inode) : owners.end();
        rows.push_back({std::move(s.local), std::move(s.remote),
                        owner == owners.end() ? std::string() : std::to_string(owner->second)});
    }
    return rows;
}

std::string_view connections_engine() { return "proc"; }

std::vector<ConnectionRow> established_connections() { return proc_connections(); }

}  // namespace zelvo::security_suite
