/*
 * Builds an environment by laying registry values over a base list, one at a time and in order.
 * Each value is expanded against the list as it stands at that moment, so the order of the values
 * decides which references resolve. Lookup and replacement share one case-blind name comparison.
 */
#include "terminal/src/environment.h"

#include "base/text.h"

namespace zelvo::terminal {

// The pointer goes into env and must not be used after the list changes.
std::string const* find_variable(Environment const& env, std::string_view name) {
    for (auto const& [n, v] : env)
        if (text::ascii_iequals(n, name))
            return &v;
    return nullptr;
}

// A replaced entry keeps its place and the spelling of its old name.
void set_variable(Environment& env, std::string_view name, std::string value) {
    for (auto& [n, v] : env) {
        if (text::ascii_iequals(n, name)) {
            v = std::move(value);
            return;
        }
    }
    env.emplace_back(std::string(name), std::move(value));
}

// Single pass; inserted values are not expanded again. With only A=x known, "%B%%A%" keeps "%B",
// then takes the empty pair as a plain "%", then expands "%A%", giving "%B%x".
std::string expand_references(std::string_view text, Environment const& env) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto open = text.find('%', i);
        if (open == std::string_view::npos)
            break;
        auto close = text.find('%', open + 1);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(i, open - i));
        std::string_view name = text.substr(open + 1, close - open - 1);
        if (std::string const* value = name.empty() ? nullptr : find_variable(env, name)) {
            out += *value;
            i = close + 1;
        } else {
            // Kept as written; the closing % may open the next reference.
            out += '%';
            out.append(name);
            i = close;
        }
    }
    out.append(text.substr(i));
    return out;
}

namespace {

void lay_over(Environment& env, std::vector<RegistryValue> const& values, bool user) {
    for (auto const& value : values) {
        if (value.kind == ValueKind::Other)
            continue;
        if (!user && text::ascii_iequals(value.name, "USERNAME"))
            continue;
        std::string data = value.kind == ValueKind::Expandable ? expand_references(value.data, env) : value.data;
        // Without a PATH so far, the user's value is set like any other, with no leading ";".
        if (user && text::ascii_iequals(value.name, "PATH")) {
            if (std::string const* path = find_variable(env, "PATH")) {
                set_variable(env, "PATH", *path + ";" + data);
                continue;
            }
        }
        set_variable(env, value.name, std::move(data));
    }
}

}  // namespace

Environment merge_registry_environment(Environment base, std::vector<RegistryValue> const& system,
                                       std::vector<RegistryValue> const& user) {
    lay_over(base, system, false);
    lay_over(base, user, true);
    return base;
}

}  // namespace zelvo::terminal
