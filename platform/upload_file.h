// The file an installer upload is written into: made fresh at begin, then
// appended to chunk by chunk, each time checking it is still the file we
// made. The self-update and the app store both receive installers this way.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

namespace zelvo::platform {

// The file as we last wrote it. A file put in its place (even one given the
// freed file number) or changed by others since differs.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t change_seconds = 0;
    std::int64_t change_nanoseconds = 0;

    bool operator==(FileIdentity const&) const = default;
};

enum class AppendProblem {
    System,   // it could not be opened, inspected or written
    Changed,  // the file at the path is no longer the one we wrote
};

struct AppendFailure {
    AppendProblem problem;
    int os_error;  // an errno value, for the OS's own text (0 with Changed)
};

// A fresh empty file (owner-only) in place of any old one of that name.
// Removing first and creating exclusively never writes through a link
// planted at the name. Fails with an errno value.
std::expected<FileIdentity, int> create_fresh_file(std::filesystem::path const& path);

// Appends `bytes` to the file at `path` when it still is `expected`, and
// answers its identity after the write. Never creates the file: one deleted
// behind our back would be missing the bytes before.
std::expected<FileIdentity, AppendFailure> append_checked(std::filesystem::path const& path,
                                                          FileIdentity const& expected, std::string_view bytes);

// A received file held open (never through a link) while it is checked and
// made ready to run, so that the check and the mode change meet one file.
class ReceivedFile {
public:
    struct State {
        FileIdentity identity;
        std::uint64_t size = 0;
    };

    // Fails with an errno value.
    static std::expected<ReceivedFile, int> open(std::filesystem::path const& path);

    ReceivedFile(ReceivedFile&& other) noexcept;
    ReceivedFile& operator=(ReceivedFile&& other) noexcept;
    ~ReceivedFile();

    std::expected<State, int> state() const;

    // Runnable by its owner alone where files carry such a mode (a no-op
    // elsewhere); answers the identity after, as the mode change moves it.
    std::expected<FileIdentity, int> make_executable();

    struct Native;  // the OS side's handle

private:
    explicit ReceivedFile(std::unique_ptr<Native> native);

    std::unique_ptr<Native> native_;
};

}  // namespace zelvo::platform
