// benchlog's lines for people: list, show and check.
#pragma once

#include <cstdio>

#include "derive.h"

namespace benchlog {

// One line per record, under one heading line.
void list_heading(FILE *out);
void list_line(FILE *out, const Entry &e);
// The figures of one record as a table.
void show_record(FILE *out, const Entry &e);
// Printed and re-derived verdict of one record, and check's verdict
// (the word "unverified" in amber when colour).
Check check_line(FILE *out, const Entry &e, bool colour = false);

}  // namespace benchlog
