// places.h - the fixed places of the roster's villagers and jewels (top-left
// corners, pixels), as the game puts them. The world is painted around them:
// each villager gets a porch and a door to stand at, and nothing tall is
// drawn over any of them.
#pragma once

struct FixedPlace {
    int x, y;
};
constexpr int villagerPlaceCount = 5, jewelPlaceCount = 3;
constexpr FixedPlace villagerPlaces[villagerPlaceCount] = {
    {350, 350}, {740, 650}, {176, 680}, {772, 1308}, {92, 1250}};
constexpr FixedPlace jewelPlaces[jewelPlaceCount] = {{1650, 2000}, {1425, 2725}, {2000, 350}};
// Every villager and jewel takes the first villager's picture size (48 x 80);
// drawing clips each picture to it.
constexpr int standingW = 48, standingH = 80;
