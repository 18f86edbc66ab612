/*
 * Splits a typed command line into words with GLib's shell parser, then turns the words into a
 * process to start: a program with arguments, or xdg-open for a lone address or document.
 */
#include "system-monitor/src/linux/run.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace zelvo::system_monitor {
namespace {

// Any word with a valid scheme before a colon counts, such as "mailto:x"; g_free accepts the null
// of a failed parse.
bool looks_like_address(std::string const& word) {
    char* scheme = g_uri_parse_scheme(word.c_str());
    bool const is = scheme != nullptr;
    g_free(scheme);
    return is;
}

bool is_document(std::string const& word) {
    if (word.find('/') == std::string::npos)
        return false;  // a bare word is a program on PATH
    std::error_code ec;
    auto status = std::filesystem::status(word, ec);
    if (ec || !std::filesystem::exists(status))
        return false;
    // Folders usually carry the execute bit, so they are tested before it.
    return std::filesystem::is_directory(status) || ::access(word.c_str(), X_OK) != 0;
}

}  // namespace

Result<std::vector<std::string>> command_words(std::string_view command) {
    // GLib reads C strings: a NUL would silently cut the command short.
    if (command.find('\0') != std::string_view::npos)
        return fail("invalid", "the command holds a NUL character");
    std::string const text(command);
    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    // An empty command fails here too, so success gives at least one word.
    if (!g_shell_parse_argv(text.c_str(), &argc, &argv, &error)) {
        std::string message = error ? error->message : "unreadable";
        g_clear_error(&error);
        return fail("invalid", "could not read the command: " + message);
    }
    std::vector<std::string> words(argv, argv + argc);
    g_strfreev(argv);
    return words;
}

// The words must not be empty, as front() is taken unchecked.
process::Command start_command(std::vector<std::string> words) {
    process::Command c;
    c.out = process::Stream::Discard;
    c.err = process::Stream::Discard;
    if (words.size() == 1 && (looks_like_address(words[0]) || is_document(words[0]))) {
        c.program = "xdg-open";
        c.args = std::move(words);
        return c;
    }
    c.program = words.front();
    c.args.assign(words.begin() + 1, words.end());
    return c;
}

}  // namespace zelvo::system_monitor
