// Copies a delivery into a sample's buffer. A picture is large and the sample is read next by
// another thread (the encoder downstream), long after this one has moved on: a big copy
// writes around the caches, so it neither reads the destination in first nor pushes the
// caller's own working data out; small copies are plain memcpy. Every byte is visible to
// whoever acquires what the caller releases after the copy.
#pragma once

#include <stddef.h>

void CopyIntoSample(void* destination, const void* source, size_t bytes);
