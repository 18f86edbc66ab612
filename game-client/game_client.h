// The game client library's public face for the shell: the game folder and
// its install record, the manifest's name and path rules, the install worker
// with its state and events, the launcher, and the error answers they share.
// Everything else under src/ (download, plan, engine, hashing, fetch) is the
// library's own.
#pragma once

#include "game-client/src/game_dir.h"
#include "game-client/src/game_error.h"
#include "game-client/src/game_state.h"
#include "game-client/src/install_record.h"
#include "game-client/src/install_worker.h"
#include "game-client/src/launch.h"
#include "game-client/src/manifest.h"
