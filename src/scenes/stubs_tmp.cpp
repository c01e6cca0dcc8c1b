#include "scenes/scenes.h"
// Placeholder until the scenes land.
namespace scenes {
void TitleScene() {}
void GreetingsScene() {}
void RandomWalkScene() {}
void MandelbrotScene() {}
}  // namespace scenes
