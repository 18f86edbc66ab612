// The page language that the installer left in the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::shell {

// The page language from the output of a registry query: the last word as a
// Windows language id, its primary language deciding. Nothing when the output
// gives no number.
std::optional<std::string> page_language_from_reg_output(std::string_view output);
std::string page_language_for_id(std::uint32_t language_id);

// Runs "reg query" for each candidate key until one answers a number.
std::string read_page_language(std::optional<std::string> const& publisher, std::string_view identifier,
                               std::string_view product_name);

// The registry key candidates: the publisher, then the identifier's second label.
std::vector<std::string> language_key_candidates(std::optional<std::string> const& publisher,
                                                 std::string_view identifier);

}  // namespace zelvo::shell
