/*
 * Carries one install job from its first progress record to its finished flag.
 * start_install_worker hands the job to a thread starter, and the new thread runs
 * game_install_worker, which builds the fetcher and the policy, checks the address, reads and
 * validates the manifest and calls the engine. Failures come back as Result values and exceptions
 * are turned into them, so a single place decides whether an error record is still due. The job's
 * progress and finished flag are watched by other code, which is why the flag is set after the
 * last record.
 */
#include "game-client/src/install_worker.h"

#include <system_error>
#include <thread>

#include "config/build_settings.h"
#include "game-client/src/install_engine.h"
#include "game-client/src/manifest.h"

namespace zelvo::game {

std::vector<std::string> parse_host_list(std::string_view setting) {
    std::vector<std::string> hosts;
    // Spelled out so that the result does not depend on the locale and bytes above 127 count as
    // ordinary characters.
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t start = 0;
    for (;;) {
        std::size_t const comma = setting.find(',', start);
        std::string_view piece = setting.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!piece.empty() && is_space(piece.front()))
            piece.remove_prefix(1);
        while (!piece.empty() && is_space(piece.back()))
            piece.remove_suffix(1);
        if (!piece.empty()) {
            std::string host(piece);
            for (char& c : host)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            hosts.push_back(std::move(host));
        }
        if (comma == std::string_view::npos)
            return hosts;
        // After a trailing comma this equals setting.size(), which substr accepts; the next round
        // gets an empty piece, drops it and returns.
        start = comma + 1;
    }
}

UrlPolicy download_policy() {
    // The platform's own domain; its subdomains are admitted by the policy.
    return UrlPolicy{parse_host_list(build::maker_domain), {"/downloads/"}, false};
}

Result<std::string> read_manifest_body(BodyReader& body, std::size_t limit) {
    std::string text;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // One byte more than the limit is asked for, so that a body of exactly `limit` bytes can
        // be told from a longer one. With limit 100 the first read takes at most 101 bytes. The
        // text never exceeds the limit here, so room is at least 1 and a read of 0 can only mean
        // the end.
        std::size_t const room = limit + 1 - text.size();
        auto n = body.read(std::span<char>(buffer.data(), std::min(buffer.size(), room)));
        if (!n)
            return fail("network", "manifest: " + n.error().message);
        if (*n == 0)
            return text;
        text.append(buffer.data(), *n);
        if (text.size() > limit)
            return fail("manifest-invalid", "manifest is too large");
    }
}

namespace {

Result<void> run_job(WorkerJob const& job, WorkerSetup const& setup, std::shared_ptr<RangeFetcher> const& fetcher,
                     UrlPolicy const& policy) {
    // Comes before the fetch, so a refused address causes no request at all.
    ZELVO_CHECK(check_download_url(policy, job.manifest_url));
    std::string const address = job.manifest_url.href();
    ZELVO_TRY(response, fetcher->fetch_range(address, 0));
    ZELVO_TRY(text, read_manifest_body(*response.body));
    // Destroys the body reader now; otherwise it would live until the engine returns.
    response.body.reset();
    ZELVO_TRY(manifest, read_manifest(text));
    ZELVO_CHECK(validate_manifest(manifest, job.manifest_url, policy));

    InstallOptions options;
    options.backoff = setup.backoff;
    options.read_buffer = setup.read_buffer;
    options.attempts = setup.attempts;
    options.fetcher = fetcher;
    options.control = job.job.control;
    options.game_folder = job.game_folder;
    options.policy = policy;
    ZELVO_TRY(record, install_packs(options, manifest, job.manifest_url, job.pack, forward_game_progress(job.context)));
    return {};
}

// The state in the shared progress tells who reports. A refused address leaves "preparing", so the
// record is sent here; after a cancel the engine has left "cancelled" and nothing is added.
void finish_with_error(WorkerJob const& job, Error const& error) {
    std::string state;
    if (job.job.progress)
        if (auto current = job.job.progress->read())
            state = current->state;
    // The engine has told the page already.
    if (state == "cancelled" || state == "error")
        return;
    // Starts from a default record, so counts of an earlier record are not carried into the error.
    GameProgress final_record;
    final_record.state = "error";
    final_record.pack = job.pack;
    final_record.code = error.code;
    final_record.message = error.message;
    emit_game_progress(job.context, final_record);
}

}  // namespace

void game_install_worker(WorkerJob job, WorkerSetup const& setup) {
    {
        GameProgress first;
        if (job.job.progress)
            first = job.job.progress->read().value_or(GameProgress{});
        emit_game_progress(job.context, first);
    }
    // The try block also covers the two factories in setup. An exception that left a detached
    // thread would end the whole process.
    Result<void> outcome;
    try {
        auto fetcher = setup.make_fetcher();
        auto policy = setup.make_policy();
        outcome = run_job(job, setup, fetcher, policy);
    } catch (std::exception const& e) {
        outcome = fail("internal", std::string("install: ") + e.what());
    } catch (...) {
        outcome = fail("internal", "install: unknown failure");
    }
    if (!outcome)
        finish_with_error(job, outcome.error());
    // Last: a command that finds the job finished also finds its final record.
    if (job.job.finished)
        job.job.finished->exchange(true);
}

void start_detached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

Result<void> start_install_worker(WorkerJob job, WorkerSetup setup, ThreadStarter const& starter) {
    try {
        // The job is copied, not moved, because the catch block still needs it when the starter
        // throws.
        starter([job, setup = std::move(setup)]() mutable { game_install_worker(std::move(job), setup); });
        return {};
    } catch (std::exception const& e) {
        Error error{"internal", std::string("install: unable to start the worker thread: ") + e.what()};
        GameProgress record;
        record.state = "error";
        record.pack = job.pack;
        record.code = error.code;
        record.message = error.message;
        emit_game_progress(job.context, record);
        if (job.job.finished)
            job.job.finished->exchange(true);
        return fail(std::move(error));
    }
}

}  // namespace zelvo::game
