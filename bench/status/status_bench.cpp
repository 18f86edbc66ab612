// How long zelvo_game_status takes to answer on its own, and while 15
// installed-program scans wait on a slow scanner program. The scans run on the
// blocking pool, so the task commands keep their threads: the two figures
// should be close, and the busy one well under 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/game_client/game_commands.h"
#include "src/shell/dispatcher.h"
#include "src/shell/gate.h"
#include "tests/kit/kit.h"
#include "webview/headless/headless_app.h"

using namespace zelvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kScans = 15;
// With an even count the reported median is the upper of the two middle times: index 40 / 2 = 20,
// the 21st smallest. It must stay above zero, since measure() indexes into the sorted times.
constexpr int kSamples = 40;
constexpr char kOrigin[] = "https://panel.zelvo.test";
constexpr char kPage[] = "https://panel.zelvo.test/app/games?standalone=1";

struct Figures {
    double median_ms = 0;
    double worst_ms = 0;
    bool all_ok = true;
};

// Makes the calls one after another: get() waits for an answer before the next call starts, so the
// figures are the latency of a lone call, including its wait for a thread, and not throughput.
Figures measure(webview::headless::HeadlessApp& host) {
    std::vector<double> times;
    Figures f;
    for (int i = 0; i < kSamples; ++i) {
        auto t0 = Clock::now();
        auto outcome = host.invoke("main", kOrigin, kPage, "zelvo_game_status").get();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        f.all_ok = f.all_ok && outcome.ok;
    }
    std::sort(times.begin(), times.end());
    f.median_ms = times[times.size() / 2];
    f.worst_ms = times.back();
    return f;
}

}  // namespace

int main() {
    test::TempDir gate;
    // The path is only named here. While no file stands there the scanner script keeps looping,
    // 1200 rounds of 0.05 s at most, which is 60 s.
    auto const go = gate / "go";
    // Each scan waits for the bench to let it go (at most a minute).
    test::FakeProgram powershell(
        "powershell", {.stdout_text = "[]",
                       .script = "n=0; while [ ! -e '" + go.string() + "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done"});

    webview::AppConfig config;
    config.product_name = "Zelvo-games";
    config.version = "1.1.0";
    config.identifier = "test.zelvo.games";
    // Answers none for every call, so this check adds no table lookup to the times.
    config.access_check = [](webview::CallContext const&) { return std::optional<std::string>(); };
    webview::headless::HeadlessApp host(config, shell::dispatch_command, [](webview::App& app) -> Result<void> {
        app.manage<game_client::GameStateSlot>();
        webview::WindowOptions options;
        options.label = "main";
        options.page = webview::Page::remote(kPage);
        if (auto w = app.create_window(options); !w)
            return fail(std::move(w.error()));
        return {};
    });
    if (!host.setup()) {
        std::fprintf(stderr, "status_bench: setup failed\n");
        return 1;
    }
    shell::GATE_OPEN.store(true);

    // Must come before the scans start, since they keep running until the go file is written.
    auto const alone = measure(host);

    // Holding the futures lets the scans stay pending through the busy run and be collected
    // afterwards.
    std::vector<std::future<webview::Outcome>> scans;
    for (int i = 0; i < kScans; ++i)
        scans.push_back(host.invoke("main", kOrigin, kPage, "zelvo_dorvan_installed"));
    // Let the scans reach their scanner program before measuring.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto const busy = measure(host);
    // Polls without blocking. A count of 15 means that the whole busy run had the full load; a
    // lower one means that some scans ended early and the busy figures cover less.
    int still_running = 0;
    for (auto& scan : scans)
        still_running += scan.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;

    // Ends the scripts' loops. It has to precede the get() calls below, which would otherwise sit
    // out the rest of the minute.
    test::write_file(go, "");
    for (auto& scan : scans)
        scan.get();

    std::printf("zelvo_game_status, %d calls each (task pool: %zu threads)\n", kSamples,
                host.app().tasks().max_threads());
    std::printf("  alone:                      median %7.2f ms, worst %7.2f ms\n", alone.median_ms, alone.worst_ms);
    std::printf("  with %2d scans in flight:    median %7.2f ms, worst %7.2f ms  (%d scans still waiting)\n", kScans,
                busy.median_ms, busy.worst_ms, still_running);
    std::printf("  busy / alone (median):      %.2f\n", alone.median_ms > 0 ? busy.median_ms / alone.median_ms : 0.0);
    // A missed target is only printed; the exit status turns on whether the status calls
    // succeeded.
    std::printf("  target: worst under 100 ms while busy: %s\n", busy.worst_ms < 100 ? "met" : "MISSED");
    if (!alone.all_ok || !busy.all_ok) {
        std::fprintf(stderr, "status_bench: a status call failed\n");
        return 1;
    }
    return 0;
}
