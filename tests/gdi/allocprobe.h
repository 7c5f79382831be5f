// The largest single allocation through operator new while a probe is active: shows that a
// reader refused a claimed size before allocating it.
#pragma once

#include <cstddef>

namespace allocprobe {

void Start();
size_t Largest();
void Stop();

}  // namespace allocprobe
