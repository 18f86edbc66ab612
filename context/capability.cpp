#include "context/capability.h"

#include "config/build_settings.h"
#include "context/embedded_files.h"
#include "context/json_read.h"

namespace zelvo::context {
namespace {

using detail::find;
using detail::list_member;
using detail::member;
using detail::text_list;
using detail::text_member;
using detail::Value;

// Replaces each "{name}" with its host; any other brace is an error, so a typo
// cannot slip through as a literal host.
Result<std::string> fill_hosts(std::string const& pattern, CapabilityHosts const& hosts) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '{') {
            if (pattern[i] == '}')
                return fail("config", "unbalanced brace in `" + pattern + "`");
            out += pattern[i++];
            continue;
        }
        auto close = pattern.find('}', i);
        if (close == std::string::npos)
            return fail("config", "unbalanced brace in `" + pattern + "`");
        auto name = pattern.substr(i + 1, close - i - 1);
        if (name == "panel_host")
            out += hosts.panel_host;
        else if (name == "globe_panel_host")
            out += hosts.globe_panel_host;
        else if (name == "maker_domain")
            out += hosts.maker_domain;
        else
            return fail("config", "unknown host name {" + name + "}");
        i = close + 1;
    }
    return out;
}

Result<void> read_capability(Value const& doc, CapabilityHosts const& hosts, AccessCapability& cap) {
    ZELVO_TRY(id, text_member(doc, "identifier"));
    cap.identifier = std::move(id);
    ZELVO_TRY(local, member(doc, "local"));
    if (local->kind() != Value::Kind::Bool)
        return fail("config", "`local` is not a flag");
    cap.local = local->boolean();
    if (auto const* remote = find(doc, "remote")) {
        ZELVO_TRY(patterns, list_member(*remote, "urls"));
        for (auto const& url : patterns) {
            ZELVO_TRY(filled, fill_hosts(url, hosts));
            cap.remote_urls.push_back(std::move(filled));
        }
    }
    ZELVO_TRY(window_list, list_member(doc, "windows"));
    cap.windows = std::move(window_list);
    if (auto const* webviews = find(doc, "webviews")) {
        ZELVO_TRY(list, text_list(*webviews, "webviews"));
        cap.webviews = std::move(list);
    }
    ZELVO_TRY(permission_list, list_member(doc, "permissions"));
    cap.permissions = std::move(permission_list);
    return {};
}

}  // namespace

CapabilityHosts build_hosts() {
    return {build::panel_host, build::globe_panel_host, build::maker_domain};
}

Result<AccessCapability> parse_capability(std::string_view json_text, CapabilityHosts const& hosts) {
    auto doc = detail::parse_document(json_text);
    if (!doc)
        return fail("capability", "capability is not JSON");
    AccessCapability cap;
    if (auto r = read_capability(*doc, hosts, cap); !r)
        return fail("capability", "capability " + (cap.identifier.empty() ? std::string("?") : cap.identifier) +
                                      ": " + r.error().message);
    return cap;
}

Result<std::vector<AccessCapability>> load_capabilities(CapabilityHosts const& hosts,
                                                        std::string_view panel_address) {
    std::vector<AccessCapability> caps;
    auto add = [&](EmbeddedFile const& file) -> Result<void> {
        auto cap = parse_capability(
            std::string_view(reinterpret_cast<char const*>(file.bytes.data()), file.bytes.size()), hosts);
        if (!cap)
            return fail(cap.error());
        caps.push_back(std::move(*cap));
        return {};
    };
    for (auto const& file : config_files())
        if (file.name.starts_with("capabilities/"))
            ZELVO_CHECK(add(file));
    for (auto const& file : config_files())
        if (family_file_kind(file, panel_address) == "capability.json")
            ZELVO_CHECK(add(file));
    return caps;
}

}  // namespace zelvo::context
