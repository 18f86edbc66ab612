/*
 * Turns capabilities and manifests into a table of compiled grants, then answers from that table
 * whether a call may run. Building follows each capability's permission ids through nested sets
 * down to single permissions and files fresh grants under the commands' keys; the first failure
 * ends the build. A check refuses a denied key first, then looks for a grant whose origin fits and
 * whose window or webview globs match. Between checks the code keeps just the last parsed origin,
 * one per thread.
 */
#include "context/access_table.h"

#include <span>

namespace zelvo::context {
namespace {

// Nesting deeper than this can only be a set that contains itself.
constexpr int kMaxSetDepth = 16;

// Holds references, so the manifests and the table must outlive it. A failure can leave the table
// half filled; resolve_access_table then returns the error and drops the table.
struct Resolver {
    ManifestMap const& manifests;
    CommandAccessTable& table;

    // The local grant comes first, then one per remote URL in the listed order. A local capability
    // with one URL yields two grants, and check_access reports passing grants in this same order.
    Result<std::vector<CommandGrant>> grants_for(AccessCapability const& cap) const {
        std::vector<CommandGrant> grants;
        if (cap.local)
            grants.emplace_back();
        for (auto const& url : cap.remote_urls) {
            auto pattern = url_pattern::UrlPattern::compile(url);
            if (!pattern)
                return fail("access-table", "capability " + cap.identifier + ": " + pattern.error().message);
            grants.emplace_back().remote = std::move(*pattern);
        }
        // A capability without origins still has its globs checked, so a bad
        // one fails the build of the table either way.
        CommandGrant unused;
        // The span points into the storage of `grants`, so nothing may be appended to that vector
        // from here on. With no origins the globs are compiled into `unused` and an empty list is
        // returned.
        std::span<CommandGrant> targets = grants.empty() ? std::span(&unused, 1) : std::span(grants);
        for (auto& grant : targets) {
            for (auto const* list : {&cap.windows, &cap.webviews}) {
                auto& into = list == &cap.windows ? grant.windows : grant.webviews;
                for (auto const& text : *list) {
                    auto g = glob::Glob::compile(text);
                    if (!g)
                        return fail("access-table", "capability " + cap.identifier + ": " + g.error().message);
                    into.push_back(std::move(*g));
                }
            }
        }
        return grants;
    }

    // A command that is both allowed and denied lands in both maps; the conflict is settled at
    // check time, where the denied map is read first.
    Result<void> add(AccessCapability const& cap, std::string const& manifest_name,
                     CommandPermission const& permission) {
        for (auto const* commands : {&permission.allowed_commands, &permission.denied_commands}) {
            auto& into = commands == &permission.allowed_commands ? table.allowed : table.denied;
            for (auto const& command : *commands) {
                // Every key gets grants of its own: nothing compiled is shared.
                auto grants = grants_for(cap);
                if (!grants)
                    return fail(grants.error());
                // No origin, no grant: a key never stands with an empty list.
                if (grants->empty())
                    continue;
                // operator[] creates the key, hence the empty check before it. When another
                // capability or permission names the same command, its grants are appended to the
                // list already there.
                auto& list = into[command_key(manifest_name, command)];
                for (auto& g : *grants)
                    list.push_back(std::move(g));
            }
        }
        return {};
    }

    // Walks depth first. Members of a set are resolved against the manifest that holds the set, so
    // a bare "allow-z" inside "g:grp" means that manifest's permission and not the program's.
    Result<void> expand(AccessCapability const& cap, std::string_view id, std::string_view context_manifest,
                        int depth) {
        // The first call has depth 0, so depth 16 still passes and 17 fails. Nothing records
        // visited sets: one reached by two paths is expanded twice and its grants are filed twice.
        if (depth > kMaxSetDepth)
            return fail("access-table", "permission sets nest too deep at " + std::string(id));
        // "<manifest>:<identifier>", split at the last colon; a bare identifier is the program's own.
        std::string manifest_name(context_manifest), local(id);
        // The last colon, because manifest names can hold colons themselves: "g:grp:default"
        // splits into "g:grp" and "default".
        if (auto colon = id.rfind(':'); colon != std::string_view::npos) {
            manifest_name = std::string(id.substr(0, colon));
            local = std::string(id.substr(colon + 1));
        }
        auto m = manifests.find(manifest_name);
        if (m == manifests.end())
            return fail("access-table", "unknown permission manifest for " + std::string(id));
        auto const& manifest = m->second;
        // Sets are looked up before permissions, so a set hides a permission of the same name, and
        // default_set wins over a named set called "default".
        PermissionSet const* set = nullptr;
        if (local == "default" && manifest.default_set)
            set = &*manifest.default_set;
        else if (auto s = manifest.named_sets.find(local); s != manifest.named_sets.end())
            set = &s->second;
        if (set) {
            for (auto const& member : set->permissions)
                if (auto r = expand(cap, member, manifest_name, depth + 1); !r)
                    return r;
            return {};
        }
        auto p = manifest.permissions.find(local);
        if (p == manifest.permissions.end())
            return fail("access-table", "unknown permission " + std::string(id));
        return add(cap, manifest_name, p->second);
    }
};

// An empty list matches nothing, so a capability without webview globs can pass by its window
// label alone.
bool any_matches(std::vector<glob::Glob> const& globs, std::string_view label) {
    for (auto const& g : globs)
        if (g.matches(label))
            return true;
    return false;
}

}  // namespace

std::string command_key(std::string_view manifest, std::string_view command) {
    if (manifest == program_manifest)
        return std::string(command);
    return std::string(manifest) + "|" + std::string(command);
}

Result<CommandAccessTable> resolve_access_table(std::vector<AccessCapability> const& capabilities,
                                                ManifestMap const& manifests) {
    CommandAccessTable table;
    Resolver resolver{manifests, table};
    for (auto const& cap : capabilities)
        for (auto const& id : cap.permissions)
            if (auto r = resolver.expand(cap, id, program_manifest, 0); !r)
                return fail(r.error());
    return table;
}

CallOrigin classify_origin(url::Url const& origin, OwnPages own) {
    if (origin.scheme == own_scheme)
        return CallOrigin::local();
    if (own == OwnPages::SchemeAndLocalhost && (origin.scheme == "http" || origin.scheme == "https") &&
        origin.host && *origin.host == std::string(own_scheme) + ".localhost")
        return CallOrigin::local();
    return CallOrigin{origin};
}

namespace {

// Calls `take` with every grant that lets the caller run `key` until it
// answers false.
template <class Take>
void each_passing_grant(CommandAccessTable const& table, std::string_view key, std::string_view window_label,
                        std::string_view webview_label, CallOrigin const& origin, Take take) {
    // Looks at the key alone, before origin and labels: one deny from whichever capability refuses
    // the command for every window and origin.
    if (table.denied.contains(key))
        return;
    auto entry = table.allowed.find(key);
    if (entry == table.allowed.end())
        return;
    for (auto const& grant : entry->second) {
        // A local grant serves local callers and a remote grant remote ones. Testing is_local()
        // first also keeps an empty origin.remote from being dereferenced.
        bool origin_fits = grant.is_local() ? origin.is_local()
                                            : !origin.is_local() && grant.remote->matches(*origin.remote);
        if (!origin_fits)
            continue;
        if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label))
            if (!take(grant))
                return;
    }
}

// A document makes its calls from one origin: the last parse is kept per
// thread. Empty when the text is not a URL.
std::optional<CallOrigin> const& parsed_origin(std::string_view text) {
    // `filled` tells a fresh thread from one whose last text was empty. A text that failed to
    // parse is remembered too, as an empty origin.
    struct Last {
        bool filled = false;
        std::string text;
        std::optional<CallOrigin> origin;
    };
    thread_local Last last;
    if (!last.filled || last.text != text) {
        auto origin = url::parse(text);
        last.origin = origin ? std::optional<CallOrigin>(classify_origin(*origin)) : std::nullopt;
        last.text = std::string(text);
        last.filled = true;
    }
    // The reference is into the thread's own slot: the next call on this thread with another text
    // overwrites what it refers to.
    return last.origin;
}

}  // namespace

// The pointers lead into the table and hold as long as its grant lists are neither changed nor
// destroyed.
std::optional<std::vector<CommandGrant const*>> check_access(CommandAccessTable const& table,
                                                             std::string_view key,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             CallOrigin const& origin) {
    std::vector<CommandGrant const*> passing;
    each_passing_grant(table, key, window_label, webview_label, origin, [&](CommandGrant const& grant) {
        passing.push_back(&grant);
        return true;
    });
    if (passing.empty())
        return std::nullopt;
    return passing;
}

std::string refusal_text(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

std::optional<std::string> access_refusal(CommandAccessTable const& table, std::string_view key,
                                          std::string_view window_label, std::string_view webview_label,
                                          std::string_view origin_text) {
    if (origin_text.empty())
        return "missing Origin header";
    auto const& origin = parsed_origin(origin_text);
    if (!origin)
        return "Origin header is not a valid URL";
    bool allowed = false;
    // Answering false stops the walk at the first passing grant, and no list is built as in
    // check_access.
    each_passing_grant(table, key, window_label, webview_label, *origin, [&](CommandGrant const&) {
        allowed = true;
        return false;
    });
    if (!allowed)
        return refusal_text(key);
    return std::nullopt;
}

}  // namespace zelvo::context
