// Small typed readers over nlohmann::json for the compiled-in config documents.
// They throw ConfigError; the parse functions turn it into an Error at their edge.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvo::context::detail {

struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline nlohmann::json const& member(nlohmann::json const& obj, char const* key) {
    if (!obj.is_object() || !obj.contains(key))
        throw ConfigError(std::string("missing field `") + key + "`");
    return obj.at(key);
}

inline std::string text(nlohmann::json const& v, char const* what) {
    if (!v.is_string())
        throw ConfigError(std::string("`") + what + "` is not a string");
    return v.get<std::string>();
}

inline std::vector<std::string> text_list(nlohmann::json const& v, char const* what) {
    if (!v.is_array())
        throw ConfigError(std::string("`") + what + "` is not a list");
    std::vector<std::string> out;
    for (auto const& item : v)
        out.push_back(text(item, what));
    return out;
}

inline std::optional<nlohmann::json> optional_member(nlohmann::json const& obj, char const* key) {
    if (!obj.contains(key) || obj.at(key).is_null())
        return std::nullopt;
    return obj.at(key);
}

}  // namespace zelvo::context::detail
