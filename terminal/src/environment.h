// A terminal shell's environment. On Windows a new session sees the registry's
// current variables, not only the ones this process started with, so that a
// PATH changed by an installer since reaches the shell. Pure: the registry
// values come in as arguments.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::terminal {

// Names compare without regard to ASCII case, as Windows does.
using Environment = std::vector<std::pair<std::string, std::string>>;

enum class ValueKind {
    Text,        // REG_SZ: taken as it is
    Expandable,  // REG_EXPAND_SZ: %NAME% references expanded
    Other,       // any other type: skipped
};

struct RegistryValue {
    std::string name;
    ValueKind kind = ValueKind::Text;
    std::string data;
};

// `base`, then the system values (all but USERNAME), then the user values laid
// over it; the user's PATH is appended to the PATH so far after ";" instead of
// replacing it. Expandable values are expanded against what was built so far.
Environment merge_registry_environment(Environment base, std::vector<RegistryValue> const& system,
                                       std::vector<RegistryValue> const& user);

// %NAME% replaced by the value of NAME; an unknown name, or a lone %, stays as
// written.
std::string expand_references(std::string_view text, Environment const& env);

// Sets NAME, replacing an entry of any case.
void set_variable(Environment& env, std::string_view name, std::string value);
std::string const* find_variable(Environment const& env, std::string_view name);

}  // namespace zelvo::terminal
