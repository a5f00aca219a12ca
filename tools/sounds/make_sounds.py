#!/usr/bin/env python3
"""Synthesises the seven alarm sounds of the reminders into web/public/sounds.

The default "bubble.wav" is a 2.1-second stereo 44.1 kHz recording-like WAV; the others are
short MP3s encoded with Debian's `lame`. Everything is made from sine partials and envelopes
here, so the sounds are ours and reproducible: run `tools/sounds/make_sounds.sh` after a change.
"""
import math
import struct
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

RATE = 44100


def note(freq, start, length, partials=((1, 1.0),), decay=4.0, attack=0.005):
    """One struck note: summed partials (ratio, gain) under a fast attack and exponential decay."""
    return (freq, start, length, partials, decay, attack)


def render(notes, seconds, pan=0.0, sweep=0.0):
    total = int(seconds * RATE)
    left = [0.0] * total
    right = [0.0] * total
    for freq, start, length, partials, decay, attack in notes:
        first = int(start * RATE)
        count = min(int(length * RATE), total - first)
        phases = [0.0] * len(partials)
        for i in range(count):
            t = i / RATE
            env = min(1.0, t / attack) * math.exp(-decay * t)
            # A small upward glide makes a struck note sound like a drop of water.
            f = freq * (1 + sweep * (1 - math.exp(-t * 40)))
            s = 0.0
            for k, (ratio, gain) in enumerate(partials):
                phases[k] += 2 * math.pi * f * ratio / RATE
                s += gain * math.sin(phases[k])
            s *= env
            left[first + i] += s * (1 - pan)
            right[first + i] += s * (1 + pan)
    # Fade the last 30 ms so no sound ends in a click, then normalise to -3 dBFS.
    fade = int(0.03 * RATE)
    for i in range(fade):
        g = i / fade
        left[total - 1 - i] *= g
        right[total - 1 - i] *= g
    peak = max(max(map(abs, left)), max(map(abs, right)), 1e-9)
    scale = 0.7 / peak
    return [x * scale for x in left], [x * scale for x in right]


def write_wav(path, channels, rate=RATE):
    left, right = channels
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = bytearray()
        for a, b in zip(left, right):
            frames += struct.pack("<hh", int(a * 32767), int(b * 32767))
        out.writeframes(bytes(frames))


BELL = ((1, 1.0), (2.76, 0.35), (5.4, 0.12))
PIANO = ((1, 1.0), (2, 0.45), (3, 0.2), (4, 0.1))
GLASS = ((1, 1.0), (3, 0.15))

SOUNDS = {
    # 叮咚: two water-drop notes, the second lower, slightly apart in the stereo image.
    "bubble.wav": ([note(1318.5, 0.0, 1.0, GLASS, 5.0), note(1046.5, 0.32, 1.7, GLASS, 3.2)], 2.1, 0.08),
    "soft-bell-ding.mp3": ([note(880.0, 0.0, 3.0, BELL, 1.6)], 3.0, 0.0),
    "notification.mp3": ([note(1046.5, 0.0, 0.5, GLASS, 8), note(1568.0, 0.18, 1.8, GLASS, 4)], 2.0, 0.0),
    "notification-piano.mp3": (
        [note(f, 0.16 * i, 3.2 - 0.16 * i, PIANO, 1.8) for i, f in enumerate((523.3, 659.3, 784.0, 1046.5))],
        4.0,
        0.0,
    ),
    "notification-tone.mp3": (
        [note(f, 0.28 * i, 2.2, BELL, 2.4) for i, f in enumerate((784.0, 987.8, 1174.7, 1568.0))],
        3.0,
        0.0,
    ),
    "new-notification-027.mp3": ([note(1760.0, 0.14 * i, 1.2, GLASS, 6) for i in range(3)], 2.5, 0.0),
    "new-notification-032.mp3": ([note(659.3, 0.0, 1.0, PIANO, 3), note(987.8, 0.25, 2.6, PIANO, 2)], 3.0, 0.0),
}


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    for name, (notes, seconds, pan) in SOUNDS.items():
        channels = render(notes, seconds, pan, sweep=0.04 if name == "bubble.wav" else 0.0)
        if name.endswith(".wav"):
            write_wav(out / name, channels)
            continue
        with tempfile.TemporaryDirectory() as tmp:
            raw = Path(tmp) / "sound.wav"
            write_wav(raw, channels)
            subprocess.run(
                ["lame", "--quiet", "-m", "m", "-b", "64", "--resample", "44.1", raw, out / name],
                check=True,
            )


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "web/public/sounds")
