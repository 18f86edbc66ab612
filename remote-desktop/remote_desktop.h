// The remote-desktop library's public face for the shell: where the
// platform's engine is installed, what it says about itself, and its runs.
#pragma once

#include "remote-desktop/src/engine.h"
