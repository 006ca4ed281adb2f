// The pass-count calibration of the programs that repeat a measurement
// until it lasts long enough: an attempt of at least runSecs is accepted;
// after one shorter than an eighth of runSecs the passes grow tenfold,
// otherwise they are scaled to fill 1.25 * runSecs, plus one pass.
#pragma once

// True when an attempt of `secs` is accepted; otherwise sets `passes` to
// the count of the next attempt.
inline bool calibrate_passes(double secs, double runSecs, int &passes) {
  if (secs >= runSecs) return true;
  if (secs < runSecs * 0.125)
    passes = passes * 10;
  else
    passes = static_cast<int>(runSecs * 1.25 / secs * passes + 1);
  return false;
}
