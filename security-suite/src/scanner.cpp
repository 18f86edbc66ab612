/*
 * Counts files and tests them for the signature, adding to a ScanTally, either down a whole tree
 * or over one folder level. scan_tree hands a single set of folder identities down the recursion
 * of walk, which tells a link cycle from a folder it has not entered; scan_folder_level does not
 * recurse and needs none.
 */
#include "security-suite/src/scanner.h"

#include <set>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "security-suite/src/signature.h"

namespace zelvo::security_suite {
namespace fs = std::filesystem;
namespace {

using FolderId = platform::FolderIdentity;

// Counted before the test, so a path that cannot be read still shows in scanned.
void test_one(fs::path const& path, ScanTally& tally, std::stop_token const& stop) {
    ++tally.scanned;
    if (auto threat = detect_test_signature(path, stop))
        tally.hits.push_back({path_text(path), std::move(*threat)});
}

void walk(fs::path const& path, ScanTally& tally, std::set<FolderId>& open_above, std::stop_token const& stop) {
    if (stop.stop_requested())
        return;
    auto const id = platform::folder_identity(path);
    if (!id) {
        test_one(path, tally, stop);
        return;
    }
    if (!open_above.insert(*id).second)
        return;  // a link back to a folder we are inside
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    // An entry that fails to read ends the listing here; what came before stands.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        walk(it->path(), tally, open_above, stop);
    // The set holds only the folders the walk is inside now. Without this erase, a folder reached
    // again by a second link elsewhere would be skipped, though it is no cycle.
    open_above.erase(*id);
}

}  // namespace

nlohmann::json to_json(ScanHit const& hit) { return {{"path", hit.path}, {"signature", hit.signature}}; }

void scan_tree(fs::path const& path, ScanTally& tally, std::stop_token stop) {
    std::set<FolderId> open_above;
    walk(path, tally, open_above, stop);
}

ScanTally scan_folder_level(fs::path const& path, std::stop_token stop) {
    ScanTally tally;
    std::error_code ec;
    // A path that is no folder, or cannot be looked at, gives an empty tally and no error.
    if (!fs::is_directory(path, ec))
        return tally;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator() && !stop.stop_requested(); it.increment(ec))
        test_one(it->path(), tally, stop);
    return tally;
}

}  // namespace zelvo::security_suite
