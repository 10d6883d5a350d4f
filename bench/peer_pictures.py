#!/usr/bin/python3
"""Writes the 4096 x 4096 picture that compresses well for the reading benchmarks: smooth
gradients and large flat areas, as animation frames have, in an 8-bit RGB PNG at PIL's
defaults (about 0.3 MB)."""
import sys

import numpy as np
from PIL import Image

n = 4096
y, x = np.mgrid[0:n, 0:n].astype(np.float32)
picture = np.stack([x / n * 255, y / n * 255, (x + y) / (2 * n) * 255], axis=-1)
picture[(x - n * 0.6) ** 2 + (y - n * 0.4) ** 2 < (n * 0.22) ** 2] = (230, 180, 40)
picture[(y > n * 0.75) & (y < n * 0.9)] = (20, 90, 160)
picture[(x > n * 0.1) & (x < n * 0.3) & (y > n * 0.1) & (y < n * 0.5)] = (250, 250, 250)
Image.fromarray(picture.astype(np.uint8), "RGB").save(sys.argv[1])
