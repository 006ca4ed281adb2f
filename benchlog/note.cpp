#include "note.h"

#include <cstring>

namespace benchlog::state {

// A host name the answer line carries whole: printable ASCII without the
// characters the note's key=value form or its human part give a meaning.
bool valid_host(const std::string &h) {
  if (h.size() > 64 || (!h.empty() && (h.front() == ' ' || h.back() == ' '))) return false;
  for (char c : h)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\'' || c == '|' || c == '\\') return false;
  return true;
}

std::string note_line(const std::string &human, const Fields &fields, size_t max) {
  std::string note = human.substr(0, max);
  const char *sep = " | ";
  for (const auto &[key, value] : fields) {
    const std::string item =
        key + "=" + (value.find(' ') != std::string::npos ? "\"" + value + "\"" : value);
    if (note.size() + strlen(sep) + item.size() > max) break;
    note += sep + item;
    sep = " ";
  }
  return note;
}

}  // namespace benchlog::state
