// mirevand's segment walk: its threads read all of the data but never the
// same part at once.  The data is cut into nThreads segments; thread t
// begins with segment t and moves on one segment at a time, wrapping to
// word 0 after the last, so that each thread covers all of the data once
// per round of nThreads segments.  Start and end carry over from round to
// round.  (korrantis2's staggered sweep takes the same steps in its loop's
// own locals, korrantis/sweep.h, as it was measured.)
#pragma once

struct SegmentWalk {
  int segment;  // words / threads
  int perPass;  // words / segment
  int start;
  int end;

  SegmentWalk(int words, int nThreads, int t)
      : segment(words / nThreads),
        perPass(words / segment),
        start(segment * t),
        end(segment * t + segment) {}

  void next(int words) {
    if (end + segment > words) {
      start = 0;
      end = segment;
    } else {
      start = end;
      end = end + segment;
    }
  }
};
