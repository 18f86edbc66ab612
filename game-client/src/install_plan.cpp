/*
 * Turns a manifest and a pack order into the list of files still to be placed, and measures how
 * much of that list is already staged. plan_files flattens the packs into one entry per path,
 * drops what is_installed accepts, splits the rest into parts, then marks which staged parts must
 * outlive each file. Both totals walk the finished plan through one shared filter for distinct
 * parts, which keeps them comparable. The disk is queried here but not written.
 */
#include "game-client/src/install_plan.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace zelvo::game {

Result<void> check_packs_built(Manifest const& manifest, std::vector<std::string> const& order) {
    for (auto const& name : order) {
        auto it = manifest.packs.find(name);
        // A name the manifest does not know passes here, and build_file_map adds no files for it.
        if (it != manifest.packs.end() && it->second.planned)
            return fail("pack-planned", "pack " + name + " is not built yet");
    }
    return {};
}

std::map<std::string, FileEntry const*> build_file_map(Manifest const& manifest,
                                                       std::vector<std::string> const& order) {
    std::map<std::string, FileEntry const*> map;
    for (auto const& name : order) {
        auto it = manifest.packs.find(name);
        if (it == manifest.packs.end())
            continue;
        // The map holds pointers into the manifest's file lists, so it is valid only while the
        // manifest lives and those lists stay unchanged.
        for (auto const& file : it->second.files)
            map[file.path] = &file;
    }
    return map;
}

bool is_installed(Record const& record, FileEntry const& file, std::filesystem::path const& client) {
    auto it = record.files.find(file.path);
    // The record is compared first, so a mismatch costs no disk access.
    if (it == record.files.end() || it->second.size != file.size || it->second.sha256 != file.sha256)
        return false;
    std::error_code ec;
    auto const status = std::filesystem::status(client / file.path, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return false;
    auto const length = std::filesystem::file_size(client / file.path, ec);
    return !ec && length == file.size;
}

Result<Plan> plan_files(Manifest const& manifest, std::vector<std::string> const& order, Record const& record,
                        std::filesystem::path const& client, url::Url const& manifest_url, UrlPolicy const& policy) {
    Plan plan;
    for (auto const& [path, entry] : build_file_map(manifest, order)) {
        if (is_installed(record, *entry, client))
            continue;
        auto parts = plan_file(*entry, manifest_url, policy);
        if (!parts)
            return fail(std::move(parts.error()));
        // The entry is copied, so the plan does not depend on the temporary map. The flags stay
        // empty until the whole plan is known.
        plan.push_back(PlannedFile{*entry, std::move(*parts), {}});
    }
    // Files with equal content share one staged part. Placing a file moves
    // its part away, so every use but the last must leave the part staged.
    std::unordered_map<std::string, std::size_t> last_file;
    // Later indexes overwrite earlier ones. With files 0 {A}, 1 {A, D} and 2 {A}, A ends at 2 and
    // D at 1, giving the flags {true}, {true, false} and {false}.
    for (std::size_t i = 0; i < plan.size(); ++i)
        for (auto const& part : plan[i].parts)
            last_file[part.sha256] = i;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        plan[i].keep_staged.reserve(plan[i].parts.size());
        for (auto const& part : plan[i].parts)
            plan[i].keep_staged.push_back(last_file[part.sha256] > i);
    }
    return plan;
}

namespace {

// A hostile manifest can list sizes whose sum does not fit.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    // Comparing against max - a keeps the test itself from overflowing: for a = max - 1 and b = 3,
    // 3 > 1 yields max.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Calls `visit` once per distinct staged part, in plan order.
template <class Visit>
void for_each_distinct_part(Plan const& plan, Visit visit) {
    std::unordered_set<std::string_view> seen;
    for (auto const& file : plan)
        for (auto const& part : file.parts)
            if (seen.insert(part.sha256).second)
                visit(part);
}

}  // namespace

std::uint64_t total_planned_bytes(Plan const& plan) {
    std::uint64_t total = 0;
    for_each_distinct_part(plan, [&](PlannedPart const& part) { total = add_saturating(total, part.size); });
    return total;
}

std::uint64_t part_bytes_on_disk(std::filesystem::path const& staging, PlannedPart const& part) {
    std::error_code ec;
    // The ".ok" file's own length is not read. An error here counts as no such file and falls
    // through to the partial one.
    if (std::filesystem::is_regular_file(staging / (part.sha256 + ".ok"), ec))
        return part.size;
    auto const length = std::filesystem::file_size(staging / (part.sha256 + ".part"), ec);
    if (ec)
        return 0;
    return std::min<std::uint64_t>(length, part.size);
}

std::uint64_t bytes_on_disk(std::filesystem::path const& staging, Plan const& plan) {
    std::uint64_t total = 0;
    for_each_distinct_part(plan, [&](PlannedPart const& part) { total = add_saturating(total, part_bytes_on_disk(staging, part)); });
    return total;
}

}  // namespace zelvo::game
