// What the file manager's shared steps ask of the file system; linux/ and
// windows/ answer. Paths are UTF-8 texts that passed check_path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/process.h"
#include "base/result.h"
#include "file-manager/src/entry.h"
#include "file-manager/src/free_name.h"
#include "file-manager/src/trash.h"

namespace zelvo::file_manager::os {

std::string current_folder();

// The path with every link resolved; none when it cannot be reached.
std::optional<std::string> resolved(std::string const& path);

// Renames without ever replacing what is at `to`; none when `from` lies on
// another volume, where only a copy can move it.
Result<std::optional<Taken>> rename_without_replacing(std::string const& from, std::string const& to);

// A copy of the item at `target`, links followed as the plain items they
// lead to; Occupied when the target's name is taken.
Result<Taken> copy_tree(std::string const& source, std::string const& target);

// What the trash's checks ask, and the move of the checked items.
TrashProbe const& trash_probe();
Result<void> move_to_trash(std::span<std::string const> items);

// What a preview learns of an item before it opens it (links followed).
struct Described {
    std::uint64_t size;
    bool stream;  // a FIFO, device or socket: reading one blocks or never ends
};
Result<Described> describe(std::string const& path);

// A file opened for a preview.
class PreviewFile {
public:
    // None for an item that turns out to be a stream; a folder fails.
    static Result<std::unique_ptr<PreviewFile>> open(std::string const& path);
    virtual ~PreviewFile() = default;

    virtual std::uint64_t size() const = 0;  // as the open file reports it
    // One read call of at most `most` bytes; 0 at the end.
    virtual Result<std::size_t> read_some(char* buffer, std::size_t most) = 0;

    // Up to `limit` bytes, in as many reads as it takes.
    Result<std::string> read_up_to(std::uint64_t limit);
    // What one read call of at most `most` bytes returns.
    Result<std::string> read_once(std::size_t most);
};

// The command that hands the item to the desktop's opener.
process::Command opener(std::string const& path);

// A walk below one folder with an explicit stack of pending folders. Only
// folders that are no link are walked into.
class Walk {
public:
    explicit Walk(std::string const& root);
    ~Walk();
    Walk(Walk const&) = delete;
    Walk& operator=(Walk const&) = delete;

    // Lists the pending folder pushed last that opens; false when none is left.
    bool next_folder();
    // Steps to the listed folder's next item; false at its end.
    bool next_item();

    // Of the current item:
    std::string name() const;  // as UTF-8, anything ill-formed as U+FFFD
    bool listed_as_folder() const;  // a folder and no link, as the listing says
    std::optional<FmEntry> entry() const;
    struct Own {
        bool folder;  // and no link
        std::uint64_t size;
    };
    std::optional<Own> own() const;  // its own metadata, a link not followed
    void push();  // walked into later

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace zelvo::file_manager::os
