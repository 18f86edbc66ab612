#include "src/shell/page_language.h"

#include "base/process.h"

namespace zelvo::shell {

std::string page_language_for_id(std::uint32_t language_id) {
    switch (language_id & 0x3ff) {
    case 0x29: return "fa";
    case 0x09: return "en";
    case 0x01: return "ar";
    default: return "";
    }
}

std::optional<std::string> page_language_from_reg_output(std::string_view output) {
    // The last white-space separated word, as an unsigned decimal number.
    auto end = output.find_last_not_of(" \t\r\n\f\v");
    if (end == std::string_view::npos)
        return std::nullopt;
    auto begin = output.find_last_of(" \t\r\n\f\v", end);
    std::string_view word = output.substr(begin == std::string_view::npos ? 0 : begin + 1,
                                          end - (begin == std::string_view::npos ? 0 : begin + 1) + 1);
    if (word.starts_with('+'))
        word.remove_prefix(1);
    if (word.empty() || word.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xffffffffu)
        return std::nullopt;
    return page_language_for_id(static_cast<std::uint32_t>(value));
}

std::vector<std::string> language_key_candidates(std::optional<std::string> const& publisher,
                                                 std::string_view identifier) {
    std::vector<std::string> candidates;
    if (publisher)
        candidates.push_back(*publisher);
    auto first = identifier.find('.');
    if (first != std::string_view::npos) {
        auto rest = identifier.substr(first + 1);
        candidates.emplace_back(rest.substr(0, rest.find('.')));
    }
    return candidates;
}

std::string read_page_language(std::optional<std::string> const& publisher, std::string_view identifier,
                               std::string_view product_name) {
    for (auto const& candidate : language_key_candidates(publisher, identifier)) {
        process::Command reg;
        reg.program = "reg";
        reg.args = {"query", "HKCU\\Software\\" + candidate + "\\" + std::string(product_name), "/v",
                    "Installer Language"};
        reg.hidden = true;
        auto outcome = process::run(reg);
        if (!outcome)
            continue;
        if (auto language = page_language_from_reg_output(outcome->out))
            return *language;
    }
    return "";
}

}  // namespace zelvo::shell
