// The interface build compiled into the program. The definition is generated at build time by
// tessaly-embed from the web build's output folder, sorted by path.
#pragma once

#include "core/embedded_files.h"

namespace tessaly::host {

EmbeddedTable embeddedWebFiles();

}  // namespace tessaly::host
