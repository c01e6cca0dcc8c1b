#include "scenes/scenes.h"
// Placeholder until the scenes land.
namespace scenes {
void TitleScene() {}
void RandomWalkScene() {}
void MandelbrotScene() {}
}  // namespace scenes
