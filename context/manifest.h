// Permission manifests: which commands each permission allows or denies, and
// the sets that group permissions. Read from the JSON under config/permissions/.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zelvo::context {

struct CommandPermission {
    std::string identifier;
    std::optional<std::uint64_t> format_version;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<std::string>> allow_scopes;
    std::optional<std::vector<std::string>> deny_scopes;
    std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // In order; "<manifest>:<identifier>" names a permission or set of another manifest.
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, CommandPermission> permissions;  // std::string orders byte-wise
    std::map<std::string, PermissionSet> named_sets;
    std::optional<std::string> scope_schema;
};

using ManifestMap = std::map<std::string, PermissionManifest>;

// The manifest of the program's own commands; its command keys are the bare names.
inline constexpr std::string_view program_manifest = "program";

struct NamedManifest {
    std::string name;
    PermissionManifest manifest;
};

// Reads one manifest document: {"name", "default"?, "permissions": [...], "sets"?: [...]}.
Result<NamedManifest> parse_manifest(std::string_view json_text);

// The compiled-in manifests: `program`, `core` and the nine framework groups.
// In a family's build the permissions of its commands join `program`.
Result<ManifestMap> load_manifests(std::string_view panel_address);

}  // namespace zelvo::context
