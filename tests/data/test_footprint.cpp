// test_footprint.cpp - figures stand where the walls stop them: over every
// position an actor's steps reach, the share of walking frames whose legs, or
// whose feet alone, lie mostly over cells its grid blocks.

#include <cstdio>
#include <gtest/gtest.h>

#include "data_readers.h"
#include "footprint.h"

namespace
{

enum Walker { hero, enemy, boss };

struct Case {
    const char *name, *sheet;
    int cellW, cellH;
    Walker walker;
    double legsGoal, feetGoal; // the largest shares allowed
};

Positions reachable(const Case &c)
{
    switch (c.walker) {
    case hero: return heroReachable();
    case boss: return bossReachable();
    default: return wanderReachable(c.cellW, c.cellH);
    }
}

} // namespace

class FootprintTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(FootprintTest, FeetStandOnFreeGround)
{
    const Case c = GetParam();
    const Picture sheet = readPicture(c.sheet);
    ASSERT_EQ(sheet.w, 8 * c.cellW);
    const Positions p = reachable(c);
    if (c.walker == hero) {
        EXPECT_EQ(p.count, 615618); // every position the arrow keys reach from the start
    }
    // The legs (lowest third) and the feet alone (lowest sixth): fists or a
    // club swinging at the hip can hold the legs' share down while the feet
    // stand on a boulder.
    for (const int part : {3, 6}) {
        const std::vector<Footprint> feet = sheetFootprints(sheet.px, sheet.w, c.cellW, c.cellH, part);
        const double share = shareInWall(p, feet, c.walker == hero ? heroGrid : enemyGrid);
        std::printf("%s: lowest 1/%d over blocked cells in %.2f %% of %ld positions x 64 frames", c.name,
                    part, share * 100, p.count);
        if (c.walker == enemy)
            std::printf(" (%ld more positions still inside a blocked placement cell)", p.inPlacementCell);
        std::printf("\n");
        EXPECT_LE(share, part == 3 ? c.legsGoal : c.feetGoal) << c.name << ", lowest 1/" << part;
    }
}

INSTANTIATE_TEST_SUITE_P(Actors, FootprintTest,
                         // Every figure's feet should be over blocked cells in under 0.5 %
                         // of its places. The lizard's are; the hero's and the ogre's feet
                         // (1.71 % and 1.73 %) and the dark lord (3.05 % and 5.31 %) are
                         // not yet: for them the bounds hold today's figures, so that art
                         // that stands them worse is caught, until they are redrawn.
                         ::testing::Values(Case{"hero", "Avatar.bmp", 96, 96, hero, 0.005, 0.0175},
                                           Case{"lizard", "Lizard.bmp", 90, 100, enemy, 0.005, 0.005},
                                           Case{"ogre", "ogre.bmp", 96, 96, enemy, 0.005, 0.0175},
                                           Case{"darkLord", "Bad guy.bmp", 96, 96, boss, 0.031, 0.054}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(Footprint, AFigureMovedOffItsBodyIsCaught)
{
    // The measure itself: the hero's sheet drawn 16 pixels right and down of
    // where it stands now shows him in walls far more often.
    const Picture sheet = readPicture("Avatar.bmp");
    ASSERT_EQ(sheet.w, 8 * 96);
    const Positions p = heroReachable();
    const std::vector<Footprint> feet = sheetFootprints(sheet.px, sheet.w, 96, 96);
    EXPECT_GT(shareInWall(p, feet, heroGrid, 16, 16), 4 * shareInWall(p, feet, heroGrid));
}
