#include "shared-signin/src/url.h"

#include "config/build_settings.h"
#include "base/text.h"

namespace zelvo::signin {

std::string panel_origin() { return std::string("https://") + zelvo::build::panel_host; }

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string next_path(std::string_view s) {
    s = text::trim(s);
    if (auto scheme_end = s.find("://"); scheme_end != std::string_view::npos)
        s.remove_prefix(scheme_end + 3);
    // A browser treats "\" like "/" in special URLs, so "/\host" would name
    // another host: count it as a separator and rewrite it.
    auto at = s.find_first_of("/?#\\");
    if (at == std::string_view::npos)
        return "/";
    std::string out(s.substr(at));
    auto query = out.find_first_of("?#");
    for (std::size_t i = 0; i < out.size() && i < query; ++i)
        if (out[i] == '\\')
            out[i] = '/';
    if (out.front() != '/')
        out.insert(out.begin(), '/');
    while (out.size() > 1 && out[0] == '/' && out[1] == '/')
        out.erase(out.begin());
    return out;
}

std::string session_url(std::string_view origin, std::string_view ticket, std::string_view next) {
    return std::string(origin) + "/api/sso/session?ticket=" + percent_encode(ticket) + "&next=" + percent_encode(next);
}

std::string session_url(std::string_view ticket, std::string_view next) {
    return session_url(panel_origin(), ticket, next);
}

}  // namespace zelvo::signin
