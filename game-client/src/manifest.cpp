/*
 * Turns manifest JSON into a Manifest, checks it against rules for names, paths, hashes, sizes and
 * URLs, and derives download plans and pack orders from it. read_manifest checks the JSON's shape;
 * validate_manifest then applies the content rules, running plan_file on each file and
 * resolve_pack on each pack and dropping the results. Callers get those results from plan_file and
 * resolve_packs. Failures carry the code manifest-invalid, except that an unknown pack gives
 * pack-unknown and a refusal by the URL policy is passed on unchanged.
 */
#include "game-client/src/manifest.h"

#include <limits>
#include <set>
#include <string_view>
#include <unordered_set>

#include "base/strict_json.h"

namespace zelvo::game {
namespace sj = strict_json;
namespace {

using Value = sj::Value;

std::unexpected<Error> invalid(std::string message) { return fail("manifest-invalid", std::move(message)); }

Result<void> read_part(Value const& v, PartEntry& part) {
    sj::Field const fields[] = {
        sj::required_field("url", part.url),
        sj::required_field("size", part.size),
        sj::required_field("sha256", part.sha256),
    };
    return sj::read_record(v, "PartEntry", fields);
}

// Null and an empty list differ: null leaves `out` unset, while [] gives an empty vector, which
// plan_file refuses even beside a url.
Result<void> read_parts(Value const& v, std::optional<std::vector<PartEntry>>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    out.emplace();
    // The entry is appended before it is read, so a failure can leave a half-filled one behind;
    // read_manifest then drops the whole manifest.
    return sj::read_array(v, [&](Value const& item) { return read_part(item, out->emplace_back()); });
}

Result<void> read_file_entry(Value const& v, FileEntry& file) {
    sj::Field const fields[] = {
        sj::required_field("path", file.path),
        sj::required_field("size", file.size),
        sj::required_field("sha256", file.sha256),
        sj::optional_field("url", file.url),
        {"parts", false, [&](Value const& x) { return read_parts(x, file.parts); }},
        sj::optional_field("exec", file.exec),
    };
    return sj::read_record(v, "FileEntry", fields);
}

Result<void> read_pack(Value const& v, Pack& pack) {
    sj::Field const fields[] = {
        sj::list_field("files", false, pack.files, read_file_entry),
        sj::list_field("requires", false, pack.requires_),
        sj::optional_field("planned", pack.planned),
    };
    return sj::read_record(v, "Pack", fields);
}

Result<void> read_executables(Value const& v, Executables& exe) {
    sj::Field const fields[] = {
        sj::optional_field("windows", exe.windows),
        sj::optional_field("linux", exe.linux),
        sj::optional_field("macos", exe.macos),
    };
    return sj::read_record(v, "Executables", fields);
}

Result<void> read_manifest_value(Value const& v, Manifest& m) {
    sj::Field const fields[] = {
        sj::required_field("schema", m.schema),
        sj::required_field("product", m.product),
        sj::required_field("version", m.version),
        {"executable", false, [&](Value const& x) { return read_executables(x, m.executable); }},
        sj::map_field("packs", true, m.packs, read_pack),  // a repeated pack name replaces the earlier one
    };
    return sj::read_record(v, "Manifest", fields);
}

// Windows reserves device names whatever their case or extension, so only the text before the
// first dot counts: con.txt and Com1.tar.gz match, while console and com10 do not.
bool is_reserved_stem(std::string_view segment) {
    std::string stem(segment.substr(0, segment.find('.')));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

bool is_safe_segment(std::string_view seg) {
    if (seg.empty() || seg == "." || seg == "..")
        return false;
    // Windows strips a trailing space or dot, so "a." and "a" would name the same file there.
    if (seg.back() == ' ' || seg.back() == '.')
        return false;
    for (std::size_t i = 0; i < seg.size(); ++i) {
        // Unsigned, because a plain char may be negative, and bytes from 0x80 up would then count
        // as below 0x20.
        auto const b = static_cast<unsigned char>(seg[i]);
        if (b < 0x20 || b == 0x7f)
            return false;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (b == 0xc2 && i + 1 < seg.size()) {
            auto const next = static_cast<unsigned char>(seg[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return false;
        }
        if (std::string_view("\"*:<>?\\|").find(static_cast<char>(b)) != std::string_view::npos)
            return false;
    }
    return !is_reserved_stem(seg);
}

bool is_version_text(std::string_view v) {
    if (v.empty() || v.size() > 64)
        return false;
    for (char c : v) {
        bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Depth-first resolution of one name into `order`, without recursion so a
// long chain of requirements cannot exhaust the stack. Names already in
// `done` were resolved before and are skipped.
Result<void> resolve_pack(Manifest const& manifest, std::string const& name, std::vector<std::string>& order,
                          std::unordered_set<std::string>& done) {
    if (done.contains(name))
        return {};
    // Holds the names on the stack, which form the path from `name` to the current pack; meeting
    // one again is a cycle. If a requires b and b requires a, a is entered, then b, and the second
    // a fails.
    std::unordered_set<std::string> visiting;
    struct Frame {
        std::string const* name;
        Pack const* pack;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;

    auto enter = [&](std::string const& n) -> Result<void> {
        if (visiting.contains(n))
            return invalid("pack requirement cycle at " + n);
        auto it = manifest.packs.find(n);
        if (it == manifest.packs.end())
            return fail("pack-unknown", "no such pack: " + n);
        visiting.insert(n);
        stack.push_back(Frame{&it->first, &it->second});
        return {};
    };

    if (auto r = enter(name); !r)
        return r;
    // A pack is finished only when its requirements are used up, so they come before it in
    // `order`. With a requiring b and c, and both requiring d, the order is d, b, c, a: when c
    // reaches d, it is already done and is skipped.
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.pack->requires_.size()) {
            // The index moves on before enter, whose push_back may move the frames, so `top` must
            // not be used after that call; child refers into the manifest and stays valid.
            std::string const& child = top.pack->requires_[top.next++];
            if (done.contains(child))
                continue;
            if (auto r = enter(child); !r)
                return r;
            continue;
        }
        // Refers to the manifest's own key, so it outlives the pop.
        std::string const& finished = *top.name;
        visiting.erase(finished);
        done.insert(finished);
        order.push_back(finished);
        stack.pop_back();
    }
    return {};
}

}  // namespace

Result<Manifest> read_manifest(std::string_view text) {
    auto value = sj::parse(text);
    if (!value)
        return invalid("manifest is not valid: " + value.error().message);
    Manifest m;
    if (auto r = read_manifest_value(*value, m); !r)
        return invalid("manifest is not valid: " + r.error().message);
    return m;
}

bool is_safe_relative_path(std::string_view path) {
    if (path.empty() || path.size() > 240)
        return false;
    if (path.front() == '/' || path.back() == '/')
        return false;
    // Checks one segment per round; a//b fails on the empty middle segment, and .. is refused at
    // any depth.
    while (true) {
        std::size_t slash = path.find('/');
        if (!is_safe_segment(path.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

// Lower case only, so that equal digests have equal text and plan_file can compare them as
// strings.
bool is_sha256_text(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool is_pack_name(std::string_view name) {
    if (name.empty() || name.size() > 32)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

std::vector<PlannedPart> clone_parts(std::vector<PartEntry> const& parts) {
    std::vector<PlannedPart> out;
    out.reserve(parts.size());
    for (auto const& p : parts)
        out.push_back(PlannedPart{p.url, p.sha256, p.size});
    return out;
}

Result<std::vector<PlannedPart>> plan_file(FileEntry const& file, url::Url const& manifest_url,
                                           UrlPolicy const& policy) {
    if (!is_safe_relative_path(file.path))
        return invalid("unsafe file path: " + file.path);
    if (!is_sha256_text(file.sha256))
        return invalid("bad sha256 for " + file.path);

    // A lone url becomes one part with the file's own hash and size, so the checks below treat
    // both forms alike. Both given, neither given or an empty parts list is refused.
    std::vector<PlannedPart> parts;
    if (file.url && !file.parts)
        parts.push_back(PlannedPart{*file.url, file.sha256, file.size});
    else if (!file.url && file.parts && !file.parts->empty())
        parts = clone_parts(*file.parts);
    else
        return invalid(file.path + ": give either url or parts");

    std::uint64_t total = 0;
    for (auto& part : parts) {
        if (!is_sha256_text(part.sha256))
            return invalid("bad sha256 in a part of " + file.path);
        // A relative URL is taken against the manifest's own; the policy sees the resolved one,
        // and its href replaces the text, so the plan holds the address that was checked.
        auto resolved = url::parse(part.url, &manifest_url);
        if (!resolved)
            return invalid("bad url " + part.url + ": " + resolved.error().message);
        if (auto allowed = check_download_url(policy, *resolved); !allowed)
            return fail(std::move(allowed.error()));
        // Tested before adding, as an unsigned sum would wrap and could then equal file.size by
        // chance.
        if (part.size > std::numeric_limits<std::uint64_t>::max() - total)
            return invalid("size overflow");
        total += part.size;
        part.url = resolved->href();
    }
    if (total != file.size)
        return invalid(file.path + ": parts add up to " + std::to_string(total) + " bytes, the file says " +
                       std::to_string(file.size));
    // A single part is the whole file, so one download could not match two different digests.
    if (parts.size() == 1 && parts.front().sha256 != file.sha256)
        return invalid(file.path + ": single part and file disagree on sha256");
    return parts;
}

// The requested pack comes last, after what it needs; a name the manifest lacks gives
// pack-unknown.
Result<std::vector<std::string>> resolve_packs(Manifest const& manifest, std::string_view pack) {
    std::vector<std::string> order;
    std::unordered_set<std::string> done;
    if (auto r = resolve_pack(manifest, std::string(pack), order, done); !r)
        return fail(std::move(r.error()));
    return order;
}

Result<void> validate_manifest(Manifest const& manifest, url::Url const& manifest_url, UrlPolicy const& policy) {
    if (manifest.schema != 1 || manifest.product != kProduct)
        return invalid("unsupported manifest (schema " + std::to_string(manifest.schema) + ", product " +
                       manifest.product + ")");
    if (!is_version_text(manifest.version))
        return invalid("bad version");
    if (auto const& exe = manifest.executable.windows; exe && !is_safe_relative_path(*exe))
        return invalid("unsafe executable path: " + *exe);

    std::uint64_t file_count = 0;
    for (auto const& [name, pack] : manifest.packs) {
        if (!is_pack_name(name))
            return invalid("bad pack name: " + name);
        // Settles self-requirements and missing names here, so the resolution at the end can only
        // fail on longer cycles.
        for (auto const& required : pack.requires_)
            if (required == name || !manifest.packs.contains(required))
                return invalid("pack " + name + " requires unknown or itself: " + required);
        for (auto const& file : pack.files) {
            // Counts entries over all packs, so a file listed in two packs counts twice; exactly
            // kMaxManifestFiles is still accepted.
            if (++file_count > kMaxManifestFiles)
                return invalid("too many files");
            if (auto planned = plan_file(file, manifest_url, policy); !planned)
                return fail(std::move(planned.error()));
        }
    }

    // One order across all packs: a pack resolved from an earlier name has no
    // cycle below it, so every resolution stays linear in the manifest's size
    // and fails exactly where resolving each pack on its own would.
    std::vector<std::string> order;
    std::unordered_set<std::string> done;
    for (auto const& [name, pack] : manifest.packs)
        if (auto r = resolve_pack(manifest, name, order, done); !r)
            return r;
    return {};
}

}  // namespace zelvo::game
