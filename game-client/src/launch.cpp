/*
 * Turns the page's choices into a running game process. launch_game claims the running-game slot,
 * builds the arguments, checks the ticket and the recorded executable, runs the pre-launch program
 * and then starts the game with the ticket in its environment. Once the process exists the slot
 * holds its id, and a detached watcher thread empties it when the game ends. The claim is taken
 * before the checks and given back on every failure, so the slot is the state that keeps two
 * launches apart.
 */
#include "game-client/src/launch.h"

#include <array>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/process.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "game-client/src/install_record.h"
#include "game-client/src/manifest.h"
#include "platform/known_folders.h"

namespace zelvo::game {
namespace {

constexpr char kMap[] = "/Game/Stream/Maps/L_StreamRange";
constexpr char kGameModeClass[] = "/Script/ZelvoBattle.ZelvoStreamGameMode";

// Ties a name in the map address to the field it is read from, so one function serves every text
// option. The two names can differ: "type" is read from LaunchChoices::kind.
struct OptionTable {
    char const* name;  // as written in the map address
    std::optional<std::string> LaunchChoices::*field;
    std::vector<std::string_view> words;  // the first is the default
};

// In the order the map address lists them; vsync sits between gfx and lang.
OptionTable const kBeforeVsync[] = {
    {"mode", &LaunchChoices::mode, {"hangar", "quick", "range", "earth"}},
    {"diff", &LaunchChoices::diff, {"normal", "easy", "hard"}},
    {"type", &LaunchChoices::kind, {"realistic", "arcade", "sim"}},
    {"tank", &LaunchChoices::tank, {"karrar", "zulfiqar3", "m1a1", "leopard2a7"}},
    {"gfx", &LaunchChoices::gfx, {"high", "min", "low", "medium", "max", "movie"}},
};
OptionTable const kLang = {"lang", &LaunchChoices::lang, {"fa", "en", "ar", "tr", "de"}};

// Returns the table's own word, never the caller's text, so an unlisted value cannot add anything
// to the map address: a mode of "quick?x=1" gives "hangar". The view points to a string literal
// and stays valid after choices is gone.
std::string_view chosen_word(OptionTable const& table, LaunchChoices const& choices) {
    auto const& value = choices.*table.field;
    if (value)
        for (auto word : table.words)
            if (*value == word)
                return word;
    return table.words.front();
}

struct Preset {
    std::string_view word;
    int level;
    int resolution_scale;
    bool shading;
};

// "high" and "max" share level 3 and scale 100; they differ only in the shading entry that
// settings_list adds.
constexpr Preset kPresets[] = {
    {"min", 0, 50, false},  {"low", 1, 70, false},  {"medium", 2, 85, false},
    {"high", 3, 100, false}, {"max", 3, 100, true}, {"movie", 4, 100, false},
};

// Keep the count equal to the names: with fewer names the rest would be null pointers, from which
// settings_list would build strings.
constexpr std::array<char const*, 9> kScalabilityGroups = {
    "sg.ViewDistanceQuality", "sg.AntiAliasingQuality",    "sg.ShadowQuality",
    "sg.GlobalIlluminationQuality", "sg.ReflectionQuality", "sg.PostProcessQuality",
    "sg.TextureQuality",       "sg.EffectsQuality",        "sg.FoliageQuality",
};

// For "min" the list starts with "[ScalabilityGroups]:sg.ViewDistanceQuality=0" and ends with
// "[ScalabilityGroups]:sg.ResolutionQuality=50", ten entries in all; "max" gets an eleventh. Each
// entry repeats the section name.
std::string settings_list(Preset const& preset) {
    std::string list;
    auto add = [&](std::string entry) {
        if (!list.empty())
            list += ',';
        list += "[ScalabilityGroups]:" + entry;
    };
    for (auto group : kScalabilityGroups)
        add(std::string(group) + "=" + std::to_string(preset.level));
    add("sg.ResolutionQuality=" + std::to_string(preset.resolution_scale));
    if (preset.shading)
        add("sg.ShadingQuality=3");
    return list;
}

bool is_digits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Decimal digits to a value no larger than `max`; nothing on overflow.
std::optional<std::uint64_t> parse_decimal(std::string_view digits, std::uint64_t max) {
    if (!is_digits(digits))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        // Cannot wrap: value is at most max before this step, and the callers' limits fit in 32
        // bits, so ten times that plus 9 fits in 64. A max close to the 64-bit limit would break
        // this.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max)
            return std::nullopt;
    }
    return value;
}

// Accepts one leading plus sign: "+1920" gives 1920, while "++5", "-1" and an empty string give
// nothing.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto v = parse_decimal(s, 0xFFFFFFFFu);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// Cuts at the first '=', so a value may contain more of them; an entry without one is taken whole
// as the name.
std::string variable_name(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }

// Holds the slot's claim for one launch; gives it back unless a game started.
class SlotClaim {
public:
    // Does not claim anything itself: construct it only after slot.claim has succeeded, or the
    // destructor gives back a claim that belongs to another launch.
    explicit SlotClaim(RunningGameSlot& slot) : slot_(slot) {}
    // A copy would give the same claim back twice.
    SlotClaim(SlotClaim const&) = delete;
    SlotClaim& operator=(SlotClaim const&) = delete;
    ~SlotClaim() {
        if (!filled_)
            slot_.release_claim();
    }
    // From here on the destructor leaves the slot alone, and emptying it is up to clear_if.
    void fill(std::uint32_t pid) {
        slot_.fill(pid);
        filled_ = true;
    }

private:
    RunningGameSlot& slot_;
    bool filled_ = false;
};

}  // namespace

// Every option is introduced by '?', the first and the later ones alike. With no choices made the
// address ends in "?mode=hangar?diff=normal?type=realistic?tank=karrar?gfx=high?vsync=0?lang=fa".
std::string map_address(LaunchChoices const& choices) {
    std::string address = std::string(kMap) + "?game=" + kGameModeClass;
    auto add = [&](char const* name, std::string_view word) {
        address += "?";
        address += name;
        address += "=";
        address += word;
    };
    for (auto const& table : kBeforeVsync)
        add(table.name, chosen_word(table, choices));
    add("vsync", choices.vsync.value_or(false) ? "1" : "0");
    add(kLang.name, chosen_word(kLang, choices));
    return address;
}

// "+3" gives 3 and "-0" gives 0, while "16", "-2", "abc" and an empty value all give -1, the same
// answer as an unset variable.
int graphics_adapter(std::optional<std::string> const& variable) {
    if (!variable)
        return -1;
    std::string_view s = text::trim(*variable);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Anything beyond 16 is out of range whatever its size.
    auto magnitude = parse_decimal(s, 0x80000000u);
    if (!magnitude)
        return -1;
    long long value = negative ? -static_cast<long long>(*magnitude) : static_cast<long long>(*magnitude);
    return value >= -1 && value <= 15 ? static_cast<int>(value) : -1;
}

Resolution parse_resolution(std::optional<std::string> const& res) {
    if (!res)
        return {};
    std::string text = *res;
    // The multiplication sign takes two bytes in UTF-8, hence the length of 2 in the replacement.
    for (std::size_t at; (at = text.find("\u00D7")) != std::string::npos;)
        text.replace(at, 2, "x");
    auto x = text.find('x');
    if (x == std::string::npos)
        return {};
    // The local variable hides the text namespace, so trim needs its full name here. Only the
    // first 'x' splits: "1920x1080x60" leaves "1080x60" as the height, which is not a number, and
    // the default is used.
    auto width = parse_u32(zelvo::text::trim(std::string_view(text).substr(0, x)));
    auto height = parse_u32(zelvo::text::trim(std::string_view(text).substr(x + 1)));
    // The bounds are inclusive and both sides must pass: 1920x100 gives 1600 by 900, not a mix of
    // the two.
    if (!width || !height || *width < 640 || *width > 7680 || *height < 480 || *height > 4320)
        return {};
    return {*width, *height};
}

// Blanks, control characters and zero bytes are refused, so the ticket stays in one piece as an
// environment value. '=' may occur, since names are cut at the first one.
bool is_ticket_shape(std::string_view ticket) {
    if (ticket.size() < 8 || ticket.size() > 2048)
        return false;
    for (char c : ticket) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view("+-./=_~").find(c) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

// An unknown preset is an error, unlike the words in the map address, which fall back to their
// defaults.
Result<std::vector<std::string>> game_arguments(LaunchChoices const& choices,
                                                std::optional<std::string> const& adapter_variable) {
    std::vector<std::string> args{map_address(choices)};
    Preset const* preset = nullptr;
    for (auto const& p : kPresets)
        if (p.word == choices.preset)
            preset = &p;
    if (!preset)
        return fail("preset-unknown", "unknown preset: " + choices.preset);
    args.push_back("-ZelvoPreset=" + choices.preset);
    args.push_back("-ini:GameUserSettings:" + settings_list(*preset));
    args.push_back("-graphicsadapter=" + std::to_string(graphics_adapter(adapter_variable)));
    // Anything but "full", an absent choice included, means a window.
    args.push_back(choices.display == "full" ? "-fullscreen" : "-windowed");
    auto resolution = parse_resolution(choices.res);
    args.push_back("-ResX=" + std::to_string(resolution.width));
    args.push_back("-ResY=" + std::to_string(resolution.height));
    // An absent choice does not compare equal to false, so sound is switched off only on an
    // explicit false.
    if (choices.sound == false)
        args.push_back("-nosound");
    return args;
}

void remove_sso_ticket_env(std::vector<std::string>& environment) {
    std::erase_if(environment, [](std::string const& entry) { return variable_name(entry) == kTicketVariable; });
}

// Removes first so that the block holds exactly one entry for the variable; which of two
// duplicates a program sees is not dependable.
void set_sso_ticket_env(std::vector<std::string>& environment, std::string_view ticket) {
    remove_sso_ticket_env(environment);
    environment.push_back(std::string(kTicketVariable) + "=" + std::string(ticket));
}

GameError launch_error(std::string_view executable, Error const& start_failure) {
    return new_game_error("launch-failed", std::string(executable) + ": " + start_failure.message);
}

Result<LaunchTarget> find_launch_target(std::filesystem::path const& root) {
    auto record = read_record(root);
    if (!record)
        return fail("not-installed", "the game is not installed");
    auto const& executable = record->executable;
    // The path must be recorded, pass the path check and be listed among the record's files. This
    // comes before the join below, because joining an absolute path would replace the client
    // folder altogether.
    if (!executable || !is_safe_relative_path(*executable) || !record->files.contains(*executable))
        return fail("not-installed", "no verified executable is recorded");
    LaunchTarget target{*executable, client_folder(root) / utf8_path(*executable), client_folder(root)};
    // With the error code, a file system error counts as a missing file and does not throw.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(target.program, ec))
        return fail("not-installed", *executable + " is missing");
    return target;
}

void run_prelaunch(std::filesystem::path const& root, std::chrono::milliseconds limit) {
    auto const path = root / "prelaunch";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return;
    process::Command command;
    command.program = path_utf8(path);
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    // Its failures are its own: the launch goes on whatever happened.
    (void)process::run(command, limit);
}

// Takes the process and the slot by value, so both live as long as the thread, well after
// launch_game has returned.
void watch_game_process(std::unique_ptr<platform::GameProcess> game, std::uint32_t pid,
                        std::shared_ptr<RunningGameSlot> slot) {
    game->wait();
    slot->clear_if(pid);
}

LaunchContext default_launch_context() {
    LaunchContext context;
    context.env = zelvo::platform::process_environment();
    context.slot = shared_running_game_slot();
    return context;
}

Result<std::uint32_t> launch_game(LaunchChoices const& choices, LaunchContext const& context) {
    auto root = game_dir_from(context.env);
    if (!root)
        return fail(std::move(root.error()));

    RunningGameSlot& slot = *context.slot;
    std::uint32_t holder = 0;
    if (!slot.claim(holder))
        return fail("busy", "the game is already running (pid " + std::to_string(holder) + ")");
    // Every return below gives the claim back through this object. It stands after the busy check
    // because a refused launch must not release the claim of the one that holds it.
    SlotClaim claim(slot);

    auto args = game_arguments(choices, context.env(kAdapterVariable));
    if (!args)
        return fail(std::move(args.error()));
    if (choices.ticket && !is_ticket_shape(*choices.ticket))
        return fail("ticket-invalid", "the sign-in ticket has an unexpected shape");
    auto target = find_launch_target(*root);
    if (!target)
        return fail(std::move(target.error()));

    // Waits up to the limit, so it comes after all the checks: a launch with a bad preset or
    // ticket fails at once. The claim is held during the wait.
    run_prelaunch(*root, context.prelaunch_limit);

    platform::GameStart start{target->program, std::move(*args), target->working_dir, platform::current_environment()};
    // Done even without a new ticket, so that one inherited from the shell's environment does not
    // reach the game.
    remove_sso_ticket_env(start.environment);
    if (choices.ticket)
        set_sso_ticket_env(start.environment, *choices.ticket);
    auto game = platform::start_game_process(start);
    if (!game)
        return fail(launch_error(target->executable, game.error()));

    // Read now because the process object is moved into the watcher thread below.
    std::uint32_t const pid = (*game)->pid();
    // Has to come before the watcher starts. If the game ended at once, the watcher could clear
    // the slot first, and a later fill would leave a dead id there with nobody to remove it.
    claim.fill(pid);
    try {
        std::thread(watch_game_process, std::move(*game), pid, context.slot).detach();
    } catch (std::system_error const&) {
        // Nobody would ever empty the slot, and every later launch would be refused.
        slot.clear_if(pid);
    }
    // Also reached when the watcher could not be started, since the game itself did start.
    return pid;
}

}  // namespace zelvo::game
