// Memory and time that strict_json::parse takes for 8 MiB of "[0,0,...]", the
// shape a page can send to make the shell hold the most values per byte, beside
// nlohmann's reader on the same text. Each reader runs in a child of its own,
// so the peaks do not mix. The 144-byte value this replaced peaked at 614 MB
// here (73 bytes per input byte); the 24-byte one at about 114 MB (13.6).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/strict_json.h"

using namespace zelvo;

namespace {

constexpr std::size_t kInputBytes = 8 * 1024 * 1024;

std::string zeros_array() {
    std::string text = "[0";
    while (text.size() + 3 <= kInputBytes)
        text += ",0";
    text += ']';
    return text;
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Run {
    double peak_bytes = 0;  // above what the process held before parsing
    double seconds = 0;
    bool ok = false;
};

Run in_child(std::string const& text, std::function<bool(std::string const&)> const& parse) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long const before = peak_kib();
        auto const t0 = std::chrono::steady_clock::now();
        Run r;
        r.ok = parse(text);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.peak_bytes = static_cast<double>(peak_kib() - before) * 1024;
        ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    Run r;
    if (read(fds[0], &r, sizeof r) != sizeof r)
        r = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

void print(char const* name, Run const& r, std::size_t bytes) {
    std::printf("%-12s %s peak %7.1f MB (%5.1f bytes per input byte), %6.3f s (%6.1f MB/s)\n", name,
                r.ok ? "ok    " : "FAILED", r.peak_bytes / 1e6, r.peak_bytes / static_cast<double>(bytes),
                r.seconds, static_cast<double>(bytes) / 1e6 / r.seconds);
}

}  // namespace

int main() {
    std::string const text = zeros_array();
    auto ours = in_child(text, [](std::string const& t) { return strict_json::parse(t).has_value(); });
    auto theirs = in_child(text, [](std::string const& t) {
        return !nlohmann::json::parse(t, nullptr, /*allow_exceptions=*/false).is_discarded();
    });
    std::printf("input: %zu bytes, %zu values\n", text.size(), (text.size() - 1) / 2);
    print("strict_json", ours, text.size());
    print("nlohmann", theirs, text.size());
    std::printf("strict_json / nlohmann: memory %.2f, time %.2f\n", ours.peak_bytes / theirs.peak_bytes,
                ours.seconds / theirs.seconds);
    std::printf("sizeof(strict_json::Value) = %zu bytes\n", sizeof(strict_json::Value));
    return ours.ok && theirs.ok ? 0 : 1;
}
