/*
 * Tests the install worker against an in-memory server and a temporary folder, with no network.
 * Fixture holds the served answers, the job and the list of emitted events; its worker_job and
 * setup build the two arguments the worker takes. Most tests call game_install_worker directly, so
 * the job is over when the call returns and the events, the finished flag and the files can be
 * checked without waiting. Further tests cover the manifest size limit, a thread that cannot start
 * and the parsing of the host list.
 */
#include "game-client/src/install_worker.h"

#include <map>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game-client/src/install_record.h"
#include "game-client/src/sha256.h"
#include "game-client/src/fetch_testing.h"
#include "tests/kit/kit.h"

namespace zelvo::game {
namespace {

using testing::sha_of;
using testing::StringBody;

// Answers by exact address: a stored string is served as the body, a stored error is returned as
// the failure, and an unknown address gives a 404.
class FakeServer final : public RangeFetcher {
public:
    std::map<std::string, Result<std::string>> answers;
    std::vector<std::string> requests;

    Result<RangeBody> fetch_range(std::string const& address, std::uint64_t offset) override {
        // Recorded before the lookup, so failed requests count too and the tests can see whether
        // anything was retried.
        requests.push_back(address);
        auto it = answers.find(address);
        if (it == answers.end())
            return fail("http-status", address + ": HTTP 404");
        if (!it->second)
            return fail(it->second.error());
        // An offset equal to the size gives an empty body; a larger one makes substr throw
        // std::out_of_range.
        return RangeBody{std::make_unique<StringBody>(it->second->substr(offset)), offset};
    }
};

constexpr char kManifestUrl[] = "https://downloads.zelvo.test/downloads/battle/manifest.json";

std::string manifest_text() {
    // The JSON library turns a list made up of pairs that start with a string into an object and
    // other lists into arrays, so the brace depth matters: "files" has to stay an array of two
    // objects.
    nlohmann::json m = {
        {"schema", 1},
        {"product", "zelvo-battle"},
        {"version", "1.0"},
        {"executable", {{"windows", "game.exe"}}},
        {"packs",
         {{"base",
           {{"files",
             {{{"path", "game.exe"}, {"size", 2}, {"sha256", sha_of("MZ")}, {"url", "game.exe"}},
              {{"path", "empty.txt"}, {"size", 0}, {"sha256", sha_of("")}, {"url", "empty.txt"}}}}}}}},
    };
    return m.dump();
}

struct Fixture {
    test::TempDir dir;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    // Copies of the job point to the same progress, control and flag, so a test can watch or
    // cancel the worker through this one.
    InstallJob job = new_install_job("base");
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::json>> events;

    Fixture() {
        server->answers.emplace(kManifestUrl, manifest_text());
        server->answers.emplace("https://downloads.zelvo.test/downloads/battle/game.exe", std::string("MZ"));
        server->answers.emplace("https://downloads.zelvo.test/downloads/battle/empty.txt", std::string());
    }

    WorkerJob worker_job(std::string const& address = kManifestUrl) {
        ProgressContext context{job.progress,
                                [this](std::string const& label, std::string const& event, std::string const& payload) {
                                    std::scoped_lock lock(mutex);
                                    EXPECT_EQ(event, "zelvo-game-progress");
                                    events.emplace_back(label, nlohmann::json::parse(payload));
                                },
                                "main"};
        return WorkerJob{context, *url::parse(address), dir.path(), "base", job};
    }

    WorkerSetup setup() {
        WorkerSetup s;
        s.make_fetcher = [this] { return server; };
        // Keeps any wait between the engine's attempts negligible.
        s.backoff = std::chrono::milliseconds(1);
        return s;
    }

    // Reads events without the mutex, so call it only after the worker has returned.
    std::vector<std::string> states() {
        std::vector<std::string> out;
        for (auto const& [label, payload] : events) {
            EXPECT_EQ(label, "main");
            out.push_back(payload["state"]);
        }
        return out;
    }
};

TEST(InstallWorker, InstallsAndFinishesLast) {
    Fixture f;
    game_install_worker(f.worker_job(), f.setup());
    auto states = f.states();
    // Only a minimum, because the number of records between the first "running" and "done" is not
    // what this test pins down.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), "preparing");
    EXPECT_EQ(states[1], "running");
    EXPECT_EQ(states.back(), "done");
    EXPECT_TRUE(f.job.finished->load());
    EXPECT_EQ(f.job.progress->read()->state, "done");
    EXPECT_EQ(test::read_file(f.dir / "client/game.exe"), "MZ");
    EXPECT_TRUE(std::filesystem::is_regular_file(f.dir / "client/empty.txt"));
    EXPECT_EQ(read_record(f.dir.path())->packs, std::vector<std::string>{"base"});
}

// No case reaches "running". The last column counts requests: 0 shows that the address is refused
// before any traffic, and 1 shows that a failed manifest fetch is not repeated even though setup
// allows 5 attempts for the engine.
TEST(InstallWorker, FailuresBeforeTheEngineEndInOneErrorRecord) {
    struct Case {
        char const* name;
        char const* address;
        std::optional<Result<std::string>> manifest;  // replaces the served manifest
        char const* code;
        std::size_t requests;
    } const cases[] = {
        {"host not listed", "https://evil.test/downloads/m.json", std::nullopt, "url-refused", 0},
        {"path outside downloads", "https://downloads.zelvo.test/other/m.json", std::nullopt, "url-refused", 0},
        {"manifest 503 is not retried", kManifestUrl, fail("server", "x: HTTP 503"), "server", 1},
        {"manifest redirect", kManifestUrl, fail("http-status", "x: HTTP 302"), "http-status", 1},
        {"not JSON", kManifestUrl, std::string("{"), "manifest-invalid", 1},
        {"invalid manifest", kManifestUrl, std::string(R"({"schema":2,"product":"zelvo-battle","version":"1","packs":{}})"),
         "manifest-invalid", 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.manifest)
            f.server->answers.insert_or_assign(kManifestUrl, *c.manifest);
        game_install_worker(f.worker_job(c.address), f.setup());
        ASSERT_EQ(f.states(), (std::vector<std::string>{"preparing", "error"}));
        auto const& last = f.events.back().second;
        EXPECT_EQ(last["code"], c.code);
        EXPECT_EQ(last["pack"], "base");
        // The error record starts from defaults, so its counters are zero.
        EXPECT_EQ(last["bytes"], 0);
        EXPECT_EQ(last["files_total"], 0);
        EXPECT_EQ(f.server->requests.size(), c.requests);
        EXPECT_TRUE(f.job.finished->load());
        EXPECT_EQ(f.job.progress->read()->code, c.code);
    }
}

TEST(InstallWorker, CancelIsReportedOnceByTheEngine) {
    Fixture f;
    // Set before the worker starts. The worker itself does not look at it and still fetches the
    // manifest; the engine then reports "running" and "cancelled", and finish_with_error must not
    // add an "error" after them.
    f.job.control->cancelled = true;
    game_install_worker(f.worker_job(), f.setup());
    EXPECT_EQ(f.states(), (std::vector<std::string>{"preparing", "running", "cancelled"}));
    EXPECT_TRUE(f.job.finished->load());
}

TEST(InstallWorker, ManifestSizeLimit) {
    struct Case {
        std::size_t size;
        bool accepted;
    } const cases[] = {{100, true}, {101, false}, {5000, false}};
    // 100 bytes fit the limit exactly and 101 are one too many. The body of 5000 shows that
    // reading stops early: read_total may not pass 101, the limit plus the one byte that proves
    // the excess.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        std::size_t read_total = 0;
        StringBody body(std::string(c.size, 'x'), &read_total);
        auto text = read_manifest_body(body, 100);
        EXPECT_EQ(text.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(text.error(), (Error{"manifest-invalid", "manifest is too large"}));
        }
        EXPECT_LE(read_total, 101u);
    }
}

TEST(InstallWorker, ThreadThatCannotStartEndsTheJob) {
    Fixture f;
    // Throws the same type as std::thread when the system has no thread to give. The worker never
    // runs, so there is no "preparing" record and the "error" record stands alone.
    auto started = start_install_worker(f.worker_job(), f.setup(), [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, "internal");
    EXPECT_TRUE(f.job.finished->load());
    EXPECT_EQ(f.job.progress->read()->state, "error");
    EXPECT_EQ(f.states(), std::vector<std::string>{"error"});
}

TEST(InstallWorker, HostList) {
    // Covers upper case, outer blanks, a piece of blanks only and a trailing comma; the last two
    // yield no host.
    EXPECT_EQ(parse_host_list(" Zelvo.TEST, ,cdn.example ,"), (std::vector<std::string>{"zelvo.test", "cdn.example"}));
    EXPECT_TRUE(parse_host_list("").empty());
}

}  // namespace
}  // namespace zelvo::game
