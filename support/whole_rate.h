// A rate truncated toward zero to the int that is printed, in the type the
// rate was computed in (float, double or long double: converting first
// could round a rate just below a whole number up to it).  A rate too
// large for an int (only from an interval that rounds to zero) saturates
// instead of being undefined: NaN and anything from 2^31 up give INT_MAX,
// anything from -2^31 down INT_MIN.
#pragma once

template <class T>
inline int whole_rate(T rate) {
  if (!(rate < static_cast<T>(2147483648.0))) return 2147483647;
  if (rate <= static_cast<T>(-2147483648.0)) return -2147483647 - 1;
  return static_cast<int>(rate);
}
