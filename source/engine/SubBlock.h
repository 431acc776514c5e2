#pragma once

// The longest run of samples the effect chain handles at once: host blocks are cut into runs of at most
// this many samples, and every per-sample array of the chain has this length, so nothing on the audio
// thread depends on the host's block size.
inline constexpr int kSubBlock = 512;
