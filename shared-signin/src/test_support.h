// Fakes for the shared sign-in's tests: a scripted platform, a window that
// records what was done to it, and a temporary shared folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/memory_credential_store.h"
#include "shared-signin/src/jobs.h"
#include "shared-signin/src/window.h"
#include "tests/kit/kit.h"

namespace zelvo::signin::testing {

inline HttpResponse reply(long status, std::string body) { return HttpResponse{status, std::move(body)}; }
inline Result<HttpResponse> no_head() { return fail("unavailable", "connection refused"); }

// Answers each path with its scripted reply (404 when none) and keeps every request.
class ScriptedPlatform final : public HttpTransport {
public:
    std::map<std::string, Result<HttpResponse>> replies;  // by path
    std::vector<HttpRequest> requests;

    Result<HttpResponse> post(HttpRequest const& request) override {
        std::scoped_lock lock(mutex_);
        requests.push_back(request);
        auto path = request.url.substr(request.url.find('/', std::string("https://").size()));
        auto it = replies.find(path);
        if (it == replies.end())
            return reply(404, "{}");
        return it->second;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (auto const& r : requests)
            out.push_back(r.url.substr(r.url.find('/', std::string("https://").size())));
        return out;
    }

private:
    std::mutex mutex_;
};

class FakeWindow final : public SigninWindow {
public:
    // Read by watcher threads while a test sets them.
    std::atomic<bool> main_panel{true};
    std::atomic<bool> gone{false};
    std::atomic<bool> navigation_accepted{true};
    std::vector<std::string> log;  // "clear", "gate", "navigate <url>"

    bool is_main_panel_window() const override { return main_panel; }
    std::optional<std::string> current_url() const override {
        if (gone)
            return std::nullopt;
        return std::string("https://panel.zelvo.test/app/games");
    }
    void clear_browsing_data() override { record("clear"); }
    bool navigate(std::string const& address) override {
        record("navigate " + address);
        return !gone && navigation_accepted;
    }
    void close_gate() override { record("gate"); }
    std::vector<std::string> events() const {
        std::scoped_lock lock(mutex_);
        return log;
    }

private:
    void record(std::string e) {
        std::scoped_lock lock(mutex_);
        log.push_back(std::move(e));
    }
    mutable std::mutex mutex_;
};

using TempDir = zelvo::test::TempDir;

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value) : name_(name) {
        if (char const* old = std::getenv(name))
            old_ = old;
        zelvo::test::set_environment(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ~ScopedEnv() { zelvo::test::set_environment(name_.c_str(), old_); }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Collects the diagnostic lines of one scope.
class DiagnosticLines {
public:
    DiagnosticLines() {
        set_diagnostic_sink([this](std::string_view t) {
            std::scoped_lock lock(mutex_);
            lines_.emplace_back(t);
        });
    }
    ~DiagnosticLines() { set_diagnostic_sink(nullptr); }
    std::vector<std::string> lines() const {
        std::scoped_lock lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zelvo::signin::testing
