#include "context/capability.h"

#include "config/build_settings.h"
#include "context/embedded_files.h"
#include "context/json_read.h"

namespace zelvo::context {
namespace {

using detail::ConfigError;
using detail::member;
using detail::text;
using detail::text_list;

// Replaces each "{name}" with its host; any other brace is an error, so a typo
// cannot slip through as a literal host.
std::string fill_hosts(std::string const& pattern, CapabilityHosts const& hosts) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '{') {
            if (pattern[i] == '}')
                throw ConfigError("unbalanced brace in `" + pattern + "`");
            out += pattern[i++];
            continue;
        }
        auto close = pattern.find('}', i);
        if (close == std::string::npos)
            throw ConfigError("unbalanced brace in `" + pattern + "`");
        auto name = pattern.substr(i + 1, close - i - 1);
        if (name == "panel_host")
            out += hosts.panel_host;
        else if (name == "globe_panel_host")
            out += hosts.globe_panel_host;
        else if (name == "maker_domain")
            out += hosts.maker_domain;
        else
            throw ConfigError("unknown host name {" + name + "}");
        i = close + 1;
    }
    return out;
}

}  // namespace

CapabilityHosts build_hosts() {
    return {build::panel_host, build::globe_panel_host, build::maker_domain};
}

Result<AccessCapability> parse_capability(std::string_view json_text, CapabilityHosts const& hosts) {
    auto doc = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        return fail("capability", "capability is not JSON");
    AccessCapability cap;
    try {
        cap.identifier = text(member(doc, "identifier"), "identifier");
        auto const& local = member(doc, "local");
        if (!local.is_boolean())
            throw ConfigError("`local` is not a flag");
        cap.local = local.get<bool>();
        if (doc.contains("remote"))
            for (auto const& url : text_list(member(doc.at("remote"), "urls"), "urls"))
                cap.remote_urls.push_back(fill_hosts(url, hosts));
        cap.windows = text_list(member(doc, "windows"), "windows");
        if (doc.contains("webviews"))
            cap.webviews = text_list(doc.at("webviews"), "webviews");
        cap.permissions = text_list(member(doc, "permissions"), "permissions");
    } catch (std::exception const& e) {
        return fail("capability", "capability " + (cap.identifier.empty() ? std::string("?") : cap.identifier) +
                                      ": " + e.what());
    }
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
