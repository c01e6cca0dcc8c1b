#pragma once
// The greetings scene's fire strip, rows 159..199 over the full width. Row
// 199 holds random hot seeds in pixel pairs; above it ten bands of four rows
// are rewritten in 2 x 4 blocks, bottom band first. The screen is the fire's
// only memory.

namespace scenes {

// Band k (1..10) covers rows 199 - 4k..202 - 4k. Each block c (columns 2c and
// 2c + 1) becomes the average of two pixels of the row below the band and two
// of its own top row, read in memory order so that the reads one column past
// either edge land on the neighbouring row.
void BurnFire();
// Row 199: 160 random pairs of colours 44..63, left to right.
void SeedFireRow();

}  // namespace scenes
