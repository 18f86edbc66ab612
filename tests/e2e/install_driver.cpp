// Runs one install job the way the install command does, without a window:
//   install_driver <manifest address> <pack> <game folder>
// Prints every progress record as "progress <json>" on standard output and
// reads "pause", "resume" and "cancel" lines from standard input. Exits 0 when
// the install is done, 1 otherwise.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "base/url.h"
#include "game-client/src/install_worker.h"

using namespace zelvo;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: install_driver <manifest address> <pack> <game folder>\n");
        return 2;
    }
    auto address = url::parse(argv[1]);
    if (!address) {
        std::fprintf(stderr, "bad manifest address: %s\n", address.error().message.c_str());
        return 2;
    }
    game::InstallJob job = game::new_install_job(argv[2]);
    std::mutex out;
    game::ProgressContext context{job.progress,
                                  [&](std::string const& label, std::string const&, std::string const& payload) {
                                      std::scoped_lock lock(out);
                                      std::cout << "progress " << label << " " << payload << std::endl;
                                  },
                                  "main"};

    // Control lines from the test; the reader ends with the process.
    std::thread([control = job.control] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "pause") {
                control->paused.exchange(true);
            } else if (line == "resume") {
                control->paused.exchange(false);
            } else if (line == "cancel") {
                control->cancelled.exchange(true);
                control->paused.exchange(false);
            }
        }
    }).detach();

    game::game_install_worker(game::WorkerJob{context, *address, argv[3], argv[2], job});
    auto last = job.progress->read();
    std::scoped_lock lock(out);
    std::cout << "finished " << (job.finished->load() ? "true" : "false") << std::endl;
    return last && last->state == "done" ? 0 : 1;
}
