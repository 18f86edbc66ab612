// The shared sign-in's blocking jobs: mint, adopt and sign out, each under the
// device lock, with their result codes and diagnostic lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/credential_store.h"
#include "shared-signin/src/net.h"
#include "shared-signin/src/record.h"

namespace zelvo::signin {

// What every job works with; built anew for each job, run and switch.
struct SharedSignin {
    std::filesystem::path dir;
    VaultIds vault;
    std::shared_ptr<platform::CredentialStore> store;
    std::shared_ptr<HttpTransport> http;
    std::string origin;  // "https://" + panel host
    std::chrono::milliseconds lock_timeout{3'000};
};

// The OS store, the curl client, the panel origin and shared_signin_dir().
SharedSignin make_shared_signin();

// Error codes of the jobs; the code is also the text a command fails with.
namespace codes {
inline constexpr char busy[] = "busy";
inline constexpr char refused[] = "refused";
inline constexpr char no_vault[] = "no-vault";
inline constexpr char bad_token[] = "bad-token";
inline constexpr char bad_ticket[] = "bad-ticket";
inline constexpr char unavailable[] = "unavailable";
inline constexpr char bad_reply[] = "bad-reply";
inline constexpr char worker[] = "worker";
}  // namespace codes

Error signin_error(std::string_view code);
Error from_net_failure(NetFailure f);

// Diagnostic lines: "[zelvo-signin] " + text on standard error. Tests may
// redirect them; a sink gets the text without the prefix.
void diagnostic(std::string_view text);
void set_diagnostic_sink(std::function<void(std::string_view)> sink);

Result<bool> signin_mint_job(SharedSignin const& ctx, std::string_view access);
Result<bool> signin_adopt_job(SharedSignin const& ctx, std::string_view ticket);
// Whether a record existed; fails only "busy" or "no-vault".
Result<bool> shared_signout(SharedSignin const& ctx);
Result<bool> signin_forget_job(SharedSignin const& ctx);

}  // namespace zelvo::signin
