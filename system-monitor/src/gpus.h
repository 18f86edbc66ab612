// The GPU picture: rows from the NVIDIA tool, completed or joined by the
// system's own adapters, and the GPU load of each process. Readers and the
// merge are pure; the sampler runs the programs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvo::system_monitor {

// Decimal process id -> GPU load in percent; keys in byte order.
using ProcessLoads = std::map<std::string, double>;

// By value: the sampler may still run while statics go at exit.
std::vector<std::string> nvidia_query_args();
std::vector<std::string> nvidia_pmon_args();

// `nvidia-smi --query-gpu=... --format=csv,noheader,nounits`: one row per line of 8 fields or more.
std::vector<nlohmann::json> parse_nvidia_query(std::string_view output);
// `nvidia-smi pmon -c 1 -s u`: the larger load wins for an id met twice.
void add_pmon_loads(std::string_view output, ProcessLoads& loads);

std::string windows_gpu_script();
// The Windows counter and controller answer merged into the rows: an NVIDIA
// row of the same name is completed, every other adapter gets a row of its
// own; per-process engine sums replace the loads of those processes.
void merge_windows_answer(nlohmann::json const& answer, std::vector<nlohmann::json>& rows, ProcessLoads& loads,
                          std::uint64_t total_memory);

// The first picture, before any pass has ended.
nlohmann::json initial_gpu_snapshot();
// {"gpus", "procs", "t"}.
nlohmann::json gpu_snapshot(std::vector<nlohmann::json> rows, ProcessLoads const& loads, std::uint64_t unix_seconds);

}  // namespace zelvo::system_monitor
