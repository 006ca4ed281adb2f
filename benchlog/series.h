// The series a record belongs to: one program's records of one machine
// key, build, emulated or not, "host" field (none when empty) and "cpus"
// field read as a whole number ("04" and "4" are one).  A change of any of
// them starts another series: the thinned JSON, the steps of a history and
// the sets of rounds all tell series apart by this key alone.
#pragma once

#include <string>

#include "derive.h"
#include "text.h"

namespace benchlog {

// The series as the JSON object text of those keys, in that order; share-
// safe output has no host.  cpusScratch: room for the CPU count's text.
void append_series_key(Text &out, const Entry &e, bool shareSafe, std::string &cpusScratch);
std::string series_key(const Entry &e, bool shareSafe);

}  // namespace benchlog
