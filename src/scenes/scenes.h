#pragma once
// The four scenes of a pass. Each runs to completion on the emulated PC.

namespace scenes {

// The title screen's three lines, top to bottom, in its big letters.
inline constexpr const char* kTitleLines[3] = {"THE QUORL", "D  E M  O", "BY MERVOK"};

void TitleScene();
void GreetingsScene();
void RandomWalkScene();
void MandelbrotScene();
// The scene's two halves: the scan off screen, which ends as the finished
// picture is copied onto the screen, then its palette rotation.
void MandelbrotScan();
void MandelbrotRotation();

}  // namespace scenes
