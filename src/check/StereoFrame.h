// A value of both channels, and one at a time stamp: what the resampler and the fidelity
// estimate work on.
#pragma once

struct StereoFrame {
  double left = 0.0;
  double right = 0.0;
};

struct TimedFrame {
  double time = 0.0;
  StereoFrame value;
};
