#include "file-manager/src/file_manager.h"

namespace zelvo::file_manager {

nlohmann::json to_json(FmListing const& listing) {
    nlohmann::json entries = nlohmann::json::array();
    for (FmEntry const& e : listing.entries)
        entries.push_back(to_json(e));
    return {{"entries", std::move(entries)},
            {"parent", listing.parent ? nlohmann::json(*listing.parent) : nlohmann::json(nullptr)},
            {"path", listing.path}};
}

nlohmann::json to_json(FmRoots const& roots) {
    nlohmann::json places = nlohmann::json::array();
    for (FmPlace const& p : roots.places)
        places.push_back({{"id", p.id}, {"path", p.path}});
    nlohmann::json drives = nlohmann::json::array();
    for (FmDrive const& d : roots.drives)
        drives.push_back({{"name", d.name}, {"path", d.path}});
    return {{"drives", std::move(drives)}, {"places", std::move(places)}, {"sep", roots.sep}};
}

}  // namespace zelvo::file_manager
