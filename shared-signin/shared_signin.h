// The shared sign-in library's public face for the shell: commands, start-up
// hand-off, watcher, focus hook and window-less switches over SigninWindow.
#pragma once

#include "shared-signin/src/session.h"
