// display.h - the screen the game's pictures are shown on. Every picture is
// composed at 640 x 480 (the camera, the HUD and the message box know no other
// size). Where the display is much larger and no real 640 x 480 mode could be
// had (a panel with one native mode, XWayland, Wine refusing the mode), the
// screen is opened full screen at the display's own size instead, and each
// picture is shown scaled by the largest whole factor that fits, every game
// pixel a crisp square block, centred on black.
#pragma once

#include <allegro.h>

// Sets the screen mode: the 640 x 480 full-screen mode first; where that left
// the display's own mode in place or was refused, and the display holds the
// picture at least twice over, full screen at the display's size, scaled;
// else the 640 x 480 full-screen mode as it came, or a 640 x 480 window.
// False, with allegro_error saying why, when no mode at all could be set.
bool openDisplay();

// The 640 x 480 picture the game draws each frame and the message box on:
// the screen itself at 1:1, else a memory picture that showGamePicture
// puts on the screen scaled. It always holds the last picture shown.
BITMAP *gamePicture();

// Puts the game picture on the screen (nothing to do at 1:1, where it is the
// screen already).
void showGamePicture();

// The whole factor each game pixel is shown at (1 at 640 x 480).
int displayScale();

// A point on the screen (the mouse) in game picture coordinates.
void screenToGame(int &x, int &y);

// The largest factor a picture is shown at: 5120 x 3840, the middle of an
// 8K display (a larger block would add nothing a player can see).
constexpr int maxScale = 8;

// The largest whole factor by which a 640 x 480 picture fits a display of
// this size (at least 1, at most maxScale).
int wholeScaleFor(int displayWidth, int displayHeight);

// Copies `from` into `to` with its top-left corner at (toX, toY), each pixel
// a `factor` x `factor` block: each source row is widened once, then that row
// copied factor times. `factor` is at most maxScale. `to` is a memory picture
// (or a screen whose rows are plain memory) of the same colour depth with
// room for the result.
void scalePicture(BITMAP *from, BITMAP *to, int factor, int toX = 0, int toY = 0);
