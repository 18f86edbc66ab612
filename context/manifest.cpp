#include "context/manifest.h"

#include "context/embedded_files.h"
#include "context/json_read.h"

namespace zelvo::context {
namespace {

using detail::ConfigError;
using detail::member;
using detail::optional_member;
using detail::text;
using detail::text_list;
using nlohmann::json;

PermissionSet read_set(json const& v) {
    return PermissionSet{text(member(v, "identifier"), "identifier"),
                         v.contains("description") ? text(v.at("description"), "description") : std::string(),
                         text_list(member(v, "permissions"), "permissions")};
}

std::optional<std::vector<std::string>> optional_list(json const& v, char const* key) {
    auto m = optional_member(v, key);
    if (!m)
        return std::nullopt;
    return text_list(*m, key);
}

CommandPermission read_permission(json const& v) {
    CommandPermission p;
    p.identifier = text(member(v, "identifier"), "identifier");
    if (auto f = optional_member(v, "format_version")) {
        if (!f->is_number_unsigned() || f->get<std::uint64_t>() == 0)
            throw ConfigError("`format_version` is not a positive integer");
        p.format_version = f->get<std::uint64_t>();
    }
    if (auto d = optional_member(v, "description"))
        p.description = text(*d, "description");
    auto const& commands = member(v, "commands");
    if (commands.contains("allow"))
        p.allowed_commands = text_list(commands.at("allow"), "allow");
    if (commands.contains("deny"))
        p.denied_commands = text_list(commands.at("deny"), "deny");
    p.allow_scopes = optional_list(v, "allow_scopes");
    p.deny_scopes = optional_list(v, "deny_scopes");
    p.platforms = optional_list(v, "platforms");
    return p;
}

}  // namespace

Result<NamedManifest> parse_manifest(std::string_view json_text) {
    auto doc = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        return fail("manifest", "permission manifest is not JSON");
    NamedManifest out;
    try {
        out.name = text(member(doc, "name"), "name");
        if (auto d = optional_member(doc, "default"))
            out.manifest.default_set = read_set(*d);
        auto const& perms = member(doc, "permissions");
        if (!perms.is_array())
            throw ConfigError("`permissions` is not a list");
        for (auto const& p : perms) {
            auto permission = read_permission(p);
            auto id = permission.identifier;
            if (!out.manifest.permissions.emplace(id, std::move(permission)).second)
                throw ConfigError("duplicate permission `" + id + "`");
        }
        if (auto sets = optional_member(doc, "sets")) {
            if (!sets->is_array())
                throw ConfigError("`sets` is not a list");
            for (auto const& s : *sets) {
                auto set = read_set(s);
                auto id = set.identifier;
                if (!out.manifest.named_sets.emplace(id, std::move(set)).second)
                    throw ConfigError("duplicate set `" + id + "`");
            }
        }
    } catch (std::exception const& e) {
        return fail("manifest", "permission manifest " + (out.name.empty() ? std::string("?") : out.name) + ": " +
                                    e.what());
    }
    return out;
}

Result<ManifestMap> load_manifests(std::string_view panel_address) {
    auto text_of = [](EmbeddedFile const& file) {
        return std::string_view(reinterpret_cast<char const*>(file.bytes.data()), file.bytes.size());
    };
    ManifestMap map;
    for (auto const& file : config_files()) {
        if (!file.name.starts_with("permissions/"))
            continue;
        auto parsed = parse_manifest(text_of(file));
        if (!parsed)
            return fail(parsed.error());
        if (!map.emplace(parsed->name, std::move(parsed->manifest)).second)
            return fail("manifest", "duplicate permission manifest " + parsed->name);
    }
    // A family's permissions extend a manifest of the base build, so that
    // their command keys stay the bare names.
    for (auto const& file : config_files()) {
        if (family_file_kind(file, panel_address) != "permissions.json")
            continue;
        auto parsed = parse_manifest(text_of(file));
        if (!parsed)
            return fail(parsed.error());
        auto target = map.find(parsed->name);
        if (target == map.end())
            return fail("manifest", std::string(file.name) + " extends unknown manifest " + parsed->name);
        for (auto& [id, permission] : parsed->manifest.permissions)
            if (!target->second.permissions.emplace(id, std::move(permission)).second)
                return fail("manifest", std::string(file.name) + " repeats permission " + id);
    }
    return map;
}

}  // namespace zelvo::context
