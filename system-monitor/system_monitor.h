// The system monitor library's public face for the shell: the host it reads
// through, the snapshot and process rows, and the GPU sampler with its
// picture. The platform readers under src/ are the library's own.
#pragma once

#include "system-monitor/src/gpu_sampler.h"
#include "system-monitor/src/host.h"
#include "system-monitor/src/picture.h"
#include "system-monitor/src/processes.h"
#include "system-monitor/src/snapshot.h"
