/*
 * Takes arbitrary bytes through the manifest steps in order, each one running only on what the
 * step before accepted; being refused is a normal outcome, so apart from the error code of a
 * failed read only a crash or a sanitizer report fails a run.
 */
#include "game-client/src/install_plan.h"
#include "game-client/src/install_record.h"
#include "game-client/src/manifest.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

// A manifest as the panel's server would send it, read, validated and planned
// for every pack it names, against an empty install.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto manifest = game::read_manifest(fuzz_text(data, size));
    if (!manifest) {
        FUZZ_CHECK(manifest.error().code == "manifest-invalid");
        return 0;
    }
    // Static, so the address is parsed once and reused by later inputs.
    static url::Url const where = url::parse("https://cdn.zelvo.test/game/manifest.json").value();
    game::UrlPolicy const policy{{"cdn.zelvo.test"}, {"/game/"}, false};
    if (!game::validate_manifest(*manifest, where, policy))
        return 0;
    game::Record const nothing_installed;
    for (auto const& [name, pack] : manifest->packs) {
        auto order = game::resolve_packs(*manifest, name);
        // A pack that cannot be resolved is passed over alone; the others are still planned.
        if (!order)
            continue;
        if (!game::check_packs_built(*manifest, *order))
            continue;
        auto plan = game::plan_files(*manifest, *order, nothing_installed, "/nonexistent/zelvo-fuzz-client", where,
                                     policy);
        if (plan)
            (void)game::total_planned_bytes(*plan);
    }
    return 0;
}
