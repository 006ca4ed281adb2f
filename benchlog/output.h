// benchlog's outputs: one writer per subcommand, fed one record at a time.
#pragma once

#include "compare.h"
#include "csv.h"
#include "json.h"
#include "listing.h"
#include "record_text.h"
#include "stats.h"
#include "text.h"

namespace benchlog {

constexpr const char *kShareSafeLine =
    "share-safe: cpuinfo's Serial line, the build host of /proc/version, the host field and the "
    "folders above the paths given are left out";

}  // namespace benchlog
