// The quarantine's copies on disk: a per-user folder only we can open, one
// file of its own per copy, written without following links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zelvo::security_suite {

// A quarantined file. Its bytes live only in the copy on disk.
struct QuarantineEntry {
    std::string original;  // the source path as the page gave it
    std::string stored;    // the copy's own file name in the quarantine folder
    std::uint64_t size = 0;
};

// The entries by entry name; no two share one.
using Quarantine = std::map<std::string, QuarantineEntry>;

struct Quarantined {
    std::string name;
    std::uint64_t size = 0;
};

// Copies the file at `source` (the page's text) into the quarantine folder
// and keeps it under its entry name, in place of an entry of that name. The
// source stays where it is. Fails with "cannot read file", changing nothing.
Result<Quarantined> quarantine_file(Quarantine& quarantine, std::string const& source);

// Writes the entry's copy back to its source path and answers that path; the
// entry leaves the quarantine only then, so a failed write ("cannot restore")
// can be tried again. The copy stays in the folder. Unknown: "not quarantined".
Result<std::string> restore_file(Quarantine& quarantine, std::string const& name);

// Forgets the entry; its copy and its source are left as they are.
Result<void> forget_file(Quarantine& quarantine, std::string const& name);

// The per-user data folder (XDG_DATA_HOME or ~/.local/share, LOCALAPPDATA on
// Windows), then the application identifier and "security-quarantine".
Result<std::filesystem::path> quarantine_folder();

// The last component of the source path, trailing separators ignored (on
// Windows a backslash as well as "/", and a drive is no component); "file"
// when it has none.
std::string entry_name(std::string_view source);

// A name nobody is likely to hold: `prefix`, 16 random hex digits, `suffix`.
std::string fresh_copy_name(std::string_view prefix, std::string_view suffix);

// The copies themselves are the OS side's (linux/, windows/).

// Copies the regular file at `source` into `folder` (created 0700 when
// missing, refused unless it is our own folder) under a fresh name. Fails with
// "cannot read file" when the source cannot be read or the copy not made;
// nothing is left behind then.
Result<QuarantineEntry> store_copy(std::string const& source, std::filesystem::path const& folder);

// Writes the copy of `entry` back to its source path: into a new file beside
// it, then renamed over it, so a link there is replaced, never followed, and
// the target is never left half written. Fails with "cannot restore".
Result<void> restore_copy(QuarantineEntry const& entry, std::filesystem::path const& folder);

}  // namespace zelvo::security_suite
