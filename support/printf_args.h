// Compile-time help for a printf format written once in a layout header
// and fed from a table: how many values it takes, so that a static_assert
// ties the format to the table it prints.
#pragma once

// The conversions of a printf format ("%%" is none).
constexpr int printf_conversions(const char *format) {
  int n = 0;
  for (const char *p = format; *p; p++)
    if (*p == '%') {
      if (p[1] != '%') n++;
      if (p[1]) p++;
    }
  return n;
}

static_assert(printf_conversions("%7d%7d\n") == 2);
static_assert(printf_conversions("100%% %s") == 1);
