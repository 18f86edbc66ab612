// Security-suite commands. Each reads the state slot and its arguments, then
// the family switch, on the main thread; the work then runs in the suite's
// lane, in the order the calls came, holding the state's lock (all but the
// tree scan). Only the security-suite build grants them, so in the others the
// access check refuses every call before it gets here.
#include <functional>

#include <nlohmann/json.hpp>

#include "base/utf8_path.h"
#include "platform/environment.h"
#include "security-suite/security_suite.h"
#include "src/security_suite/state.h"
#include "src/shell/family.h"

namespace zelvo::shell {
namespace {

using nlohmann::json;
using security_suite::SecuritySuiteSlot;
using security_suite::SecuritySuiteState;
using SlotRef = std::shared_ptr<SecuritySuiteSlot>;

Result<void> require_security_suite_app() {
    return require_family(security_suite::kPanelNeedle,
                          "security suite commands are only available in the Security Suite app");
}

// The rest of the call under the state's lock, after the suite's earlier calls.
Answer locked(Call& call, SlotRef const& slot, std::function<Answer(SecuritySuiteState&)> work) {
    return call.answer_in_lane(*slot->lane, [slot, work = std::move(work)]() -> Answer {
        // An exception out of `work` unwinds past the guard, which then poisons the slot.
        auto guard = slot->state.lock();
        if (!guard)
            return fail("busy", "busy");
        return work(**guard);
    });
}

json texts(std::vector<std::string> const& list) { return json(list); }

// ---- state and shielded folders

Answer status(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [](SecuritySuiteState& s) -> Answer {
        return json{{"quarantine_count", s.quarantine.size()},
                    {"rt_dirs", texts(s.rt_dirs)},
                    {"rt_on", s.rt_on},
                    {"shield", texts(s.shield)}};
    });
}

Answer shield_folders(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [](SecuritySuiteState& s) -> Answer { return json{{"folders", texts(s.shield)}}; });
}

Answer shield_add(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(folder, call.args().text("folder"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [folder](SecuritySuiteState& s) -> Answer {
        if (std::ranges::find(s.shield, folder) == s.shield.end())
            s.shield.push_back(folder);
        return json{{"folders", texts(s.shield)}};
    });
}

Answer shield_remove(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(folder, call.args().text("folder"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [folder](SecuritySuiteState& s) -> Answer {
        std::erase(s.shield, folder);
        return json{{"folders", texts(s.shield)}};
    });
}

Answer rt_protect(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(on, call.args().boolean("on"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [on](SecuritySuiteState& s) -> Answer {
        s.rt_on = on;
        return json{{"dirs", texts(s.rt_dirs)}, {"on", s.rt_on}};
    });
}

// ---- scans

json hits_json(std::vector<security_suite::ScanHit> const& hits) {
    json list = json::array();
    for (auto const& hit : hits)
        list.push_back(security_suite::to_json(hit));
    return list;
}

std::string home_or_dot() { return platform::environment_text("HOME").value_or("."); }

Answer av_scan(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(mode, call.args().text("mode"));
    ZELVO_TRY(path, call.args().optional_os_text("path"));
    ZELVO_CHECK(require_security_suite_app());
    std::string root;
    if (mode == "quick" || mode == "full")
        root = home_or_dot();
    else if (mode == "custom")
        root = path.value_or(".");
    else
        return fail("refused", "unknown scan mode");
    // No lock: the walk reads nothing of the state.
    // Ends with the application: its answer would reach no page then.
    return call.answer_in_lane(*slot->lane, [mode, root, app = call.app()]() -> Answer {
        security_suite::ScanTally tally;
        security_suite::scan_tree(utf8_path(root), tally, app.stop_token());
        return json{{"files", hits_json(tally.hits)},
                    {"infected", tally.hits.size()},
                    {"mode", mode},
                    {"root", root},
                    {"scanned", tally.scanned}};
    });
}

Answer usb_scan(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [path, app = call.app()](SecuritySuiteState&) -> Answer {
        auto tally = security_suite::scan_folder_level(utf8_path(path), app.stop_token());
        return json{{"infected", hits_json(tally.hits)}, {"path", path}, {"scanned", tally.scanned}};
    });
}

Answer download_check(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [path, app = call.app()](SecuritySuiteState&) -> Answer {
        auto threat = security_suite::detect_test_signature(utf8_path(path), app.stop_token());
        return json{{"infected", threat.has_value()},
                    {"path", path},
                    {"signature", threat ? json(*threat) : json(nullptr)}};
    });
}

// ---- quarantine

json quarantine_entry_json(std::string const& name, security_suite::QuarantineEntry const& entry) {
    return {{"name", name}, {"original", entry.original}, {"size", entry.size}};
}

Answer av_quarantine(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(path, call.args().os_text("path"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [path](SecuritySuiteState& s) -> Answer {
        ZELVO_TRY(added, security_suite::quarantine_file(s.quarantine, path));
        return json{{"original", path}, {"quarantined", added.name}, {"size", added.size}};
    });
}

Answer av_quarantine_restore(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(name, call.args().text("name"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [name](SecuritySuiteState& s) -> Answer {
        ZELVO_TRY(to, security_suite::restore_file(s.quarantine, name));
        return json{{"restored", name}, {"to", to}};
    });
}

Answer av_quarantine_delete(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(name, call.args().text("name"));
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [name](SecuritySuiteState& s) -> Answer {
        ZELVO_CHECK(security_suite::forget_file(s.quarantine, name));
        return json{{"deleted", name}};
    });
}

Answer av_quarantine_list(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [](SecuritySuiteState& s) -> Answer {
        json items = json::array();
        for (auto const& [name, entry] : s.quarantine)
            items.push_back(quarantine_entry_json(name, entry));
        return json{{"items", items}};
    });
}

// ---- firewall, connections, mirror

Answer fw_set_rule(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(name, call.args().os_text("name"));
    ZELVO_TRY(action, call.args().text("action"));
    ZELVO_TRY(port, call.args().optional_u16("port"));  // read, but no part of the rule
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [name, action](SecuritySuiteState&) -> Answer {
        ZELVO_CHECK(security_suite::check_rule_name(name));
        auto word = security_suite::action_word(action);
        ZELVO_CHECK(security_suite::add_firewall_rule(name, word));
        return json{{"action", word}, {"engine", security_suite::firewall_engine()}, {"set", name}};
    });
}

Answer fw_rules(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [](SecuritySuiteState&) -> Answer {
        json rules = json::array();
        for (auto const& n : security_suite::firewall_rule_names())
            rules.push_back(json{{"name", n}});
        return json{{"engine", security_suite::firewall_engine()}, {"rules", rules}};
    });
}

Answer net_inspect(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [](SecuritySuiteState&) -> Answer {
        json list = json::array();
        for (auto const& row : security_suite::established_connections())
            list.push_back(security_suite::to_json(row));
        return json{{"connections", list}, {"engine", security_suite::connections_engine()}};
    });
}

Answer av_update(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [](SecuritySuiteState&) -> Answer { return security_suite::check_mirror(); });
}

// ---- record-less: they acknowledge and keep nothing

Answer acknowledge(Call& call, SlotRef const& slot, json answer) {
    ZELVO_CHECK(require_security_suite_app());
    return locked(call, slot, [answer = std::move(answer)](SecuritySuiteState&) -> Answer { return answer; });
}

Answer schedule(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    return acknowledge(call, slot, json{{"items", json::array()}});
}

Answer schedule_add(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(mode, call.args().text("mode"));
    ZELVO_TRY(time, call.args().text("time"));
    return acknowledge(call, slot, json{{"added", json{{"mode", mode}, {"time", time}}}});
}

Answer schedule_remove(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(id, call.args().text("id"));
    return acknowledge(call, slot, json{{"removed", id}});
}

Answer exclusions(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    return acknowledge(call, slot, json{{"paths", json::array()}});
}

Answer exclusion_add(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(path, call.args().text("path"));
    return acknowledge(call, slot, json{{"added", path}});
}

Answer exclusion_remove(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    ZELVO_TRY(path, call.args().text("path"));
    return acknowledge(call, slot, json{{"removed", path}});
}

Answer history(Call& call) {
    ZELVO_TRY(slot, call.state<SecuritySuiteSlot>());
    return acknowledge(call, slot, json{{"events", json::array()}});
}

constexpr CommandEntry kCommands[] = {
    {"status", Runs::Main, status},
    {"av_scan", Runs::Main, av_scan},
    {"av_update", Runs::Main, av_update},
    {"av_quarantine", Runs::Main, av_quarantine},
    {"av_quarantine_list", Runs::Main, av_quarantine_list},
    {"av_quarantine_restore", Runs::Main, av_quarantine_restore},
    {"av_quarantine_delete", Runs::Main, av_quarantine_delete},
    {"fw_rules", Runs::Main, fw_rules},
    {"fw_set_rule", Runs::Main, fw_set_rule},
    {"shield_folders", Runs::Main, shield_folders},
    {"shield_add", Runs::Main, shield_add},
    {"shield_remove", Runs::Main, shield_remove},
    {"rt_protect", Runs::Main, rt_protect},
    {"usb_scan", Runs::Main, usb_scan},
    {"download_check", Runs::Main, download_check},
    {"net_inspect", Runs::Main, net_inspect},
    {"schedule", Runs::Main, schedule},
    {"schedule_add", Runs::Main, schedule_add},
    {"schedule_remove", Runs::Main, schedule_remove},
    {"exclusions", Runs::Main, exclusions},
    {"exclusion_add", Runs::Main, exclusion_add},
    {"exclusion_remove", Runs::Main, exclusion_remove},
    {"history", Runs::Main, history},
};

}  // namespace

std::span<CommandEntry const> security_suite_commands() { return kCommands; }

}  // namespace zelvo::shell
