"""Sound: the captured output told apart as the data folder's music tracks and
sound effects, and the checks that a track plays or an effect is heard."""

import array
import cmath
import math
import operator
import os
import struct
import wave

from .checks import check
from .session import SOUND_BYTES_PER_SECOND, SOUND_RATE

# For Tracks (a recording whose rate no mixer of ours sets):
MUSIC_SETTLED = SOUND_BYTES_PER_SECOND * 3 // 10  # 0.3 s after the event that starts a track
MUSIC_SPAN = 1.5                                  # seconds of sound compared with the tracks
TRACKS = {"title": "BGM_00009.wav", "home": "BGM_00012.wav",
          "south-west": "BGM_00006.wav", "east": "BGM_00001.wav"}


def fft(values):
    """Iterative radix-2 FFT of a list of complex numbers (length 2^k)."""
    n = len(values)
    a = list(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        twiddles = [step ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * twiddles[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        size *= 2
    return a


BAND_LOW, BAND_COUNT = 55.0, 84     # semitone bands from 55 Hz up to about 7 kHz
FRAME_SECONDS = 0.18                # analysis window, rounded up to a power of 2 samples


def frame_size(rate):
    n = 1
    while n < rate * FRAME_SECONDS:
        n *= 2
    return n


def band_frames(samples, rate, hop):
    """Energy per semitone band for windows of frame_size(rate) samples taken
    every hop samples: a description that does not depend on loudness."""
    n = frame_size(rate)
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / n) for i in range(n)]
    top = min(rate / 2 * 0.9, BAND_LOW * 2 ** (BAND_COUNT / 12))
    bins = []
    for k in range(1, n // 2):
        hz = k * rate / n
        if BAND_LOW <= hz < top:
            bins.append((k, int(12 * math.log2(hz / BAND_LOW))))
    frames = []
    for start in range(0, len(samples) - n + 1, hop):
        spectrum = fft([samples[start + i] * window[i] for i in range(n)])
        bands = [0.0] * BAND_COUNT
        for k, band in bins:
            v = spectrum[k]
            bands[band] += v.real * v.real + v.imag * v.imag
        frames.append(bands)
    return frames


def amplitude_profile(frames):
    return [math.sqrt(sum(column)) for column in zip(*frames)]


def similarity(p, q):
    dot = sum(a * b for a, b in zip(p, q))
    norm = math.sqrt(sum(a * a for a in p) * sum(b * b for b in q))
    return dot / norm if norm else 0.0


def read_wav(path):
    """(mono samples, rate, factor to the 16-bit scale) of an 8- or 16-bit WAV."""
    with wave.open(path, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width == 1:
        values = [b - 128 for b in raw]
    else:
        values = list(struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2]))
    if channels == 1:
        return values, rate, 256 if width == 1 else 1
    mono = [sum(values[i:i + channels]) / channels for i in range(0, len(values) - channels + 1, channels)]
    return mono, rate, 256 if width == 1 else 1


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0


class Tracks:
    """The four music files of the data folder, described by the band energies
    of their first seconds (a captured segment is always taken from a track's
    first seconds after it started). A coarse description: two tracks can
    score within 0.1 of each other. The game's own captures are told by
    Music, sample by sample; this serves recordings that went through another
    resampler (PulseAudio under Wine), where samples cannot be matched."""

    SECONDS = 4.0

    def __init__(self, data_dir):
        self.frames, self.loudness = {}, {}
        for name, file_name in TRACKS.items():
            samples, rate, scale = read_wav(os.path.join(data_dir, file_name))
            head = samples[:int(rate * self.SECONDS) + frame_size(rate)]
            while len(head) < int(rate * self.SECONDS) + frame_size(rate):
                head += samples  # a short track loops
            self.frames[name] = band_frames(head, rate, frame_size(rate) // 2)
            self.loudness[name] = rms(samples) * scale

    def identify(self, samples):
        """Tracks ranked by how well their best-fitting stretch of the same
        length matches the sound: [(similarity, name), ...], best first."""
        captured = band_frames(samples, SOUND_RATE, frame_size(SOUND_RATE))
        check(captured, "too little sound to analyse (%d samples)" % len(samples))
        profile = amplitude_profile(captured)
        span = 2 * len(captured) - 1  # the tracks' frames overlap by half
        ranked = []
        for name, frames in self.frames.items():
            best = max(similarity(profile, amplitude_profile(frames[p:p + span:2]))
                       for p in range(0, len(frames) - span + 1))
            ranked.append((best, name))
        return sorted(ranked, reverse=True)


def expect_track(tracks, samples, expected, label):
    loud = rms(samples)
    check(loud > max(30.0, 0.03 * tracks.loudness[expected]),
          "%s: the sound is near silence (RMS %.1f)" % (label, loud))
    ranked = tracks.identify(samples)
    print("%s: RMS %.0f, closest tracks %s" % (label, loud,
          ", ".join("%s %.3f" % (n, s) for s, n in ranked)))
    check(ranked[0][1] == expected, "%s: the sound is closest to the %s track, not the %s track (%s)"
          % (label, ranked[0][1], expected, ranked))
    check(ranked[0][0] - ranked[1][0] >= 0.1, "%s: the sound fits the %s track hardly better than the %s track (%s)"
          % (label, expected, ranked[1][1], ranked))


# ---------------------------------------------------------------- sound effects

EFFECT_FOUND = 0.5    # normalised correlation of an effect heard over the music
EFFECT_ABSENT = 0.3   # the most an effect's shape may echo in music alone
EFFECT_HEAD = 0.25    # seconds of an effect enough to recognise it
# Measured: the library's mixer steps through a 32 kHz sample by exactly
# 185 / 256 of a sample per captured frame (a step with 8 bits of fraction),
# not 32000 / 44100 = 0.7256; a copy resampled at the nominal ratio drifts out
# of phase within a few milliseconds and correlates at 0.3 to 0.6, while at
# 185 / 256 a whole second of a track correlates at 0.997 or more (0.7225, a
# first guess, drifts a sample in 0.25 s).
MIXER_STEP_32K = 185 / 256


def as_mixed(samples, position, count, step=MIXER_STEP_32K):
    """count captured frames of a 32 kHz sound as the mixer plays it from
    `position` (in the sound's own samples): linearly interpolated at the
    mixer's step, wrapping round as a looping track does."""
    n = len(samples)
    out = []
    for i in range(count):
        p = position + i * step
        k = math.floor(p)
        a, b = samples[k % n], samples[(k + 1) % n]
        out.append(a + (b - a) * (p - k))
    return out


def inverse_fft(values):
    n = len(values)
    return [v.conjugate() / n for v in fft([v.conjugate() for v in values])]


# The whoosh of a swing is voiced at one of seven frequencies (per thousand of
# its recording's; whooshVoice in src/core/sound_effects.cpp), a little
# different from one swing to the next.
WHOOSH_FREQUENCIES = (1000, 1031, 973, 1052, 954, 1014, 988)


class Effects:
    """The sound effects of the data folder at the capture's rate, found in a
    capture by normalised cross-correlation with their own samples."""

    def __init__(self, data_dir):
        self.heads, self.played, self.voices = {}, {}, {}
        for name in ("swing", "hit", "boss", "hurt", "jewel", "levelup", "heal", "gameover", "victory", "page",
                     "saved"):
            samples, rate, _ = read_wav(os.path.join(data_dir, "sfx_%s.wav" % name))
            check(rate == 32000, "sfx_%s.wav is not at 32 kHz" % name)
            # Each voice as the mixer plays it: its step through the sound is
            # the played rate over the capture's, with 8 bits of fraction.
            self.voices[name] = []
            for frequency in WHOOSH_FREQUENCIES if name == "swing" else (1000,):
                step = (32000 * frequency // 1000 * 256 // SOUND_RATE) / 256
                played = as_mixed(samples, 0, int((len(samples) - 1) / step), step)
                self.voices[name].append((played, played[:int(EFFECT_HEAD * SOUND_RATE)]))
            self.played[name], self.heads[name] = self.voices[name][0]

    def find(self, name, capture):
        """(best normalised correlation, offset in seconds) of the effect's head
        in the capture, at whichever of its voices fits best; that voice is
        then the one `played` holds."""
        best = (-1.0, 0, 0)
        for k, (played, head) in enumerate(self.voices[name]):
            check(len(capture) > len(head), "a capture shorter than the effect")
            found = correlations(head, capture)
            lag = max(range(len(found)), key=found.__getitem__)
            best = max(best, (found[lag], lag, k))
        self.played[name], self.heads[name] = self.voices[name][best[2]]
        return max(0.0, best[0]), best[1] / SOUND_RATE


def expect_effect(effects, name, capture, label, within=None, sent=0.0):
    """The effect is heard in the capture; with `within`, it starts at most
    that many seconds after `sent`, the capture's second at which the key had
    reached the X server (the time xdotool takes to start is not the game's)."""
    found, at = effects.find(name, capture)
    print("%s: %s found with correlation %.2f at %.3f s (key sent at %.3f s)" % (label, name, found, at, sent))
    check(found >= EFFECT_FOUND, "%s: the %s effect is not heard (best correlation %.2f)" % (label, name, found))
    if within is not None:
        check(at - sent <= within, "%s: the %s effect starts %.0f ms after the key, later than %.0f ms"
              % (label, name, 1000 * (at - sent), 1000 * within))
    return at


# Seconds around the place a track must have reached that are searched to lay
# its samples on the capture's: the place is known from the capture's byte at
# which the track started, give or take a few frames.
MUSIC_SEARCH = 0.02
ALSO_HEARD = 4  # times another effect is looked for under the sought one


def least_squares(parts, target):
    """Gains g minimising |target - sum(g[i] * parts[i])| (normal equations,
    Gauss-Jordan elimination: a handful of parts at most)."""
    k = len(parts)
    rows = [[dot(parts[i], parts[j]) for j in range(k)] + [dot(parts[i], target)] for i in range(k)]
    for i in range(k):
        pivot = max(range(i, k), key=lambda r: abs(rows[r][i]))
        rows[i], rows[pivot] = rows[pivot], rows[i]
        if rows[i][i] == 0:
            return [0.0] * k
        for r in range(k):
            if r != i:
                f = rows[r][i] / rows[i][i]
                rows[r] = [a - f * b for a, b in zip(rows[r], rows[i])]
    return [rows[i][k] / rows[i][i] for i in range(k)]


def placed(samples, first, length):
    """samples laid from index first in a silence of `length`."""
    out = [0.0] * length
    for i, v in enumerate(samples[:max(0, length - first)]):
        out[first + i] = v
    return out


def without_music(music, track, started, start, capture, effects, name, also=(), with_sought=False):
    """The capture (mono samples from byte start) less the track that plays
    under it since byte started, laid sample on sample, and less any of the
    effects `also` that the scene may play over the sought one (an enemy's
    touch over the jewel's chime): the library's mixer is copied to 0.997 or
    better, so the sought effect then stands almost alone. The gains are
    fitted by least squares together, the sought effect's with them: fitted
    alone, the track's would take in a share of the effects, several per
    cent. With with_sought, also the sought effect as it was fitted, so that
    what else sounds can be looked for without it."""
    slack = int(MUSIC_SEARCH * SOUND_RATE)
    place = (start - started) // 4 * MIXER_STEP_32K
    played = music.played(track, place - slack * MIXER_STEP_32K, len(capture) + 2 * slack)
    found = correlations(capture, played)
    lag = max(range(len(found)), key=found.__getitem__)
    parts, names = [played[lag:lag + len(capture)]], [track]
    gains = least_squares(parts, capture)
    # The sought effect once, then each of the others as often as it is
    # heard (a touch repeats while the toucher stays), a few times at most.
    # What is left once all is taken away is mostly the copy's small errors,
    # which an effect's shape can echo at up to 0.35: another effect counts
    # as heard only where it fits as a heard one does.
    for effect in [name] + [other for other in also for _ in range(ALSO_HEARD)]:
        left = [c - sum(g * p[i] for g, p in zip(gains, parts)) for i, c in enumerate(capture)]
        heard, at = effects.find(effect, left)
        if effect != name and heard < EFFECT_FOUND:
            continue
        parts.append(placed(effects.played[effect], int(round(at * SOUND_RATE)), len(capture)))
        names.append("%s at %.3f s" % (effect, at))
        gains = least_squares(parts, capture)
    away = [k for k in range(len(parts)) if k != 1]  # all but the sought effect, placed first
    left = [c - sum(gains[k] * parts[k][i] for k in away) for i, c in enumerate(capture)]
    print("taken away: %s; %.1f dB of the sound left" % (
        ", ".join("%s (gain %.3f)" % (names[k], gains[k]) for k in away),
        10 * math.log10(max(dot(left, left), 1e-9) / max(dot(capture, capture), 1e-9))))
    if with_sought:
        return left, [gains[1] * v for v in parts[1]]
    return left


def expect_effect_over(s, effects, name, music, track, started, start, seconds, label, within=None, sent=0.0,
                       also=(), not_with=()):
    """expect_effect for an effect heard over a known track: `seconds` of
    capture from byte start, with the track (started at byte started) and
    the effects `also` taken away first (without_music), so a soft effect
    over a busy bar is told as surely as over a quiet one. The correlation
    with everything left in is printed too. The effects `not_with` must not
    be heard in the same capture: looked for once the sought effect is taken
    away as well, where what is left is the copy's small errors (an effect's
    shape echoes them at 0.35 at most), so one counts as heard where it fits
    as a heard one does."""
    capture = s.sound(start, seconds)
    over, _ = effects.find(name, capture)
    print("%s: %s correlates at %.2f with the music left in" % (label, name, over))
    left, sought = without_music(music, track, started, start, capture, effects, name, also, with_sought=True)
    at = expect_effect(effects, name, left, label, within=within, sent=sent)
    rest = [v - w for v, w in zip(left, sought)]
    for other in not_with:
        heard, where = effects.find(other, rest)
        print("%s: %s correlates at %.2f at %.3f s with the music and the %s taken away" % (
            label, other, heard, where, name))
        check(heard < EFFECT_FOUND, "%s: the %s effect is heard too (correlation %.2f at %.3f s)"
              % (label, other, heard, where))
    return at


def expect_no_effect(effects, capture, label):
    for name in effects.heads:
        found, at = effects.find(name, capture)
        check(found < EFFECT_ABSENT, "%s: the %s effect seems heard (correlation %.2f at %.3f s)"
              % (label, name, found, at))


FIGHT_SOUNDS = ("swing", "hit", "boss", "hurt")


def expect_no_fight_sound(effects, capture, label):
    for name in FIGHT_SOUNDS:
        found, at = effects.find(name, capture)
        print("%s: %s correlates at %.2f at %.3f s" % (label, name, found, at))
        check(found < EFFECT_ABSENT, "%s: the %s effect seems heard (correlation %.2f at %.3f s)"
              % (label, name, found, at))


# ---------------------------------------------------------------- music by its own samples

TRACK_SPAN = 1.5      # seconds then compared sample by sample
TRACK_FOUND = 0.8     # normalised correlation of the track that plays (seen: 0.94 to 1.00)
TRACK_ABSENT = 0.4    # the most any other track may reach where it fits best (seen: 0.24)
START_SLACK = 1.5     # seconds the capture may lag behind the screen (the mixer's own thread)
TRACK_SLACK = 0.5     # seconds around a playing track's place searched for every track
TRACK_PLACE = 0.01    # seconds the playing track may sit off the place it must have reached
LOCATE_PEAKS = 16     # coarse candidates for a track's place, each then scored piece by piece
LEVEL_SPAN = 0.05     # seconds over which the coarse search evens out the loudness
TRACK_PIECE = 0.1     # seconds: a track is judged by the median of its pieces this long
REPEAT_GAP = 0.2      # seconds between two stretches of a track that may both be its beginning
DECIMATE = 16         # the search runs on sums of 16 frames before it is refined frame by frame


class Music:
    """The four music files of the data folder as their own samples, found in
    a capture as the library's mixer plays them (see as_mixed): the track
    that plays correlates at 0.94 to 1.00 (an effect heard over it lowers
    that), any other track's best stretch at 0.24 at most, however alike the
    tracks sound."""

    def __init__(self, data_dir, tracks=TRACKS):
        self.paths, self.lengths = {}, {}
        for name, file_name in tracks.items():
            path = os.path.join(data_dir, file_name)
            with wave.open(path, "rb") as w:
                check(w.getframerate() == 32000 and w.getsampwidth() == 2 and w.getnchannels() == 2,
                      "%s is not 16-bit stereo at 32 kHz" % file_name)
                self.paths[name], self.lengths[name] = path, w.getnframes()

    def played(self, name, position, count):
        """count captured frames of the track as the mixer plays it from
        `position` in its own samples (read from the file only there: a
        whole track takes a loaded machine a minute in Python)."""
        first = math.floor(position)
        need = int(count * MIXER_STEP_32K) + 2
        total = self.lengths[name]
        mono = []
        with wave.open(self.paths[name], "rb") as w:
            at = first % total
            while len(mono) < need:  # the loop wraps round
                w.setpos(at)
                frames = array.array("h", w.readframes(min(need - len(mono), total - at)))
                mono.extend((a + b) / 2 for a, b in zip(frames[0::2], frames[1::2]))
                at = 0
        return as_mixed(mono, position - first, count)


def decimated(samples):
    return [sum(samples[i:i + DECIMATE]) for i in range(0, len(samples) - DECIMATE + 1, DECIMATE)]


def levelled(samples, width):
    """samples each divided by the RMS of the `width` samples around it: every
    stretch then weighs the same in a correlation, so a loud effect over the
    music cannot outweigh the stretches where the music is heard alone."""
    prefix = [0.0]
    for v in samples:
        prefix.append(prefix[-1] + v * v)
    half, n = width // 2, len(samples)
    out = []
    for i, v in enumerate(samples):
        a, b = max(0, i - half), min(n, i + half + 1)
        energy = (prefix[b] - prefix[a]) / (b - a)
        out.append(v / math.sqrt(energy) if energy > 0 else 0.0)
    return out


def dot(a, b):
    return sum(map(operator.mul, a, b))


def correlation_at(template, signal, lag):
    """Normalised correlation of template with signal[lag:lag + len(template)]."""
    part = signal[lag:lag + len(template)]
    norm = math.sqrt(dot(template, template) * dot(part, part))
    return dot(template, part) / norm if norm else 0.0


def track_fit(template, signal, lag):
    """The median, over the template's TRACK_PIECE stretches, of their
    normalised correlation with signal from lag on: an effect heard over a few
    pieces (most last 0.1 to 0.3 s) lowers those pieces and leaves the median
    where the music alone puts it. A template shorter than two pieces is
    correlated whole."""
    if len(template) < 2 * int(TRACK_PIECE * SOUND_RATE):
        return correlation_at(template, signal, lag)
    fits = sorted(piece_fits(template, signal, lag))
    return fits[len(fits) // 2]


def piece_fits(template, signal, lag):
    """The normalised correlation of each TRACK_PIECE of template with signal from lag on."""
    n = int(TRACK_PIECE * SOUND_RATE)
    return [correlation_at(template[i:i + n], signal, lag + i) for i in range(0, len(template) - n + 1, n)]


def correlations(template, signal):
    """Normalised correlation of template with each stretch of signal as long
    as it, by lag (through the FFT)."""
    n = 1
    while n < len(signal):
        n *= 2
    c = fft([complex(v) for v in signal] + [0j] * (n - len(signal)))
    h = fft([complex(v) for v in template] + [0j] * (n - len(template)))
    corr = inverse_fft([a * b.conjugate() for a, b in zip(c, h)])
    template_energy = sum(v * v for v in template)
    prefix = [0.0]
    for v in signal:
        prefix.append(prefix[-1] + v * v)
    found = []
    for lag in range(len(signal) - len(template) + 1):
        energy = prefix[lag + len(template)] - prefix[lag]
        found.append(corr[lag].real / math.sqrt(template_energy * energy) if energy > 0 else 0.0)
    return found


def locate(template, signal, last=None):
    """(correlation, lag) of the stretch of signal that fits template best:
    searched on sums of DECIMATE frames (the best LOCATE_PEAKS places), refined frame by frame on the
    template's probes, scored over the whole template (track_fit). Music
    repeats itself: of the stretches that fit about as well as the best and
    lie a phrase (REPEAT_GAP) or more before it, the earliest wins (a track's
    beginning is heard first where it starts). `last`, when given, is the
    latest lag searched."""
    width = int(LEVEL_SPAN * SOUND_RATE) // DECIMATE
    coarse = correlations(levelled(decimated(template), width), levelled(decimated(signal), width))
    last = len(signal) - len(template) if last is None else min(last, len(signal) - len(template))
    peaks = [i for i in range(min(len(coarse), last // DECIMATE + 1))
             if coarse[i] >= max(coarse[max(0, i - 1):i + 2])]
    # Three 50 ms probes, 0.5 s apart where the template is that long: the
    # median of their fits refines a place even where an effect covers one.
    probe = SOUND_RATE // 20
    probes = [at for at in range(0, len(template) - probe + 1, SOUND_RATE // 2)][:3]

    def refined(at):
        fits = sorted(correlation_at(template[p:p + probe], signal, at + p) for p in probes)
        return fits[len(fits) // 2]

    found = []
    # A loud effect over the music can outscore the true place on the coarse
    # sums: the best LOCATE_PEAKS of them are all scored piece by piece.
    for rough in sorted(peaks, key=lambda i: -coarse[i])[:LOCATE_PEAKS]:
        rough *= DECIMATE
        lag = max(range(max(0, rough - DECIMATE), min(last, rough + DECIMATE) + 1), key=refined)
        found.append((lag, track_fit(template, signal, lag)))
    best_lag, best = max(found, key=lambda f: f[1])
    # Only a repeat a phrase apart counts as earlier: a stretch a few
    # waveform cycles before the best (a held bass note repeats every 10 ms)
    # is the same passage fitted worse, never an earlier start.
    earlier = [(lag, c) for lag, c in found if c >= best - 0.02 and lag < best_lag - REPEAT_GAP * SOUND_RATE]
    lag, c = min(earlier) if earlier else (best_lag, best)
    return c, lag


def track_scores(fit, template, signal, lag, seconds):
    """(piece by piece, whole, seconds) for judge_tracks, from locate's fit at lag."""
    return fit, correlation_at(template, signal, lag), seconds


def judge_tracks(scores, expected, label):
    """scores: {track: (piece by piece, whole, seconds)}, correlations of each
    track where it fits best. The expected track fits piece by piece (an
    effect over a few pieces cannot hide it). Every other one clearly does
    not: it counts as heard only where it fits both piece by piece and as a
    whole, for short pieces of two tracks in one key and tempo can echo each
    other (up to 0.35) where the whole stretches do not (0.25 at most), and a
    track that plays fits both."""
    print("%s: %s" % (label, ", ".join("%s %.3f (whole %.3f) at %+.3f s" % (name, c, whole, at)
                                       for name, (c, whole, at)
                                       in sorted(scores.items(), key=lambda item: -item[1][0]))))
    found = scores[expected][0]
    other, name = max((min(c, whole), n) for n, (c, whole, _) in scores.items() if n != expected)
    check(found >= TRACK_FOUND, "%s: the %s track is not heard (correlation %.3f, at least %.2f needed)"
          % (label, expected, found, TRACK_FOUND))
    check(other <= TRACK_ABSENT, "%s: the %s track fits the sound too (correlation %.3f, at most %.2f allowed)"
          % (label, name, other, TRACK_ABSENT))


def expect_track_start(s, music, expected, mark, seen, label):
    """The expected track starts from its beginning between the capture's
    byte mark (taken before the event) and byte seen (taken once the screen
    showed the event) give or take START_SLACK, and the TRACK_SPAN seconds
    from there are its own samples; no other track's beginning fits there or
    anywhere near. Returns the capture's byte at which the track started."""
    within = (seen - mark) / SOUND_BYTES_PER_SECOND + START_SLACK
    window = s.sound(mark, within + TRACK_SPAN)
    scores = {}
    for name in music.paths:
        played = music.played(name, 0, int(TRACK_SPAN * SOUND_RATE))
        fit, lag = locate(played, window, int(within * SOUND_RATE))
        scores[name] = track_scores(fit, played, window, lag, lag / SOUND_RATE)
        if name == expected and fit < TRACK_FOUND:  # for the reader of a failure: where it went astray
            print("%s: the %s track's pieces there fit %s" % (label, name, " ".join(
                "%.2f" % c for c in piece_fits(played, window, lag))))
    judge_tracks(scores, expected, label + " (start after the event)")
    return mark + int(round(scores[expected][2] * SOUND_RATE)) * 4


def expect_track_playing(s, music, expected, started, start, seconds, label):
    """The capture from byte start on is the expected track at the place it
    has reached since it started at byte `started` (its loop wrapped), within
    TRACK_PLACE seconds; no other track fits anywhere within TRACK_SLACK
    seconds of that place."""
    piece = s.sound(start, seconds)
    place = (start - started) // 4 * MIXER_STEP_32K
    slack = int(TRACK_SLACK * SOUND_RATE)
    scores = {}
    for name in music.paths:
        track = music.played(name, place - slack * MIXER_STEP_32K, len(piece) + 2 * slack)
        fit, lag = locate(piece, track)
        scores[name] = track_scores(fit, piece, track, lag, (lag - slack) / SOUND_RATE)
    judge_tracks(scores, expected, "%s (%.1f s into the track)" % (label, place / 32000))
    off = scores[expected][2]
    check(abs(off) <= TRACK_PLACE, "%s: the %s track plays %.0f ms off the place it must have reached"
          % (label, expected, 1000 * off))


def expect_unclipped(s, start, end, label):
    """No sample of the capture between two marks sits at full scale."""
    with open(s.sound_path, "rb") as f:
        f.seek(start)
        raw = f.read(end - start)
    values = struct.unpack("<%dH" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
    low, high = min(values), max(values)
    print("%s: captured samples from %d to %d (silence 32768)" % (label, low, high))
    check(low > 0 and high < 65535, "%s: the mix reaches full scale (%d .. %d)" % (label, low, high))
