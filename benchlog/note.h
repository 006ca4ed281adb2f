// The answer line the suite runner gives a program that asks for one: the
// human text, then the machine's state as key=value fields.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace benchlog::state {

// What the runner writes into every answer line, as "key=value" fields in
// this order (the line drops whole fields from the end when it is full).
using Fields = std::vector<std::pair<std::string, std::string>>;

// The answer line: human text first (cut to the line's limit), then as many
// whole fields as fit into `max` bytes.
std::string note_line(const std::string &human, const Fields &fields, size_t max = 1022);
// A host name the answer line carries whole (see note.cpp).
bool valid_host(const std::string &h);

}  // namespace benchlog::state
