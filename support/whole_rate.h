// A rate truncated toward zero to the int that is printed.  A rate too
// large for an int (only from an interval that rounds to zero) saturates
// instead of being undefined, as brasmoor's speeds do: NaN and anything
// from 2^31 up give INT_MAX, anything from -2^31 down INT_MIN.
#pragma once

inline int whole_rate(double rate) {
  if (!(rate < 2147483648.0)) return 2147483647;
  if (rate <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(rate);
}
