#include "scenes/scenes.h"
// Placeholder until the scenes land.
namespace scenes {
void GreetingsScene() {}
}  // namespace scenes
