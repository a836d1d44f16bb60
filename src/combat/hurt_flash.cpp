// hurt_flash.cpp - a red-lit copy of the hero's frame for a few ticks.

#include "combat/hurt_flash.h"

int32_t hurtFlashLeft = 0;
int32_t healGlowLeft = 0, levelGlowLeft = 0;

void startHurtFlash()
{
    hurtFlashLeft = hurtFlashTicks;
}

void startHealGlow()
{
    healGlowLeft = healGlowTicks;
}

void startLevelGlow()
{
    levelGlowLeft = levelGlowTicks;
}

void advanceHurtFlash()
{
    int32_t *const counts[] = {&hurtFlashLeft, &healGlowLeft, &levelGlowLeft};
    for (int32_t *left : counts)
        if (*left > 0)
            *left -= 1;
}

void drawHero(const Character &hero, BITMAP *dest, int32_t camX, int32_t camY)
{
    if (hurtFlashLeft <= 0 && healGlowLeft <= 0 && levelGlowLeft <= 0) {
        hero.draw(dest, camX, camY);
        return;
    }
    int sx = 0, sy = 0;
    BITMAP *picture = hero.frameInView(dest, camX, camY, sx, sy);
    if (!picture)
        return;
    // The lit sprite mixes each opaque pixel toward the blender's colour.
    if (hurtFlashLeft > 0) {
        set_trans_blender(255, 24, 24, 0);
        draw_lit_sprite(dest, picture, sx, sy, hurtFlashStrength);
    } else if (healGlowLeft > 0) {
        set_trans_blender(90, 255, 120, 0);
        draw_lit_sprite(dest, picture, sx, sy, glowStrength * healGlowLeft / healGlowTicks);
    } else {
        // Gold that pulses as it fades: a level is a bigger event than a heal.
        const int pulse = levelGlowLeft % 20 < 10 ? levelGlowLeft % 10 : 10 - levelGlowLeft % 10;
        set_trans_blender(255, 214, 60, 0);
        draw_lit_sprite(dest, picture, sx, sy, (glowStrength - 60 + 6 * pulse) * levelGlowLeft / levelGlowTicks);
    }
}
