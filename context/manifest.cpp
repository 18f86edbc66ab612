#include "context/manifest.h"

#include "context/embedded_files.h"
#include "context/json_read.h"

namespace zelvo::context {
namespace {

using detail::find;
using detail::find_non_null;
using detail::list_member;
using detail::member;
using detail::text;
using detail::text_list;
using detail::text_member;
using detail::Value;

Result<PermissionSet> read_set(Value const& v) {
    PermissionSet set;
    ZELVO_TRY(id, text_member(v, "identifier"));
    set.identifier = std::move(id);
    if (auto const* d = find(v, "description")) {
        ZELVO_TRY(description, text(*d, "description"));
        set.description = std::move(description);
    }
    ZELVO_TRY(list, list_member(v, "permissions"));
    set.permissions = std::move(list);
    return set;
}

Result<std::optional<std::vector<std::string>>> optional_list(Value const& v, std::string_view key) {
    auto const* m = find_non_null(v, key);
    if (!m)
        return std::nullopt;
    return text_list(*m, key);
}

Result<CommandPermission> read_permission(Value const& v) {
    CommandPermission p;
    ZELVO_TRY(id, text_member(v, "identifier"));
    p.identifier = std::move(id);
    if (auto const* f = find_non_null(v, "format_version")) {
        auto n = strict_json::read_u64(*f);
        if (!n || *n == 0)
            return fail("config", "`format_version` is not a positive integer");
        p.format_version = *n;
    }
    if (auto const* d = find_non_null(v, "description")) {
        ZELVO_TRY(description, text(*d, "description"));
        p.description = std::move(description);
    }
    ZELVO_TRY(commands, member(v, "commands"));
    if (auto const* allow = find(*commands, "allow")) {
        ZELVO_TRY(list, text_list(*allow, "allow"));
        p.allowed_commands = std::move(list);
    }
    if (auto const* deny = find(*commands, "deny")) {
        ZELVO_TRY(list, text_list(*deny, "deny"));
        p.denied_commands = std::move(list);
    }
    ZELVO_TRY(allow_scopes, optional_list(v, "allow_scopes"));
    p.allow_scopes = std::move(allow_scopes);
    ZELVO_TRY(deny_scopes, optional_list(v, "deny_scopes"));
    p.deny_scopes = std::move(deny_scopes);
    ZELVO_TRY(platforms, optional_list(v, "platforms"));
    p.platforms = std::move(platforms);
    return p;
}

// A list of entries keyed by their "identifier"; a repeated one is refused.
template <class Entry, class Read>
Result<void> read_by_identifier(Value const& list, std::string_view key, std::string_view what, Read read,
                                std::map<std::string, Entry>& into) {
    if (list.kind() != Value::Kind::Array)
        return fail("config", "`" + std::string(key) + "` is not a list");
    for (auto const& item : list.items()) {
        ZELVO_TRY(entry, read(item));
        auto id = entry.identifier;
        if (!into.emplace(id, std::move(entry)).second)
            return fail("config", "duplicate " + std::string(what) + " `" + id + "`");
    }
    return {};
}

Result<void> read_manifest(Value const& doc, NamedManifest& out) {
    ZELVO_TRY(name, text_member(doc, "name"));
    out.name = std::move(name);
    if (auto const* d = find_non_null(doc, "default")) {
        ZELVO_TRY(set, read_set(*d));
        out.manifest.default_set = std::move(set);
    }
    ZELVO_TRY(perms, member(doc, "permissions"));
    if (auto r = read_by_identifier(*perms, "permissions", "permission", read_permission, out.manifest.permissions); !r)
        return r;
    if (auto const* sets = find_non_null(doc, "sets")) {
        if (auto r = read_by_identifier(*sets, "sets", "set", read_set, out.manifest.named_sets); !r)
            return r;
    }
    return {};
}

}  // namespace

Result<NamedManifest> parse_manifest(std::string_view json_text) {
    auto doc = detail::parse_document(json_text);
    if (!doc)
        return fail("manifest", "permission manifest is not JSON");
    NamedManifest out;
    if (auto r = read_manifest(*doc, out); !r)
        return fail("manifest", "permission manifest " + (out.name.empty() ? std::string("?") : out.name) + ": " +
                                    r.error().message);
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
