#pragma once
// The four scenes of a pass. Each runs to completion on the emulated PC.

namespace scenes {

void TitleScene();
void GreetingsScene();
void RandomWalkScene();
void MandelbrotScene();

}  // namespace scenes
