// Picture resizing for the composer's views: area averaging along an axis
// that shrinks, bicubic interpolation (Keys, a = -0.5) along one that grows,
// the two passes separable.  Pixels are 0x00RRGGBB words.
#pragma once
#include <cstdint>

// Resizes the packed source (sw x sh) into the packed destination (dw x dh).
// A size that does not change is a plain copy.  false when memory for the
// intermediate rows cannot be had (the destination is then left as it was).
bool ZEF_Resample(const uint32_t* source, int sw, int sh, uint32_t* destination, int dw, int dh);
