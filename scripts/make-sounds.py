#!/usr/bin/env python3
"""Synthesises the game's sound files into data/sounds/ (16-bit mono WAV, 48 kHz).

Each sound is a few lines of additive or noise synthesis below. Every file is normalised to a
peak of PEAK (about -4 dBFS), so that two or three sounds at once stay under the engine's soft
limiter, and none of them clips on its own. Run it after changing a sound:

    scripts/make-sounds.py [--out DIR]
"""
import argparse
import math
import os
import random
import struct
import wave

RATE = 48000
PEAK = 0.62


def env(t, attack, decay):
    """A fast attack and an exponential decay."""
    return (1 - math.exp(-t / attack)) * math.exp(-t / decay)


def tone(seconds, fn):
    return [fn(i / RATE) for i in range(int(seconds * RATE))]


def fade_out(s, ms=8):
    n = min(len(s), int(RATE * ms / 1000))
    for i in range(n):
        s[len(s) - n + i] *= 1 - (i + 1) / n
    return s


def mix(*parts):
    n = max(len(p) for p, _ in parts)
    out = [0.0] * n
    for p, at in parts:
        off = int(at * RATE)
        for i, v in enumerate(p):
            if off + i < n:
                out[off + i] += v
            else:
                out.append(v)
    return out


def note(freq, seconds, decay, harmonics=((1, 1.0),), attack=0.002):
    return tone(seconds, lambda t: env(t, attack, decay) *
                sum(a * math.sin(2 * math.pi * freq * h * t) for h, a in harmonics))


def recruit():
    # Two quick rising blips: someone new joins.
    a = note(660, 0.09, 0.04, ((1, 1), (2, 0.3)))
    b = note(990, 0.16, 0.06, ((1, 1), (2, 0.3)))
    return mix((a, 0), (b, 0.07))


def gem():
    # A glassy sparkle: high partials that ring briefly.
    return mix((note(1568, 0.35, 0.12, ((1, 1), (2.0, 0.25), (3.01, 0.12))), 0),
               (note(2349, 0.3, 0.08, ((1, 0.6),)), 0.04))


def hit():
    # A dull knock: a falling low sine under a short burst of filtered noise.
    rnd = random.Random(3)
    low = 0.0
    out = []
    phase = 0.0
    for i in range(int(0.28 * RATE)):
        t = i / RATE
        f = 60 + 140 * math.exp(-t / 0.03)
        phase += 2 * math.pi * f / RATE
        low += 0.25 * (rnd.uniform(-1, 1) - low)
        out.append(math.sin(phase) * env(t, 0.001, 0.08) + 0.6 * low * env(t, 0.001, 0.025))
    return out


def fall():
    # A whistle sliding down: the group misses the pole.
    out, phase = [], 0.0
    seconds = 0.9
    for i in range(int(seconds * RATE)):
        t = i / RATE
        f = 1200 * (200 / 1200) ** (t / seconds)
        phase += 2 * math.pi * f / RATE
        out.append((math.sin(phase) + 0.2 * math.sin(2 * phase)) * min(1, t / 0.02) * (1 - t / seconds) ** 0.5)
    return out


def multiplier():
    # A marimba-like pluck on C5; each step of the staircase plays it a tone higher.
    return note(523.25, 0.4, 0.11, ((1, 1), (4.0, 0.25), (10.0, 0.05)), attack=0.001)


def clear():
    # A bright arpeggio up to the octave and a held chord.
    parts = []
    for k, f in enumerate((523.25, 659.25, 783.99, 1046.5)):
        parts.append((note(f, 0.9 - 0.1 * k, 0.35, ((1, 1), (2, 0.35), (3, 0.1))), 0.11 * k))
    for f in (523.25, 659.25, 783.99):
        parts.append((note(f, 1.1, 0.5, ((1, 0.5), (2, 0.15))), 0.5))
    return mix(*parts)


def failure():
    # Three notes down a minor line, the last one sagging.
    parts = []
    for k, f in enumerate((392.0, 349.23, 311.13)):
        parts.append((note(f, 0.4, 0.2, ((1, 1), (3, 0.3), (5, 0.1))), 0.22 * k))
    last, phase = [], 0.0
    for i in range(int(0.8 * RATE)):
        t = i / RATE
        f = 293.66 * (1 - 0.06 * t)
        phase += 2 * math.pi * f / RATE
        last.append((math.sin(phase) + 0.3 * math.sin(3 * phase)) * env(t, 0.004, 0.35))
    parts.append((last, 0.66))
    return mix(*parts)


SOUNDS = {"recruit": recruit, "gem": gem, "hit": hit, "fall": fall, "multiplier": multiplier, "clear": clear,
          "failure": failure}


def write(path, samples):
    peak = max(abs(v) for v in samples) or 1
    samples = fade_out([v * PEAK / peak for v in samples])
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(v * 32767))) for v in samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "data", "sounds"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make in SOUNDS.items():
        write(os.path.join(args.out, name + ".wav"), make())


if __name__ == "__main__":
    main()
