"""Music and effects: each zone's track and the changes between them, and the
effects of swings, page turns, a jewel and a strike heard over the music."""

import os
import time

from .checks import check
from .pictures import HERO_BOX, diff_fraction, figure_box
from .session import APPEAR, SOUND_BYTES_PER_SECOND, SOUND_RATE
from .sound import (EFFECT_ABSENT, EFFECT_FOUND, MUSIC_SEARCH, MIXER_STEP_32K, MUSIC_SETTLED, START_SLACK,
                    TRACK_SPAN, Effects, Music, correlations, dot, expect_effect, expect_effect_over,
                    expect_no_effect, expect_track_playing, expect_track_start, expect_unclipped,
                    least_squares, without_music)
from .world import (BOSS_START, ENEMY_SHEETS, ENEMY_SIZES, ENEMY_STEP, JEWEL_HERO, enemy_places,
                    expect_world_view, find_camera_x, resume, wait_save, write_save)


def scenario_east_music(s):
    """Resumed just west of x = 2000 in the home zone, walking right crosses
    into the east zone: the home track gives way to the east track. The
    enemies stand where the clock's second puts them: when one is in the
    hero's way, its hurts (every 0.1 s while he walks into it) cover the
    track, so the run is made again, at most twice, with other places."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    # Row 37 of the hero's grid is free from x 1984 to x 3136.
    camera = (1984 - 272, 1152 - 192)
    write_save(run_dir, camera=camera, hero=(1984, 1152))
    s.start_x()
    world = s.picture("worldMap.bmp")
    for attempt in range(3):
        s.start_game()
        back = resume(s)
        expect_world_view(back, world, camera, "resumed")
        expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
        east_from = s.sound_mark()
        s.hold("Right", 0.6)  # the zone changes at the 5th step, from x = 2000
        after = s.shot("after-crossing")
        crossing_seen = s.sound_mark()
        walked_to = find_camera_x(after, world, camera[1], range(camera[0], camera[0] + 4 * 200, 4))
        print("walked %d pixels right" % (walked_to - camera[0]))
        check(walked_to - camera[0] >= 20, "the hero walked only %d pixels right" % (walked_to - camera[0]))
        expect_world_view(after, world, (walked_to, camera[1]), "after the crossing", wrong=[(world, camera)])
        heard = s.sound(east_from, (crossing_seen - east_from) / SOUND_BYTES_PER_SECOND + START_SLACK + TRACK_SPAN)
        hurt, at = effects.find("hurt", heard)
        if hurt < EFFECT_FOUND or attempt == 2:
            break
        print("an enemy hurt the hero %.2f s into the walk (correlation %.2f): again" % (at, hurt))
        check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")
    expect_track_start(s, music, "east", east_from, crossing_seen, "after the crossing")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_swing_sounds(s):
    """Walking with nothing happening plays only the home track; a swing is
    heard within 100 ms of its ENTER; through 30 swings in a row the mix never
    reaches full scale, and the home track still plays after them."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    write_save(run_dir, camera=(0, 0), hero=(272, 192))
    s.start_x()
    s.start_game()
    resume(s)
    time.sleep(MUSIC_SETTLED / SOUND_BYTES_PER_SECOND)
    walk_from = s.sound_mark()
    s.hold("Left", 0.6)
    s.hold("Right", 0.6)
    walking = s.sound(walk_from, 1.2)
    started = expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
    expect_track_playing(s, music, "home", started, walk_from, 1.2, "walking")
    expect_no_effect(effects, walking, "walking")
    pressed = s.sound_mark()
    s.press("Return")
    sent = s.seconds_since(pressed)
    # a swing at nothing must not sound like a strike
    expect_effect_over(s, effects, "swing", music, "home", started, pressed, sent + 0.5, "one swing",
                       within=0.1, sent=sent, not_with=("hit",))
    time.sleep(1.0)  # the swing's animation ends
    storm_from = s.sound_mark()
    s.hold("Return", 30 * 0.92 + 0.1)  # held: a new swing every 92 ticks
    storm_to = s.sound_mark()
    expect_unclipped(s, storm_from, storm_to, "30 swings")
    # The last swing's sound has ended 0.4 s on; the music goes on alone.
    expect_track_playing(s, music, "home", started, storm_to + int(0.4 * SOUND_RATE) * 4, TRACK_SPAN,
                         "after 30 swings")
    # swings come every 0.92 s
    expect_effect_over(s, effects, "swing", music, "home", started, storm_to - int(1.5 * SOUND_RATE) * 4, 1.5,
                       "the 30th swing")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_title_sounds(s):
    """Three quick ENTERs turn the story pages, each with its page sound, and
    the title track is still recognised through them."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    s.data_copy()
    s.start_x()
    s.start_game()
    started = s.first_sound(0)  # the title track
    s.sound(started, 0.5)  # half a second of it before the first ENTER
    storm_from = s.sound_mark()
    for page in ("bitmap1.bmp", "bitmap2.bmp", "bitmap3.bmp"):
        pressed = s.sound_mark()
        s.press("Return", 0.08)
        sent = s.seconds_since(pressed)
        expect_effect_over(s, effects, "page", music, "title", started, pressed, sent + 0.35, "turning to " + page,
                           within=0.1, sent=sent)
        s.wait_screen(page, lambda shot, p=page: diff_fraction(shot, s.picture(p)) < 0.01, APPEAR)
    storm_seconds = max(TRACK_SPAN, (s.sound_mark() - storm_from) / SOUND_BYTES_PER_SECOND)
    expect_track_playing(s, music, "title", started, storm_from, storm_seconds, "through the page turns")
    check(s.quit_with("Escape", 10) == 1, "ESC on the story pages did not end with 1")


def scenario_jewel_sound(s):
    """Stepping right onto the first jewel takes it, and its sound is heard."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    write_save(run_dir, camera=(JEWEL_HERO[0] - 272, JEWEL_HERO[1] - 192), hero=JEWEL_HERO)
    s.start_x()
    s.start_game()
    resume(s)
    started = expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
    step_from = s.sound_mark()  # the track has played TRACK_SPAN seconds and more by now
    s.hold("Right", 0.3)
    expect_effect_over(s, effects, "jewel", music, "home", started, step_from, s.seconds_since(step_from) + 1.0,
                       "the jewel taken", also=("hurt",))  # a lizard may touch the hero there
    s.press("F1")  # the save tells that the jewel was taken
    saved = wait_save(run_dir, lambda text: text.split()[12:15] != ["0", "0", "0"])
    check(saved is not None, "F1 wrote no save")
    # The first jewel, the one walked onto, and no other.
    check(saved.split()[12:15] == ["1", "0", "0"], "the save's jewels %s: not the first jewel alone taken"
          % saved.split()[12:15])
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_kill_sound(s):
    """A swing that strikes a lizard or an ogre is heard. The game places its
    enemies from the clock's second once the world has loaded after F2; the
    replay tool gives the places for a second just ahead, the save puts the
    hero 60 pixels left of one of them, and F2 is pressed so that the load
    should end inside that second. A loaded machine can finish it in another
    second, with other places: when nothing is drawn where the enemy must
    stand, the run is made again (at most twice), F2 then timed by the load
    just seen. Every enemy walks down from the start: the hero
    stands so that its centre enters the swing's reach 4 pixels below the top
    and stays in it for 92 pixels, 1.6 s of play in which ENTER must come. The
    enemy is chosen far from the dark lord's start: with him in view a swing
    sounds his cry instead of the strike."""
    effects = Effects(s.data_dir)
    replay = os.path.join(os.path.dirname(s.game), "tools", "replay")
    check(os.access(replay, os.X_OK), "no replay tool beside the game at %s" % replay)
    run_dir = s.data_copy()
    s.start_x()
    world = s.picture("worldMap.bmp")
    load = 0.4  # seconds from F2 to the enemies' placement, first guessed, then seen
    for attempt in range(3):
        s.start_game()
        ahead = 2  # seconds: a loaded machine may need more to run the replay tool
        for _ in range(4):
            began = time.time()
            seed = int(began) + ahead
            places = enemy_places(replay, s.data_dir, seed, s.tmp)
            # Far from the dark lord: a swing with him in view sounds his cry, not the strike.
            kind, x, y = next(p for p in places if 400 <= p[1] <= 2800 and 300 <= p[2] <= 2800
                              and (abs(p[1] - BOSS_START[0]) > 1000 or abs(p[2] - BOSS_START[1]) > 800))
            hero = (x - 60, y + ENEMY_SIZES[kind][1] // 2 - 4)
            write_save(run_dir, camera=(hero[0] - 272, hero[1] - 192), hero=hero)
            if time.time() < seed + 0.1:
                break
            ahead = 2 + int(2 * (time.time() - began))
        print("seed %d: the hero resumes 60 pixels left of the %s at (%d, %d)" % (seed, kind, x, y))
        time.sleep(max(0.0, seed + 0.5 - load - time.time()))
        back = resume(s)
        resumed_at, seen_at = s.key_sent_at, time.time()
        mark = s.sound_mark()
        s.press("Return")
        # Play starts after the world has loaded, some time after F2: this is
        # the most the enemy can have walked, told for a failure's reader.
        print("ENTER reached the X server %.2f s after F2 (the %s walks out of reach %.2f s into play)"
              % (s.key_sent_at - resumed_at, kind, 92 / ENEMY_STEP))
        fx, fy, fw, fh = figure_box(s.picture(ENEMY_SHEETS[kind]), *ENEMY_SIZES[kind])
        drawn = diff_fraction(back, world, box=(x + fx - hero[0] + 272, y + fy - hero[1] + 192, fw, fh),
                              excludes=(HERO_BOX,), ref_at=(x + fx, y + fy))
        if drawn >= 0.15 or attempt == 2:
            break
        load = min(0.9, seen_at - resumed_at)
        print("nothing drawn where the %s stands (%.0f %% differ from the world): the game placed its enemies "
              "in another second; again, F2 %.2f s before the second's middle" % (kind, 100 * drawn, load))
        check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")
    capture = s.sound(mark, s.seconds_since(mark) + 0.6)
    expect_effect(effects, "hit", capture, "the %s struck" % kind, within=0.1, sent=s.seconds_since(mark))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


LEVEL_BLOCK = 0.005  # seconds over which a track's level in the capture is fitted
LEVEL_STEP = 0.15    # the most a track's level may change from one block to the next, of its full level


def laid(music, name, started, start, capture, fit_from, fit_to):
    """The track that started at byte `started` (its beginning; silence
    before it) laid sample on sample on the capture that begins at byte
    start: its place is found within MUSIC_SEARCH by correlation over the
    capture's samples fit_from..fit_to, where it is heard."""
    slack = int(MUSIC_SEARCH * SOUND_RATE)
    offset = (start - started) // 4  # captured frames of the track before the capture's first
    played = [0.0] * (len(capture) + 2 * slack)
    begin = max(0, -offset + slack)  # its first frame in `played`
    if begin < len(played):
        played[begin:] = music.played(name, max(0, offset - slack) * MIXER_STEP_32K, len(played) - begin)
    found = correlations(capture[fit_from:fit_to], played[fit_from:fit_to + 2 * slack])
    lag = max(range(len(found)), key=found.__getitem__)
    return played[lag:lag + len(capture)]


def level_steps(capture, parts, full_from, full_to, label):
    """Each part's level in the capture, fitted block by block (least squares,
    all parts heard in the block together), as a share of its level over the
    blocks full_from..full_to (a list per part); returns the largest change of
    any part's level from one block to the next."""
    n = int(LEVEL_BLOCK * SOUND_RATE)
    blocks = len(capture) // n
    levels = [[0.0] * blocks for _ in parts]
    for k in range(blocks):
        heard = [i for i, p in enumerate(parts) if dot(p[k * n:(k + 1) * n], p[k * n:(k + 1) * n]) > 1e3 * n]
        gains = least_squares([parts[i][k * n:(k + 1) * n] for i in heard], capture[k * n:(k + 1) * n])
        for i, g in zip(heard, gains):
            levels[i][k] = g
    worst = 0.0
    for i, level in enumerate(levels):
        span = full_to[i] // n - full_from[i] // n
        full = sum(level[full_from[i] // n:full_to[i] // n]) / max(1, span)
        share = [v / full for v in level]
        print("%s: part %d's level, blocks of %d ms: %s" % (label, i, 1000 * LEVEL_BLOCK,
                                                          " ".join("%.2f" % v for v in share)))
        worst = max([worst] + [abs(b - a) for a, b in zip(share, share[1:])])
    return worst


def switch_steps(s, music, old, old_started, new, new_started, label):
    """The largest step of either track's level where `new` takes the place of `old`."""
    second = int(SOUND_RATE) * 4
    start = new_started - second * 3 // 20
    capture = s.sound(start, 0.65)
    before, after = int(0.12 * SOUND_RATE), int(0.45 * SOUND_RATE)
    parts = [laid(music, old, old_started, start, capture, 0, before),
             laid(music, new, new_started, start, capture, after, len(capture))]
    return level_steps(capture, parts, [0, after], [before, len(capture)], label)


def scenario_music_steps(s):
    """Where one track gives way to another (F2 on the title: the title track
    stops and the saved zone's starts; walking from the home zone into the
    east zone), each track's level in the capture, fitted every 5 ms against
    its own samples, never changes by more than 15 % of its full level from
    one 5 ms to the next: the old fades out and the new fades in, no cut, no
    click. The same for the music ducked under an effect (four saves' chimes,
    each taken away). An enemy's touch during the saves or the walk makes the
    walk run again, up to eight walks in all, with other places."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    camera = (1984 - 272, 1152 - 192)  # row 37 of the hero's grid is free from x 1984 to x 3136
    write_save(run_dir, camera=camera, hero=(1984, 1152))
    s.start_x()
    walks = 8  # enemies are placed from the clock: on a slow machine one reaches the hero in more walks
    for attempt in range(walks):
        s.start_game()
        title_from = s.first_sound(0)
        s.sound(title_from, 1.0)  # a second of the title
        resume(s)
        started = expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
        checks = [("F2 on the title", switch_steps(s, music, "title", title_from, "home", started, "title to home"))]
        duck, touched = 0.0, 0.0  # touched: an enemy's cry heard under a chime
        for press in range(4):
            time.sleep(0.6)  # the last chime has ended and the music risen again
            pressed = s.sound_mark() - int(0.2 * SOUND_RATE) * 4  # the music alone before the press
            s.press("F1")
            capture = s.sound(pressed, 1.0)
            left, sought = without_music(music, "home", started, pressed, capture, effects, "saved",
                                         with_sought=True)
            at = int(expect_effect(effects, "saved", left, "save %d's chime" % (press + 1)) * SOUND_RATE)
            # An enemy reaching the hero while he stands saving cries under the
            # chime, and the music's fitted level then jumps with the cry.
            touched = max(touched, effects.find("hurt", left)[0])
            music_only = [c - w for c, w in zip(capture, sought)]
            home = laid(music, "home", started, pressed, music_only, 0, len(music_only))
            first = max(int(0.05 * SOUND_RATE), at - int(0.1 * SOUND_RATE))
            duck = max(duck, level_steps(music_only, [home], [0], [first], "duck %d" % (press + 1)))
        checks.append(("the duck under an effect", duck))
        time.sleep(0.6)  # the chime has ended
        east_from = s.sound_mark()
        s.hold("Right", 0.6)  # the zone changes at the 5th step, from x = 2000
        crossing_seen = s.sound_mark()
        heard = s.sound(east_from, (crossing_seen - east_from) / SOUND_BYTES_PER_SECOND + START_SLACK + TRACK_SPAN)
        hurt, where = effects.find("hurt", heard)
        if (hurt < EFFECT_ABSENT and touched < EFFECT_FOUND) or attempt == walks - 1:
            break
        if touched >= EFFECT_FOUND:
            print("an enemy hurt the hero while he saved (correlation %.2f): again" % touched)
        else:
            print("an enemy may have hurt the hero %.2f s into the walk (correlation %.2f): again" % (where, hurt))
        check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")
    check(hurt < EFFECT_ABSENT and touched < EFFECT_FOUND, "an enemy hurt the hero in each of %d walks" % walks)
    east = expect_track_start(s, music, "east", east_from, crossing_seen, "after the crossing")
    checks.append(("the zone change", switch_steps(s, music, "home", started, "east", east, "home to east")))
    for label, step in checks:
        print("%s: the largest step of a track's level %.0f %%" % (label, 100 * step))
    for label, step in checks:
        check(step <= LEVEL_STEP, "%s: a track's level steps by %.0f %% of its full level, more than %.0f %%"
              % (label, 100 * step, 100 * LEVEL_STEP))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


SCENARIOS = {
    "east_music": scenario_east_music,
    "swing_sounds": scenario_swing_sounds,
    "title_sounds": scenario_title_sounds,
    "jewel_sound": scenario_jewel_sound,
    "kill_sound": scenario_kill_sound,
    "music_steps": scenario_music_steps,
}
