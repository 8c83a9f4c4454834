#!/usr/bin/env python3
"""Clips of our own for the scripted checks, written into the current folder:
  test_clips.py y4m PATH WIDTH HEIGHT FRAMES still|moving
  test_clips.py wav PATH SECONDS RATE
A still clip repeats one picture of diagonal bands; a moving one shifts them 4 pixels a frame.
The sound is two sines in stereo, 16-bit."""
import math
import struct
import sys


def picture(w, h, d):
    return (b"FRAME\n" +
            bytes(((x * 3 + y + d) % 220 + 16) for y in range(h) for x in range(w)) +
            bytes(((x + d) * 2 % 200 + 28) for y in range(h // 2) for x in range(w // 2)) +
            bytes((y * 3 % 200 + 28) for y in range(h // 2) for x in range(w // 2)))


def y4m(path, w, h, frames, moving):
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n" % (w, h))
        still = picture(w, h, 0)
        for n in range(frames):
            f.write(picture(w, h, n * 4) if moving else still)


def wav(path, seconds, rate):
    n = int(seconds * rate)
    data = b"".join(struct.pack("<hh", int(8000 * math.sin(i * 0.05)),
                                int(6000 * math.sin(i * 0.031))) for i in range(n))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) + b"data" +
                struct.pack("<I", len(data)) + data)


if __name__ == "__main__":
    kind, path, *values = sys.argv[1:]
    if kind == "y4m":
        w, h, frames, motion = values
        y4m(path, int(w), int(h), int(frames), motion == "moving")
    elif kind == "wav":
        seconds, rate = values
        wav(path, float(seconds), int(rate))
    else:
        sys.exit("test_clips.py: unknown kind " + kind)
