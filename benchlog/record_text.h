// Texts of a record and its figures on the lines people read (list, show,
// check, compare), and a record's value of a field by name.
#pragma once

#include <string>

#include "derive.h"

namespace benchlog {

// A figure's thread count as text: "team", the number, or "" for none.
std::string threads_text(const Figure &f);
// Keeps what a user may share: text cut to n characters.
std::string shorten(const std::string &s, size_t n);
// The record as file name and index: "Example.txt#3".
std::string record_name(const Entry &e);
// The machine's name, marked when emulated.
std::string machine_text(const Entry &e);
// A figure's measurement, size and threads: "Read 16 KB, 4 threads".
std::string figure_label(const Figure &f);
// Its row in the tables of sets, steps and series: the label and the unit,
// "Seconds, 1 thread (seconds)".
std::string figure_row(const Figure &f);

// A record's value of a field by name: the record's own keys ("file",
// "build", "machine", ...), then its note's and run index entry's fields
// ("cpus", "host", "governor", ...), then the run index entry's keys; ""
// when it has none.
std::string field_value(const Entry &e, const std::string &name);
}  // namespace benchlog
