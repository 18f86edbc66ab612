// The game manifest: its records, the strict reader and whole-manifest
// validation, with the pack resolution and file plan that the install plan
// shares.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "game-client/src/url_policy.h"

namespace zelvo::game {

inline constexpr char const kProduct[] = "zelvo-battle";
inline constexpr std::uint64_t kMaxManifestFiles = 200'000;

struct Executables {
    std::optional<std::string> windows;  // the only one this program uses
    std::optional<std::string> linux;
    std::optional<std::string> macos;

    bool operator==(Executables const&) const = default;
};

struct PartEntry {
    std::string url;  // as written: absolute or relative to the manifest
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(PartEntry const&) const = default;
};

struct FileEntry {
    std::string path;  // relative to the client folder, '/' separated
    std::uint64_t size = 0;
    std::string sha256;
    std::optional<std::string> url;
    std::optional<std::vector<PartEntry>> parts;
    bool exec = false;

    bool operator==(FileEntry const&) const = default;
};

struct Pack {
    std::vector<FileEntry> files;
    std::vector<std::string> requires_;  // "requires" in JSON
    bool planned = false;

    bool operator==(Pack const&) const = default;
};

struct Manifest {
    std::uint32_t schema = 0;
    std::string product;
    std::string version;
    Executables executable;
    std::map<std::string, Pack> packs;  // ascending byte order of names

    bool operator==(Manifest const&) const = default;
};

// One part to fetch, with its address resolved.
struct PlannedPart {
    std::string url;  // absolute, as the URL parser writes it
    std::string sha256;
    std::uint64_t size = 0;

    bool operator==(PlannedPart const&) const = default;
};

// Reads one JSON document into a Manifest; failures are ("manifest-invalid",
// "manifest is not valid: <reader's text with line and column>").
Result<Manifest> read_manifest(std::string_view text);

bool is_safe_relative_path(std::string_view path);

// 64 characters of 0-9 and a-f.
bool is_sha256_text(std::string_view text);

// 1 to 32 bytes of a-z, 0-9 and '-'.
bool is_pack_name(std::string_view name);

// Checks the whole manifest, every pack, in the fixed rule order.
Result<void> validate_manifest(Manifest const& manifest, url::Url const& manifest_url, UrlPolicy const& policy);

// Pack names, each once, every pack after the packs it requires, `pack` last.
Result<std::vector<std::string>> resolve_packs(Manifest const& manifest, std::string_view pack);

// The checked parts of one file with their addresses resolved.
Result<std::vector<PlannedPart>> plan_file(FileEntry const& file, url::Url const& manifest_url, UrlPolicy const& policy);

std::vector<PlannedPart> clone_parts(std::vector<PartEntry> const& parts);

}  // namespace zelvo::game
