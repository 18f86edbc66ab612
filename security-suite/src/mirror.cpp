/*
 * Asks curl for the mirror's address, discards the body and judges by the status code that -w
 * prints to the output. Only 200 counts as online: a redirect, which curl is not told to follow, a
 * timeout or a failed run all give the offline message.
 */
#include "security-suite/src/mirror.h"

#include <chrono>

#include "base/process.h"
#include "base/text.h"
#include "config/build_settings.h"

namespace zelvo::security_suite {

using namespace std::chrono_literals;

std::string mirror_address() { return std::string("https://") + build::panel_host + "/clamav"; }

nlohmann::json check_mirror() {
    std::string const mirror = mirror_address();
    // curl's own limit is 5 s; ours is only there should curl itself hang.
    process::Command const curl{
        .program = "curl",
        .args = {"-s", "-o", std::string(null_device()), "-w", "%{http_code}", "--max-time", "5", mirror}};
    auto outcome = process::run(curl, 15s);
    bool const online = outcome && text::trim(outcome->out) == "200";
    return {{"message", online ? "signatures updated" : "offline \u2014 last signatures kept"},
            {"mirror", mirror},
            {"online", online}};
}

}  // namespace zelvo::security_suite
