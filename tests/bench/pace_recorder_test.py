#!/usr/bin/env python3
"""The benchmark's pace recorder, preloaded into a program that runs the
game's own pacer: it records every tick and nothing else, and writes nothing
unless asked. What it records holds the game's pace: 100 ticks a second, a
late tick caught up, and a new schedule only after a loop fell far behind.

usage: pace_recorder_test.py PACER_DRIVER PACE_RECORDER
"""
import os
import subprocess
import sys
import tempfile

# The game's pace, stated here rather than read from its code, so that a wrong
# rate there is caught: 100 ticks a second, 10 ms a tick. A loop more than
# five ticks behind its schedule starts a new one instead of racing through
# the ticks it missed.
TICK_NS = 10000000
MAX_BEHIND = 5

TICKS = 40
# Stalls after a tick (the driver sleeps that long, which is no tick): a short
# one the pacer catches up on, then one so long that it must start anew.
SHORT_STALL = (10, 3 * TICK_NS)
LONG_STALL = (25, 15 * TICK_NS)


def run(driver, recorder, record, folder, stalls=()):
    env = dict(os.environ, LD_PRELOAD=recorder)
    if record:
        env["JEWELWARD_PACE_RECORD"] = record
    else:
        env.pop("JEWELWARD_PACE_RECORD", None)
    args = [driver, str(TICKS)] + ["%d:%d" % (after, ns // 1000000) for after, ns in stalls]
    result = subprocess.run(args, env=env, cwd=folder, stderr=subprocess.PIPE, universal_newlines=True)
    if result.returncode != 0:
        sys.exit("FAILED: the driver ended with %d: %s" % (result.returncode, result.stderr))


def judge(ticks):
    """The problems in a record of (sleep began, deadline) lines, and the
    lines where a new schedule began."""
    problems, new_schedules = [], []
    # Each line: the sleep's start, then its deadline, both on the monotonic
    # clock and both moving on. A sleep never begins more than a tick before
    # its deadline (the pacer sets it a tick past a moment it read from the
    # clock before the sleep began); it may begin after it when the program
    # runs late, and the pacer then catches up.
    for began, deadline in ticks:
        if began < deadline - TICK_NS:
            problems.append("the sleep at %d began more than a tick before its deadline %d" % (began, deadline))
    for i in range(1, len(ticks)):
        (began, deadline), (next_began, next_deadline) = ticks[i - 1], ticks[i]
        if not (began < next_began and deadline < next_deadline):
            problems.append("the lines %s and %s do not move on" % (ticks[i - 1], ticks[i]))
            continue
        step = next_deadline - deadline
        # The pacer read the clock after the last sleep ended (at its deadline
        # or later) and before this one began. Began within MAX_BEHIND ticks
        # of the last deadline, it cannot have been further behind when it
        # read: the deadline is the next tick of the schedule.
        late = next_began - deadline
        if step == TICK_NS:
            continue
        if late <= MAX_BEHIND * TICK_NS:
            problems.append("line %d: the deadline moved %d ns, though the sleep began %d ns after the last "
                            "deadline (no more than %d ticks behind: the next tick is due)"
                            % (i, step, late, MAX_BEHIND))
        elif step <= (MAX_BEHIND + 1) * TICK_NS:
            # A new schedule's first deadline is a tick past the moment the
            # pacer read, more than MAX_BEHIND ticks after the last deadline
            # (and, by the check above, no later than this sleep's start):
            # any length past that, not a whole number of ticks.
            problems.append("line %d: the deadline moved %d ns after a late tick (%d ns): neither the next "
                            "tick nor a new schedule's first" % (i, step, late))
        else:
            new_schedules.append(i)
    return problems, new_schedules


def main(driver, recorder):
    with tempfile.TemporaryDirectory() as tmp:
        record = os.path.join(tmp, "ticks.txt")
        run(driver, recorder, record, tmp, (SHORT_STALL, LONG_STALL))
        with open(record) as f:
            ticks = [tuple(int(x) for x in line.split()) for line in f]
        problems = []
        # One line per tick: the other thread's sleep, the relative sleep
        # before the ticks and the stalls are no ticks.
        if len(ticks) != TICKS:
            problems.append("%d ticks recorded, expected %d: %s" % (len(ticks), TICKS, ticks[:3]))
        found, new_schedules = judge(ticks)
        problems += found
        # The long stall put the loop further behind than the pacer allows:
        # the tick after it starts a new schedule. (Another new schedule is
        # right only where the judgement above found the loop that far behind.)
        if len(ticks) == TICKS and LONG_STALL[0] + 1 not in new_schedules:
            problems.append("no new schedule at line %d, after a stall of %d ticks (new schedules at %s)"
                            % (LONG_STALL[0] + 1, LONG_STALL[1] // TICK_NS, new_schedules))
        # The short stall held the loop up past the next deadline, so the
        # judgement above saw the pacer catch up: a sleep that began late
        # with its deadline still the schedule's next tick. (A machine so busy
        # that the judgement proved a new schedule there shows no catching up.)
        after = SHORT_STALL[0] + 1
        if len(ticks) == TICKS and after not in new_schedules and ticks[after][0] <= ticks[after][1]:
            problems.append("the sleep after a stall of %d ticks began before its deadline: the ticks the stall "
                            "cost were skipped, not caught up" % (SHORT_STALL[1] // TICK_NS))
        with open("/proc/uptime") as f:
            boot_ns = float(f.read().split()[0]) * 1e9
        if ticks and not 0 < ticks[0][0] < boot_ns + 1e9:
            problems.append("the times %d are not on the monotonic clock (up %d ns)" % (ticks[0][0], boot_ns))

        # Without the variable nothing is written, not even in the folder the
        # program runs in.
        os.remove(record)
        run(driver, recorder, None, tmp)
        if os.listdir(tmp):
            problems.append("without JEWELWARD_PACE_RECORD the recorder wrote %s" % os.listdir(tmp))
    if problems:
        shown = problems[:12] + (["... and %d more" % (len(problems) - 12)] if len(problems) > 12 else [])
        print("FAILED: " + "\n  ".join(shown))
        return 1
    steps = sorted(set(b[1] - a[1] for a, b in zip(ticks, ticks[1:])))
    print("the pace recorder saw %d ticks, deadlines %s ns apart; a new schedule at line %s"
          % (len(ticks), steps, new_schedules))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:3])))
