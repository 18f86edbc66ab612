#include "src/game_client/launch_command.h"

#include "engine-bridge/src/policy.h"
#include "game-client/game_client.h"
#include "src/shell/gate.h"

namespace zelvo::shell {
namespace {

// The page sees a game failure as the JSON text of its code and message.
std::unexpected<Error> game_failure(Error const& e) { return fail(e.code, game::game_error_json(e)); }

Result<game::LaunchChoices> read_choices(CommandArgs const& args) {
    game::LaunchChoices c;
    auto text = [&](char const* key, std::optional<std::string>& into) -> Result<void> {
        auto v = args.optional_text(key);
        if (!v)
            return fail(std::move(v.error()));
        into = std::move(*v);
        return {};
    };
    auto flag = [&](char const* key, std::optional<bool>& into) -> Result<void> {
        auto v = args.optional_boolean(key);
        if (!v)
            return fail(std::move(v.error()));
        into = *v;
        return {};
    };
    ZELVO_TRY(preset, args.text("preset"));
    c.preset = std::move(preset);
    ZELVO_CHECK(text("ticket", c.ticket));
    ZELVO_CHECK(text("mode", c.mode));
    ZELVO_CHECK(text("diff", c.diff));
    ZELVO_CHECK(text("display", c.display));
    ZELVO_CHECK(text("res", c.res));
    ZELVO_CHECK(text("gfx", c.gfx));
    ZELVO_CHECK(flag("vsync", c.vsync));
    ZELVO_CHECK(flag("sound", c.sound));
    ZELVO_CHECK(text("lang", c.lang));
    ZELVO_CHECK(text("kind", c.kind));
    ZELVO_CHECK(text("tank", c.tank));
    return c;
}

}  // namespace

Answer zelvo_game_launch_command(Call& call) {
    auto choices = read_choices(call.args());
    if (!choices)
        return fail(std::move(choices.error()));
    auto policy = engine_bridge::check_game_caller(GATE_OPEN, call.caller().window_label, call.window_address());
    if (!policy)
        return game_failure(policy.error());
    // The prelaunch program may run for minutes: it waits on the blocking pool.
    return call.answer_from_blocking([choices = std::move(*choices)]() -> Answer {
        auto pid = game::launch_game(choices, game::default_launch_context());
        if (!pid)
            return game_failure(pid.error());
        return nlohmann::json{{"pid", *pid}};
    });
}

}  // namespace zelvo::shell
