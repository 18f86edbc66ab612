#include "shared-signin/shared_signin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared-signin/src/folder.h"
#include "shared-signin/src/test_support.h"

namespace zelvo::signin {
namespace {

using namespace testing;
using std::chrono::milliseconds;

constexpr char kRefresh[] = "refresh-0123456789";
constexpr char kTicket[] = "ticket-0123456789+/";
constexpr char kPanel[] = "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58";

// One test's world: a shared folder, a store and a scripted platform.
struct World {
    TempDir tmp;
    ScopedEnv dir_env{"ZELVO_SIGNIN_DIR", tmp.path().c_str()};
    ScopedEnv switch_env{"ZELVO_SHARED_SIGNIN", nullptr};
    std::shared_ptr<platform::MemoryCredentialStore> store = std::make_shared<platform::MemoryCredentialStore>();
    std::shared_ptr<ScriptedPlatform> platform = std::make_shared<ScriptedPlatform>();
    DiagnosticLines diag;
    FakeWindow window;

    ContextFactory factory() {
        return [this] {
            SharedSignin ctx;
            ctx.dir = shared_signin_dir();
            ctx.vault = vault_ids();
            ctx.store = store;
            ctx.http = platform;
            ctx.origin = "https://panel.zelvo.test";
            ctx.lock_timeout = milliseconds(150);
            return ctx;
        };
    }
    void put_record(std::string json) { store->put(vault_ids().service, "shared", std::move(json)); }
    std::optional<std::string> stored() const { return store->get(vault_ids().service, "shared"); }
    void session_reply(std::string refresh) {
        platform->replies.emplace("/api/sso/client-session",
                                  reply(200, R"({"user":{"id":"u-1"},"token":"acc","refreshToken":")" + refresh + "\"}"));
    }
    void ticket_reply() { platform->replies.emplace("/api/sso/ticket", reply(200, std::string(R"({"ticket":")") + kTicket + "\"}")); }
    void write_marker(std::int64_t v) { std::ofstream(tmp.path() / "signed-out-at") << v << "\n"; }
    bool no_secret_in_lines() const {
        for (auto const& l : diag.lines())
            if (l.find("refresh-") != std::string::npos || l.find("ticket-") != std::string::npos ||
                l.find("acc") != std::string::npos || l.find("u-1") != std::string::npos)
                return false;
        return true;
    }
};

std::string code_of(Answer const& a) { return a ? std::string("ok:") + a->dump() : a.error().code; }

TEST(SigninCommands, CallerTestAndSwitch) {
    World w;
    w.window.main_panel = false;
    auto f = w.factory();
    EXPECT_EQ(code_of(zelvo_signin_state(w.window, f)), "no");
    EXPECT_EQ(code_of(zelvo_signin_mint(w.window, f, "acc")), "no");
    EXPECT_EQ(code_of(zelvo_signin_share(w.window, f, kTicket)), "no");
    EXPECT_EQ(code_of(zelvo_signin_forget_here(w.window, f, kPanel)), "no");
    EXPECT_TRUE(w.window.events().empty());

    w.window.main_panel = true;
    ScopedEnv off("ZELVO_SHARED_SIGNIN", " 0 ");
    w.put_record(R"([1,"u-1","refresh-0123456789"])");
    EXPECT_EQ(code_of(zelvo_signin_state(w.window, f)), R"(ok:{"signed_in":false})");
    EXPECT_EQ(code_of(zelvo_signin_mint(w.window, f, "acc")), "ok:false");
    EXPECT_EQ(code_of(zelvo_signin_forget(f)), "ok:false");
    EXPECT_TRUE(w.platform->requests.empty());
    // Switched off, the local sign-out still happens.
    EXPECT_EQ(code_of(zelvo_signin_forget_here(w.window, f, kPanel)), "ok:false");
    EXPECT_EQ(w.window.events(), (std::vector<std::string>{"clear", "gate", std::string("navigate ") + kPanel}));
    EXPECT_TRUE(w.stored());
}

TEST(SharedSigninEnabled, OnlyZeroSwitchesOff) {
    struct Case { char const* value; bool on; } const cases[] = {
        {nullptr, true}, {"0", false}, {" 0 ", false}, {"\t0\n", false}, {"00", true}, {"false", true}, {"", true},
        {"\xff", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnv e("ZELVO_SHARED_SIGNIN", c.value);
        EXPECT_EQ(shared_signin_enabled(), c.on);
    }
}

TEST(SigninMintAndShare, CodesAndTheirEffects) {
    struct Case {
        char const* name;
        bool mint;  // else share
        std::string argument;
        std::optional<Result<HttpResponse>> ticket, session;
        bool hold_lock, store_fails;
        char const* want;
        std::vector<std::string> paths;
    } const cases[] = {
        {"mint ok", true, "acc", {}, {}, false, false, "ok:true", {"/api/sso/ticket", "/api/sso/client-session"}},
        {"share ok", false, kTicket, {}, {}, false, false, "ok:true", {"/api/sso/client-session"}},
        {"blank access", true, " \t ", {}, {}, false, false, "bad-token", {}},
        {"access with line feed", true, "acc\nX: y", {}, {}, false, false, "bad-token", {}},
        {"blank ticket", false, "  ", {}, {}, false, false, "bad-ticket", {}},
        {"lock held elsewhere", true, "acc", {}, {}, true, false, "busy", {}},
        {"ticket refused", true, "acc", reply(401, ""), {}, false, false, "refused", {"/api/sso/ticket"}},
        {"ticket unreachable", true, "acc", no_head(), {}, false, false, "unavailable", {"/api/sso/ticket"}},
        {"session 500", false, kTicket, {}, reply(500, ""), false, false, "unavailable", {"/api/sso/client-session"}},
        {"session not JSON", false, kTicket, {}, reply(200, "ok"), false, false, "bad-reply",
         {"/api/sso/client-session"}},
        {"session refused", false, kTicket, {}, reply(403, ""), false, false, "refused", {"/api/sso/client-session"}},
        {"15-char refresh token", false, kTicket, {}, reply(200, R"({"user":{"id":"u-1"},"token":"a","refreshToken":"abcdefghijklmno"})"),
         false, false, "no-vault", {"/api/sso/client-session"}},
        {"store fails", false, kTicket, {}, {}, false, true, "no-vault", {"/api/sso/client-session"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.put_record(R"([1,"old","old-refresh-token-0"])");
        w.ticket_reply();
        w.session_reply(kRefresh);
        if (c.ticket)
            w.platform->replies.insert_or_assign("/api/sso/ticket", *c.ticket);
        if (c.session)
            w.platform->replies.insert_or_assign("/api/sso/client-session", *c.session);
        w.store->fail_writes(c.store_fails);
        std::optional<Result<DeviceLock>> other;
        if (c.hold_lock)
            other.emplace(lock_device(w.tmp.path(), milliseconds(0)));
        auto f = w.factory();
        auto answer = c.mint ? zelvo_signin_mint(w.window, f, c.argument) : zelvo_signin_share(w.window, f, c.argument);
        EXPECT_EQ(code_of(answer), c.want);
        EXPECT_EQ(w.platform->paths(), c.paths);
        std::string job = c.mint ? "mint" : "adopt";
        std::string line = code_of(answer) == "ok:true" ? job + ": shared record written" : job + ": " + c.want;
        EXPECT_EQ(w.diag.lines(), std::vector<std::string>{line});
        auto record = parse_shared_record(w.stored().value_or(""));
        ASSERT_TRUE(record);
        if (code_of(answer) == "ok:true") {
            EXPECT_EQ(record->user_id, "u-1");
            EXPECT_EQ(record->refresh_token, kRefresh);
            EXPECT_GT(record->updated_at, 0);
        } else {
            EXPECT_EQ(record->user_id, "old");  // left as it was
        }
        if (!c.hold_lock) {
            EXPECT_FALSE(std::filesystem::exists(w.tmp.path() / "device.lock"));
        }
        EXPECT_TRUE(w.no_secret_in_lines());
    }
}

TEST(SigninMint, TheAccessTokenGoesOnlyIntoTheTicketRequest) {
    World w;
    w.ticket_reply();
    w.session_reply(kRefresh);
    ASSERT_EQ(code_of(zelvo_signin_mint(w.window, w.factory(), "acc-secret")), "ok:true");
    auto const& requests = w.platform->requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.at(0).second, "Bearer acc-secret");
    EXPECT_EQ(requests[1].body, std::string(R"({"ticket":")") + kTicket + "\"}");
    EXPECT_EQ(w.stored()->find("acc-secret"), std::string::npos);
}

TEST(SigninForget, SignOutOutcomes) {
    struct Case {
        char const* name;
        std::optional<std::string> stored;
        Result<HttpResponse> logout;
        bool read_fails, remove_fails, hold_lock;
        char const* want;
        char const* line;
        bool bumped, logout_sent;
    } const cases[] = {
        {"record removed", R"([1,"u-1","refresh-0123456789"])", reply(200, "{}"), false, false, false, "ok:true",
         "forget: record removed", true, true},
        {"platform unreachable", R"([1,"u-1","refresh-0123456789"])", no_head(), false, false, false, "ok:true",
         "forget: record removed", true, true},
        {"no record", std::nullopt, reply(200, "{}"), false, false, false, "ok:false", "forget: no record", true, false},
        {"broken entry cleared", "junk", reply(200, "{}"), false, false, false, "ok:false", "forget: no record", true,
         false},
        {"store unreadable", R"([1,"u-1","refresh-0123456789"])", reply(200, "{}"), true, false, false, "no-vault",
         "forget: no-vault", false, false},
        {"entry cannot be deleted", R"([1,"u-1","refresh-0123456789"])", reply(200, "{}"), false, true, false,
         "no-vault", "forget: no-vault", false, true},
        {"lock held", R"([1,"u-1","refresh-0123456789"])", reply(200, "{}"), false, false, true, "busy", "forget: busy",
         false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        if (c.stored)
            w.put_record(*c.stored);
        w.platform->replies.emplace("/api/auth/logout", c.logout);
        w.write_marker(5000);
        w.store->fail_reads(c.read_fails);
        w.store->fail_removes(c.remove_fails);
        std::optional<Result<DeviceLock>> other;
        if (c.hold_lock)
            other.emplace(lock_device(w.tmp.path(), milliseconds(0)));
        EXPECT_EQ(code_of(zelvo_signin_forget(w.factory())), c.want);
        EXPECT_EQ(w.diag.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(read_signed_out_at(w.tmp.path()) > 5000, c.bumped);
        EXPECT_EQ(w.platform->requests.size(), c.logout_sent ? 1u : 0u);
        bool ok = std::string(c.want).starts_with("ok:");
        EXPECT_EQ(w.stored().has_value(), !ok && c.stored.has_value());
        EXPECT_TRUE(w.no_secret_in_lines());
    }
}

TEST(SigninForgetHere, SignsThisWindowOutAfterTheSharedSignOut) {
    World w;
    w.put_record(R"([1,"u-1","refresh-0123456789"])");
    LAST_SIGNED_OUT_AT = 1;
    EXPECT_EQ(code_of(zelvo_signin_forget_here(w.window, w.factory(), kPanel)), "ok:true");
    EXPECT_EQ(LAST_SIGNED_OUT_AT.load(), read_signed_out_at(w.tmp.path()));
    EXPECT_EQ(w.window.events(), (std::vector<std::string>{"clear", "gate", std::string("navigate ") + kPanel}));
    EXPECT_EQ(w.diag.lines(),
              (std::vector<std::string>{"forget: record removed", "forget: this app clears its cookies now"}));
    // Its own sign-out is not seen again as one from elsewhere.
    EXPECT_TRUE(handle_signed_out_elsewhere(w.window, kPanel));
    EXPECT_EQ(w.window.events().size(), 3u);

    World busy;
    auto other = lock_device(busy.tmp.path(), milliseconds(0));
    EXPECT_EQ(code_of(zelvo_signin_forget_here(busy.window, busy.factory(), kPanel)), "busy");
    EXPECT_TRUE(busy.window.events().empty());  // keeps its cookies and page
}

TEST(SigninState, ReportsWhetherARecordIsStored) {
    World w;
    auto f = w.factory();
    EXPECT_EQ(code_of(zelvo_signin_state(w.window, f)), R"(ok:{"signed_in":false})");
    w.put_record(R"({"v":1,"user_id":"u-1","refresh_token":"refresh-0123456789"})");
    EXPECT_EQ(code_of(zelvo_signin_state(w.window, f)), R"(ok:{"signed_in":true})");
    w.store->fail_reads(true);
    EXPECT_EQ(code_of(zelvo_signin_state(w.window, f)), R"(ok:{"signed_in":false})");
}

TEST(SigninCommands, AJobThatThrowsAnswersWorker) {
    World w;
    ContextFactory broken = []() -> SharedSignin { throw std::runtime_error("pool gone"); };
    EXPECT_EQ(code_of(zelvo_signin_mint(w.window, broken, "acc")), "worker");
    EXPECT_EQ(code_of(zelvo_signin_forget(broken)), "worker");
}

TEST(SharedSigninStart, OutcomeTable) {
    std::string const handoff =
        "https://panel.zelvo.test/api/sso/session?ticket=ticket-0123456789%2B%2F"
        "&next=%2Fapp%2Fgames%3Fstandalone%3D1%26sv%3D1.1.0.58";
    struct Case {
        char const* name;
        std::optional<std::string> stored;
        Result<HttpResponse> refresh, ticket;
        bool hold_lock, read_fails, write_fails;
        char const* line;
        bool handoff;
        char const* kept;  // the refresh token stored afterwards, "" for none
    } const cases[] = {
        {"hand-off", R"([1,"u-1","refresh-0123456789",7])", reply(200, R"({"token":"acc","refreshToken":"renewed-0123456789"})"),
         reply(200, R"({"ticket":"ticket-0123456789+/"})"), false, false, false,
         "start: shared session \u2192 ticket hand-off", true, "renewed-0123456789"},
        {"no record", std::nullopt, reply(200, "{}"), reply(200, "{}"), false, false, false,
         "start: own sign-in (no-record)", false, ""},
        {"refresh refused", R"([1,"u-1","refresh-0123456789",7])", reply(401, ""), reply(200, "{}"), false, false, false,
         "start: own sign-in (refused)", false, ""},
        {"offline", R"([1,"u-1","refresh-0123456789",7])", no_head(), reply(200, "{}"), false, false, false,
         "start: own sign-in (offline)", false, "refresh-0123456789"},
        {"refresh 503", R"([1,"u-1","refresh-0123456789",7])", reply(503, ""), reply(200, "{}"), false, false, false,
         "start: own sign-in (offline)", false, "refresh-0123456789"},
        {"refresh wrongly shaped", R"([1,"u-1","refresh-0123456789",7])", reply(200, R"({"token":"acc"})"),
         reply(200, "{}"), false, false, false, "start: own sign-in (offline)", false, "refresh-0123456789"},
        {"ticket refused after renewal", R"([1,"u-1","refresh-0123456789",7])",
         reply(200, R"({"token":"acc","refreshToken":"renewed-0123456789"})"), reply(403, ""), false, false, false,
         "start: own sign-in (refused)", false, ""},
        {"ticket unreachable after renewal", R"([1,"u-1","refresh-0123456789",7])",
         reply(200, R"({"token":"acc","refreshToken":"renewed-0123456789"})"), no_head(), false, false, false,
         "start: own sign-in (offline)", false, "renewed-0123456789"},
        {"renewed token invalid", R"([1,"u-1","refresh-0123456789",7])", reply(200, R"({"token":"acc","refreshToken":"short"})"),
         reply(200, "{}"), false, false, false, "start: own sign-in (no-vault)", false, "refresh-0123456789"},
        {"store unreadable", R"([1,"u-1","refresh-0123456789",7])", reply(200, "{}"), reply(200, "{}"), false, true, false,
         "start: own sign-in (no-vault)", false, "refresh-0123456789"},
        {"store not writable", R"([1,"u-1","refresh-0123456789",7])",
         reply(200, R"({"token":"acc","refreshToken":"renewed-0123456789"})"), reply(200, "{}"), false, false, true,
         "start: own sign-in (no-vault)", false, "refresh-0123456789"},
        {"busy", R"([1,"u-1","refresh-0123456789",7])", reply(200, "{}"), reply(200, "{}"), true, false, false,
         "start: own sign-in (busy)", false, "refresh-0123456789"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        if (c.stored)
            w.put_record(*c.stored);
        w.platform->replies.emplace("/api/auth/refresh", c.refresh);
        w.platform->replies.emplace("/api/sso/ticket", c.ticket);
        w.store->fail_reads(c.read_fails);
        w.store->fail_writes(c.write_fails);
        w.write_marker(777);
        LAST_SIGNED_OUT_AT = 0;
        std::optional<Result<DeviceLock>> other;
        if (c.hold_lock)
            other.emplace(lock_device(w.tmp.path(), milliseconds(0)));
        auto result = shared_signin_start_with(kPanel, w.factory());
        EXPECT_EQ(result.address, c.handoff ? handoff : std::string(kPanel));
        EXPECT_EQ(w.diag.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(LAST_SIGNED_OUT_AT.load(), 777);  // taken before the lock, whatever follows
        w.store->fail_reads(false);
        auto record = parse_shared_record(w.stored().value_or(""));
        EXPECT_EQ(record ? record->refresh_token : "", c.kept);
        if (record && record->refresh_token == "refresh-0123456789") {
            EXPECT_EQ(record->updated_at, 7);  // untouched
        }
        if (record) {
            EXPECT_EQ(record->user_id, "u-1");
        }
        if (!c.hold_lock) {
            EXPECT_FALSE(std::filesystem::exists(w.tmp.path() / "device.lock"));
        }
        EXPECT_TRUE(w.no_secret_in_lines());
    }
}

TEST(SharedSigninStart, TheRenewedAccessTokenMintsTheTicket) {
    World w;
    w.put_record(R"([1,"u-1","refresh-0123456789"])");
    w.platform->replies.emplace("/api/auth/refresh", reply(200, R"({"token":"acc-new","refreshToken":"renewed-0123456789"})"));
    w.ticket_reply();
    shared_signin_start_with("https://panel.zelvo.test//evil.test/x#f", w.factory());
    ASSERT_EQ(w.platform->requests.size(), 2u);
    EXPECT_EQ(w.platform->requests[0].body, R"({"refreshToken":"refresh-0123456789"})");
    EXPECT_EQ(w.platform->requests[1].headers.at(0).second, "Bearer acc-new");

    World off;
    ScopedEnv e("ZELVO_SHARED_SIGNIN", "0");
    off.write_marker(99);
    LAST_SIGNED_OUT_AT = 0;
    auto r = shared_signin_start_with(kPanel, off.factory());
    EXPECT_EQ(r.address, kPanel);
    EXPECT_EQ(off.diag.lines(), std::vector<std::string>{"start: off"});
    EXPECT_EQ(LAST_SIGNED_OUT_AT.load(), 0);
}

TEST(SignedOutElsewhere, ActsOnceOnAGrowingMarker) {
    World w;
    LAST_SIGNED_OUT_AT = 0;
    w.write_marker(1000);
    std::string const start = "https://panel.zelvo.test/app/games?x=1";
    EXPECT_TRUE(handle_signed_out_elsewhere(w.window, start));
    EXPECT_EQ(w.window.events(), (std::vector<std::string>{"clear", "gate", "navigate " + start}));
    EXPECT_EQ(w.diag.lines(), std::vector<std::string>{
                                  "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"});
    EXPECT_EQ(LAST_SIGNED_OUT_AT.load(), 1000);

    EXPECT_TRUE(handle_signed_out_elsewhere(w.window, start));  // no further bump
    w.write_marker(500);                                        // lower by hand
    EXPECT_TRUE(handle_signed_out_elsewhere(w.window, start));
    EXPECT_EQ(w.window.events().size(), 3u);

    signin_focus_hook(w.window, start, false);
    w.write_marker(2000);
    signin_focus_hook(w.window, start, false);  // losing focus is ignored
    EXPECT_EQ(w.window.events().size(), 3u);
    signin_focus_hook(w.window, start, true);
    EXPECT_EQ(w.window.events().size(), 6u);

    // Navigation outcomes decide whether the window is still usable.
    w.write_marker(3000);
    w.window.navigation_accepted = false;
    EXPECT_FALSE(handle_signed_out_elsewhere(w.window, start));
    // A start address that is no URL is not navigated to; the window stays usable.
    w.write_marker(4000);
    EXPECT_TRUE(handle_signed_out_elsewhere(w.window, "not a url"));
    EXPECT_EQ(w.window.events().back(), "gate");
    w.window.gone = true;
    EXPECT_FALSE(handle_signed_out_elsewhere(w.window, start));
}

// The watcher and a focus job may see one new marker at once; only one of
// them may clear the data and navigate.
TEST(SignedOutElsewhere, EachNewMarkerIsTakenByOneThread) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::atomic<std::int64_t> last{0};
    std::atomic<int> taken{0};
    std::barrier start(kThreads + 1), done(kThreads + 1);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 1; round <= kRounds; ++round) {
                start.arrive_and_wait();
                if (take_signed_out_marker(last, round))
                    ++taken;
                done.arrive_and_wait();
            }
        });
    int wrong_rounds = 0;
    for (int round = 1; round <= kRounds; ++round) {
        start.arrive_and_wait();
        done.arrive_and_wait();
        wrong_rounds += taken.exchange(0) != 1;
    }
    EXPECT_EQ(wrong_rounds, 0);
    EXPECT_EQ(last.load(), kRounds);
    EXPECT_FALSE(take_signed_out_marker(last, kRounds - 1));  // an older marker
}

TEST(SignedOutElsewhere, WatcherEndsWhenTheWindowIsGone) {
    World w;
    LAST_SIGNED_OUT_AT = 0;
    auto window = std::make_shared<FakeWindow>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread watcher([window, ended] {
        shared_signin_watch(window, std::string(kPanel), milliseconds(10));
        ended->store(true);
    });
    w.write_marker(10);
    for (int i = 0; i < 300 && window->events().size() < 3; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(window->events().size(), 3u);
    window->gone = true;
    for (int i = 0; i < 3000 && !ended->load(); ++i)
        std::this_thread::sleep_for(milliseconds(10));
    if (!ended->load()) {
        ADD_FAILURE() << "the watcher outlived its window";
        watcher.detach();  // it owns what it touches
        return;
    }
    watcher.join();
}

TEST(SigninSwitches, OutputAndExitCodes) {
    struct Case {
        char const* name;
        std::vector<std::string> args;
        bool stored, read_fails, remove_fails, hold_lock;
        std::optional<int> code;
        char const* out;
        char const* err;
    } const cases[] = {
        {"no switch", {"shell", "https://panel.zelvo.test/"}, true, false, false, false, std::nullopt, "", ""},
        {"case differs", {"shell", "--Zelvo-Signout", "--zelvo-signout=1"}, true, false, false, false, std::nullopt, "", ""},
        {"state signed in", {"shell", "--zelvo-signin-state"}, true, false, false, false, 0, "shared sign-in: signed in\n", ""},
        {"state signed out", {"shell", "--zelvo-signin-state"}, false, false, false, false, 0, "shared sign-in: signed out\n", ""},
        {"state, store unreadable", {"shell", "--zelvo-signin-state"}, true, true, false, false, 0,
         "shared sign-in: signed out\n", ""},
        {"both: only the state", {"shell", "--zelvo-signout", "--zelvo-signin-state"}, true, false, false, false, 0,
         "shared sign-in: signed in\n", ""},
        {"sign-out", {"shell", "--zelvo-signout"}, true, false, false, false, 0,
         "shared sign-in: signed out (record removed)\n", ""},
        {"sign-out, nothing stored", {"shell", "--zelvo-signout"}, false, false, false, false, 0,
         "shared sign-in: signed out (no record)\n", ""},
        {"sign-out, store unreachable", {"shell", "--zelvo-signout"}, true, true, false, false, 2, "",
         "shared sign-in: sign-out failed (no-vault)\n"},
        {"sign-out, lock held", {"shell", "--zelvo-signout"}, true, false, false, true, 2, "",
         "shared sign-in: sign-out failed (busy)\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        ScopedEnv off("ZELVO_SHARED_SIGNIN", "0");  // the switches ignore it
        if (c.stored)
            w.put_record(R"([1,"u-1","refresh-0123456789"])");
        w.store->fail_reads(c.read_fails);
        w.store->fail_removes(c.remove_fails);
        std::optional<Result<DeviceLock>> other;
        if (c.hold_lock)
            other.emplace(lock_device(w.tmp.path(), milliseconds(0)));
        std::ostringstream out, err;
        EXPECT_EQ(run_signin_switches(c.args, w.factory(), out, err), c.code);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        EXPECT_TRUE(w.diag.lines().empty());
        w.store->fail_reads(false);
        bool removed = std::string(c.out).find("record removed") != std::string::npos;
        EXPECT_EQ(w.stored().has_value(), c.stored && !removed);
    }
}

}  // namespace
}  // namespace zelvo::signin
