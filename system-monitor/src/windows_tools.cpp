#include "system-monitor/src/windows_tools.h"

#include <chrono>

#include "base/process.h"
#include "base/text.h"

namespace zelvo::system_monitor::windows {
namespace {

constexpr char kMoreRights[] = "could not change the priority (more rights needed)";

// Generous, so a slow machine still answers, but a hung tool cannot hold the
// event loop for ever.
constexpr std::chrono::seconds kToolLimit{60};

nlohmann::json listing_of(std::string const& script) {
    return parse_listing(run_hidden("powershell", {"-NoProfile", "-Command", script}));
}

bool is_whole_non_negative(nlohmann::json const& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

}  // namespace

std::string const& services_script() {
    static std::string const s =
        "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-Service | Select-Object "
        "Name,DisplayName,@{n='Status';e={$_.Status.ToString()}},@{n='StartType';e={$_.StartType.ToString()}} | "
        "ConvertTo-Json -Compress";
    return s;
}

std::string const& startup_script() {
    static std::string const s =
        "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-CimInstance Win32_StartupCommand | Select-Object "
        "Name,Command,Location,User | ConvertTo-Json -Compress";
    return s;
}

std::string const& app_windows_script() {
    static std::string const s =
        "Get-Process | Where-Object { $_.MainWindowHandle -ne 0 } | Select-Object -ExpandProperty Id | "
        "ConvertTo-Json -Compress";
    return s;
}

std::string priority_script(std::uint32_t pid, PriorityClass priority) {
    // Only the number and a fixed class name enter the script.
    return "(Get-Process -Id " + std::to_string(pid) + ").PriorityClass='" + std::string(class_name(priority)) +
           "'; if($?){'ok'}";
}

// A leading byte-order mark, which Windows PowerShell writes on a UTF-8
// console, is read past rather than turning every answer into [].
nlohmann::json parse_listing(std::string_view output) {
    auto value = nlohmann::json::parse(text::trim(output), nullptr, /*allow_exceptions=*/false);
    return value.is_discarded() ? nlohmann::json::array() : value;
}

std::vector<std::uint32_t> parse_window_pids(std::string_view output) {
    auto value = nlohmann::json::parse(text::trim(output), nullptr, /*allow_exceptions=*/false);
    std::vector<std::uint32_t> pids;
    if (value.is_array()) {
        for (auto const& v : value)
            if (is_whole_non_negative(v))
                pids.push_back(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
    } else if (value.is_number()) {
        pids.push_back(is_whole_non_negative(value) ? static_cast<std::uint32_t>(value.get<std::uint64_t>()) : 0);
    }
    return pids;
}

std::vector<std::string> split_command_line(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (std::size_t i = 0; i < command.size();) {
        char const c = command[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word)
                words.push_back(std::exchange(word, {}));
            in_word = false;
            ++i;
            continue;
        }
        in_word = true;
        if (c == '\\') {
            std::size_t n = 0;
            while (i < command.size() && command[i] == '\\')
                ++n, ++i;
            if (i < command.size() && command[i] == '"') {
                word.append(n / 2, '\\');
                if (n % 2 == 1) {
                    word += '"';
                    ++i;
                }
            } else {
                word.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < command.size() && command[i + 1] == '"') {
                word += '"';  // "" inside quotes is one quote
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        word += c;
        ++i;
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

std::vector<std::string> start_arguments(std::string_view command) {
    std::vector<std::string> args{"/c", "start", ""};
    for (auto& w : split_command_line(command))
        args.push_back(std::move(w));
    return args;
}

nlohmann::json services() { return listing_of(services_script()); }

nlohmann::json startup_items() { return listing_of(startup_script()); }

std::vector<std::uint32_t> app_window_pids() {
    return parse_window_pids(run_hidden("powershell", {"-NoProfile", "-NonInteractive", "-Command", app_windows_script()}));
}

Result<void> set_priority(std::uint32_t pid, PriorityClass priority) {
    process::Command c{.program = "powershell",
                       .args = {"-NoProfile", "-NonInteractive", "-Command", priority_script(pid, priority)}};
    c.out = process::Stream::Capture;
    c.err = process::Stream::Discard;
    auto outcome = process::run(c, kToolLimit);
    if (!outcome)
        return fail(outcome.error());
    if (outcome->out.find("ok") == std::string::npos)
        return fail("rights", kMoreRights);
    return {};
}

bool end_process(std::uint32_t pid) {
    process::Command c{.program = "taskkill.exe", .args = {"/PID", std::to_string(pid), "/F"}};
    c.out = process::Stream::Capture;
    c.err = process::Stream::Discard;
    c.hidden = true;
    auto outcome = process::run(c, kToolLimit);
    return outcome && outcome->success();
}

Result<void> run_command_line(std::string_view command) {
    process::Command c{.program = "cmd", .args = start_arguments(command)};
    c.hidden = true;
    auto started = process::start_detached(std::move(c));
    if (!started)
        return fail(started.error());
    return {};
}

void collect_gpus(std::vector<nlohmann::json>& rows, ProcessLoads& loads, std::uint64_t total_memory) {
    auto const output = run_hidden("powershell", {"-NoProfile", "-NonInteractive", "-Command", windows_gpu_script()});
    auto answer = nlohmann::json::parse(text::trim(output), nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded())
        answer = nlohmann::json::object();
    merge_windows_answer(answer, rows, loads, total_memory);
}

}  // namespace zelvo::system_monitor::windows
