#pragma once
// The title scene's static: a screen of random greys that flicker and fade
// over 5,000 unpaced frames.

namespace scenes {

void StaticNoise();

}  // namespace scenes
