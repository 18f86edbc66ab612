// The basic URL parser, state by state, and the URL's serialisations.
#include "base/url.h"

#include <charconv>

#include "base/text.h"
#include "base/url_host.h"

namespace zelvo::url {
namespace {

using detail::append_encoded;
using detail::EncodeSet;

constexpr int kEof = -1;

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,  // the host state and the hostname state
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
using text::ascii_iequals;

bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    if (s.size() == 2)
        return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 &&
        is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty())
        url.path.pop_back();
}

bool is_c0_or_space(char ch) { return static_cast<unsigned char>(ch) <= 0x20; }
bool is_tab_or_newline(char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }

// Trims leading and trailing C0 controls and spaces, drops tabs and newlines, and
// replaces ill-formed UTF-8. Returns a view of `storage` or of the input itself.
std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && is_c0_or_space(input.front()))
        input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back()))
        input.remove_suffix(1);
    bool needs_copy = false;
    for (char ch : input)
        needs_copy = needs_copy || is_tab_or_newline(ch) || static_cast<unsigned char>(ch) >= 0x80;
    if (!needs_copy)
        return input;
    storage.reserve(input.size());
    for (char ch : input)
        if (!is_tab_or_newline(ch))
            storage.push_back(ch);
    // Percent-encoding works on bytes, so only well-formed UTF-8 may pass through.
    for (unsigned char ch : storage) {
        if (ch >= 0x80) {
            storage = detail::to_valid_utf8(storage);
            break;
        }
    }
    return storage;
}

Error url_error(char const* message) { return Error{"url", message}; }

class Parser {
public:
    Parser(std::string_view input, Url const* base) : input_(input), base_(base) {}

    Result<Url> run();

private:
    int at(std::ptrdiff_t i) const {
        return i >= 0 && static_cast<std::size_t>(i) < input_.size()
                   ? static_cast<unsigned char>(input_[i])
                   : kEof;
    }
    std::string_view remaining() const {
        auto next = static_cast<std::size_t>(pointer_ + 1);
        return next < input_.size() ? input_.substr(next) : std::string_view{};
    }
    std::string_view from_pointer() const {
        auto p = static_cast<std::size_t>(pointer_);
        return p < input_.size() ? input_.substr(p) : std::string_view{};
    }
    bool special() const { return special_; }
    void set_scheme(std::string scheme) {
        url_.scheme = std::move(scheme);
        special_ = is_special_scheme(url_.scheme);
    }
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    std::string_view input_;
    Url const* base_;
    Url url_;
    bool special_ = false;
    std::ptrdiff_t pointer_ = 0;
};

Result<Url> Parser::run() {
    State state = State::scheme_start;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

    for (pointer_ = 0;; ++pointer_) {
        int c = at(pointer_);
        switch (state) {
        case State::scheme_start:
            if (is_ascii_alpha(c)) {
                buffer.push_back(text::ascii_lower(static_cast<char>(c)));  // c is ASCII here
                state = State::scheme;
            } else {
                state = State::no_scheme;
                --pointer_;
            }
            break;

        case State::scheme:
            if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer.push_back(text::ascii_lower(static_cast<char>(c)));  // c is ASCII here
            } else if (c == ':') {
                set_scheme(std::move(buffer));
                buffer.clear();
                if (url_.scheme == "file") {
                    state = State::file;
                } else if (special() && base_ && base_->scheme == url_.scheme) {
                    state = State::special_relative_or_authority;
                } else if (special()) {
                    state = State::special_authority_slashes;
                } else if (remaining().starts_with('/')) {
                    state = State::path_or_authority;
                    ++pointer_;
                } else {
                    url_.opaque_path = true;
                    url_.path.assign(1, std::string{});
                    state = State::opaque_path;
                }
            } else {
                buffer.clear();
                state = State::no_scheme;
                pointer_ = -1;
            }
            break;

        case State::no_scheme:
            if (!base_ || (base_->opaque_path && c != '#'))
                return std::unexpected(url_error("relative URL without a base"));
            if (base_->opaque_path && c == '#') {
                set_scheme(base_->scheme);
                url_.opaque_path = true;
                url_.path = base_->path;
                url_.query = base_->query;
                url_.fragment.emplace();
                state = State::fragment;
            } else if (base_->scheme != "file") {
                state = State::relative;
                --pointer_;
            } else {
                state = State::file;
                --pointer_;
            }
            break;

        case State::special_relative_or_authority:
            if (c == '/' && remaining().starts_with('/')) {
                state = State::special_authority_ignore_slashes;
                ++pointer_;
            } else {
                state = State::relative;
                --pointer_;
            }
            break;

        case State::path_or_authority:
            if (c == '/') {
                state = State::authority;
            } else {
                state = State::path;
                --pointer_;
            }
            break;

        case State::relative:
            set_scheme(base_->scheme);
            if (c == '/' || (special() && c == '\\')) {
                state = State::relative_slash;
            } else {
                copy_authority_from_base();
                url_.path = base_->path;
                url_.query = base_->query;
                if (c == '?') {
                    url_.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state = State::fragment;
                } else if (c != kEof) {
                    url_.query.reset();
                    shorten_path(url_);
                    state = State::path;
                    --pointer_;
                }
            }
            break;

        case State::relative_slash:
            if (special() && (c == '/' || c == '\\')) {
                state = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                state = State::authority;
            } else {
                copy_authority_from_base();
                state = State::path;
                --pointer_;
            }
            break;

        case State::special_authority_slashes:
            state = State::special_authority_ignore_slashes;
            if (c == '/' && remaining().starts_with('/'))
                ++pointer_;
            else
                --pointer_;
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state = State::authority;
                --pointer_;
            }
            break;

        case State::authority:
            if (c == '@') {
                if (at_sign_seen)
                    buffer.insert(0, "%40");
                at_sign_seen = true;
                for (char ch : buffer) {
                    if (ch == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    append_encoded(password_token_seen ? url_.password : url_.username,
                                   static_cast<unsigned char>(ch), EncodeSet::userinfo);
                }
                buffer.clear();
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (at_sign_seen && buffer.empty())
                    return std::unexpected(url_error("empty host"));
                pointer_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::host;
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::host:
            if (c == ':' && !inside_brackets) {
                if (buffer.empty())
                    return std::unexpected(url_error("empty host"));
                auto host = detail::parse_host(buffer, !special());
                if (!host)
                    return std::unexpected(std::move(host.error()));
                url_.host = std::move(*host);
                buffer.clear();
                state = State::port;
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                --pointer_;
                if (special() && buffer.empty())
                    return std::unexpected(url_error("empty host"));
                auto host = detail::parse_host(buffer, !special());
                if (!host)
                    return std::unexpected(std::move(host.error()));
                url_.host = std::move(*host);
                buffer.clear();
                state = State::path_start;
            } else {
                if (c == '[')
                    inside_brackets = true;
                if (c == ']')
                    inside_brackets = false;
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::port:
            if (is_ascii_digit(c)) {
                buffer.push_back(static_cast<char>(c));
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (!buffer.empty()) {
                    unsigned long value = 0;
                    auto [end, ec] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
                    if (ec != std::errc{} || value > 65535)
                        return std::unexpected(url_error("invalid port number"));
                    auto port = static_cast<std::uint16_t>(value);
                    if (default_port(url_.scheme) == port)
                        url_.port.reset();
                    else
                        url_.port = port;
                    buffer.clear();
                }
                state = State::path_start;
                --pointer_;
            } else {
                return std::unexpected(url_error("invalid port number"));
            }
            break;

        case State::file:
            set_scheme("file");
            url_.host.emplace();
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            } else if (base_ && base_->scheme == "file") {
                url_.host = base_->host;
                url_.path = base_->path;
                url_.query = base_->query;
                if (c == '?') {
                    url_.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state = State::fragment;
                } else if (c != kEof) {
                    url_.query.reset();
                    if (!starts_with_windows_drive_letter(from_pointer()))
                        shorten_path(url_);
                    else
                        url_.path.clear();
                    state = State::path;
                    --pointer_;
                }
            } else {
                state = State::path;
                --pointer_;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                state = State::file_host;
            } else {
                if (base_ && base_->scheme == "file") {
                    url_.host = base_->host;
                    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                        is_normalized_windows_drive_letter(base_->path[0]))
                        url_.path.push_back(base_->path[0]);
                }
                state = State::path;
                --pointer_;
            }
            break;

        case State::file_host:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --pointer_;
                if (is_windows_drive_letter(buffer)) {
                    // The "host" was a drive letter: it begins the path instead.
                    state = State::path;
                } else if (buffer.empty()) {
                    url_.host.emplace();
                    state = State::path_start;
                } else {
                    auto host = detail::parse_host(buffer, false);
                    if (!host)
                        return std::unexpected(std::move(host.error()));
                    if (*host == "localhost")
                        host->clear();
                    url_.host = std::move(*host);
                    buffer.clear();
                    state = State::path_start;
                }
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::path_start:
            if (special()) {
                state = State::path;
                if (c != '/' && c != '\\')
                    --pointer_;
            } else if (c == '?') {
                url_.query.emplace();
                state = State::query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state = State::fragment;
            } else if (c != kEof) {
                state = State::path;
                if (c != '/')
                    --pointer_;
            }
            break;

        case State::path:
            if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
                bool slash = c == '/' || (special() && c == '\\');
                if (is_double_dot(buffer)) {
                    shorten_path(url_);
                    if (!slash)
                        url_.path.emplace_back();
                } else if (is_single_dot(buffer)) {
                    if (!slash)
                        url_.path.emplace_back();
                } else {
                    if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer))
                        buffer[1] = ':';
                    url_.path.push_back(std::move(buffer));
                }
                buffer.clear();
                if (c == '?') {
                    url_.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state = State::fragment;
                }
            } else {
                append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::path);
            }
            break;

        case State::opaque_path:
            if (c == '?') {
                url_.query.emplace();
                state = State::query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state = State::fragment;
            } else if (c == ' ') {
                // A space before the query or fragment is encoded so that it survives
                // serialisation and re-parsing.
                int next = at(pointer_ + 1);
                url_.path[0] += (next == '?' || next == '#') ? "%20" : " ";
            } else if (c != kEof) {
                append_encoded(url_.path[0], static_cast<unsigned char>(c), EncodeSet::c0_control);
            }
            break;

        case State::query:
            if (c == '#') {
                url_.fragment.emplace();
                state = State::fragment;
            } else if (c != kEof) {
                append_encoded(*url_.query, static_cast<unsigned char>(c),
                               special() ? EncodeSet::special_query : EncodeSet::query);
            }
            break;

        case State::fragment:
            if (c != kEof)
                append_encoded(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::fragment);
            break;
        }
        if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size()))
            break;
    }
    return std::move(url_);
}

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
    std::string out;
    out.reserve(scheme.size() + 16 + (host ? host->size() : 0));
    out += scheme;
    out += ':';
    if (host) {
        out += "//";
        if (has_credentials()) {
            out += username;
            if (!password.empty()) {
                out += ':';
                out += password;
            }
            out += '@';
        }
        out += *host;
        if (port) {
            out += ':';
            out += std::to_string(*port);
        }
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Keeps "//" at the start of the path from reading back as an authority.
        out += "/.";
    }
    out += pathname();
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        auto inner = parse(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https"))
            return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp")
        return scheme + "://" + host_port();
    return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_port() const {
    if (!host)
        return {};
    if (!port)
        return *host;
    return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host.value_or(std::string{}); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string{}; }

std::string Url::pathname() const {
    if (opaque_path)
        return path.empty() ? std::string{} : path[0];
    std::string out;
    for (auto const& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    if (!query || query->empty())
        return {};
    return "?" + *query;
}

std::string Url::hash() const {
    if (!fragment || fragment->empty())
        return {};
    return "#" + *fragment;
}

Result<Url> parse(std::string_view input, Url const* base) {
    std::string storage;
    auto cleaned = clean_input(input, storage);
    return Parser(cleaned, base).run();
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

}  // namespace zelvo::url
