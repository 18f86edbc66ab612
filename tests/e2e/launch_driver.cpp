// Launches the game the way the launch command does, after its caller policy:
//   launch_driver            (the game folder comes from ZELVO_GAME_DIR)
// Reads lines from standard input:
//   launch <JSON object of choices>   prints "pid <n>" or "error <code> <message>"
//   status                            prints "status <0|1> <pid>"
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "game-client/src/launch.h"

using namespace zelvo;

namespace {

std::optional<std::string> text(nlohmann::json const& j, char const* key) {
    if (j.contains(key) && j[key].is_string())
        return j[key].get<std::string>();
    return std::nullopt;
}

std::optional<bool> flag(nlohmann::json const& j, char const* key) {
    if (j.contains(key) && j[key].is_boolean())
        return j[key].get<bool>();
    return std::nullopt;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "status") {
            auto s = game::running_game();
            std::cout << "status " << (s.running ? 1 : 0) << " " << s.pid << std::endl;
        } else if (line.starts_with("launch ")) {
            auto j = nlohmann::json::parse(line.substr(7), nullptr, false);
            if (!j.is_object()) {
                std::cout << "error bad-line not a JSON object" << std::endl;
                continue;
            }
            game::LaunchChoices c;
            c.preset = text(j, "preset").value_or("");
            c.ticket = text(j, "ticket");
            c.mode = text(j, "mode");
            c.diff = text(j, "diff");
            c.display = text(j, "display");
            c.res = text(j, "res");
            c.gfx = text(j, "gfx");
            c.vsync = flag(j, "vsync");
            c.sound = flag(j, "sound");
            c.lang = text(j, "lang");
            c.kind = text(j, "kind");
            c.tank = text(j, "tank");
            auto pid = game::launch_game(c, game::default_launch_context());
            if (pid)
                std::cout << "pid " << *pid << std::endl;
            else
                std::cout << "error " << pid.error().code << " " << pid.error().message << std::endl;
        }
    }
    return 0;
}
