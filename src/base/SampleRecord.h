// One record of the input: a time stamp and the two channel values.
#pragma once

struct SampleRecord {
  double time = 0.0;
  float left = 0.0f;
  float right = 0.0f;
};
