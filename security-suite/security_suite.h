// The security suite's engines for the shell: the signature and the scans,
// the quarantine's copies, the firewall and connection engines, and the
// mirror check. The OS sides under src/ are the library's own.
#pragma once

#include "security-suite/src/connections.h"
#include "security-suite/src/firewall.h"
#include "security-suite/src/mirror.h"
#include "security-suite/src/quarantine.h"
#include "security-suite/src/scanner.h"
#include "security-suite/src/signature.h"
