#!/usr/bin/env python3
"""Whether an X window shows the icon drawn in a PNG file: window_icon.py WINDOW PNG.

Reads the window's _NET_WM_ICON (width, height, then a word a pixel: alpha, red, green, blue
from the top byte down) and compares the image of the PNG's size with the PNG pixel for pixel,
a pixel of no alpha standing for any colour. Prints the sizes the window has; exit 1 when the
image is missing or differs.
"""
import re
import subprocess
import sys

window, png = sys.argv[1], sys.argv[2]
text = subprocess.run(["xprop", "-notype", "-id", window, "32c", "_NET_WM_ICON"],
                      capture_output=True, text=True).stdout
words = [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\d+", text.split("=", 1)[-1])]
images, i = {}, 0
while i + 2 <= len(words):
    w, h = words[i], words[i + 1]
    images[(w, h)] = [word & 0xFFFFFFFF for word in words[i + 2:i + 2 + w * h]]
    i += 2 + w * h
size = tuple(int(v) for v in subprocess.run(["identify", "-format", "%w %h", png],
                                             capture_output=True, text=True).stdout.split())
drawn = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], capture_output=True).stdout
want = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in zip(*[iter(drawn)] * 4)]
shown = images.get(size)
same = shown is not None and len(shown) == len(want) and all(
    s == t or (s >> 24 == 0 and t >> 24 == 0) for s, t in zip(shown, want))
print("   icons of %s; the %d x %d one is %s" % (
    ", ".join("%dx%d" % s for s in sorted(images)) or "none", size[0], size[1],
    "as drawn" if same else "not as drawn"))
sys.exit(0 if same else 1)
