#!/usr/bin/env python3
"""Photos as cameras store them, made by PIL (Debian's python3-pil): one 32 x 16 picture of
four colours saved with each of the eight Exif orientations, in both byte orders, a JFIF
density of 300 x 150 dots an inch, and PIL's own reading of each the right way up
(ImageOps.exif_transpose) beside it as a PNG. One more carries an sRGB ICC profile.

usage: make_oriented_photos.py FOLDER"""
import os
import sys

from PIL import Image, ImageCms, ImageOps

# Quarters of 16 x 8, whole blocks of 8 x 8, so the colours come back nearly exact.
QUARTERS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]  # top left, top right, bottom left, bottom right


def stored_picture():
    im = Image.new("RGB", (32, 16))
    px = im.load()
    for y in range(16):
        for x in range(32):
            px[x, y] = QUARTERS[(y >= 8) * 2 + (x >= 16)]
    return im


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    im = stored_picture()
    for endian, tag in (("<", "ii"), (">", "mm")):
        for orientation in range(1, 9):
            exif = Image.Exif()
            exif.endian = endian
            exif[0x0112] = orientation
            name = os.path.join(folder, "%s_%d.jpg" % (tag, orientation))
            im.save(name, quality=95, subsampling=0, exif=exif.tobytes(), dpi=(300, 150))
            with Image.open(name) as photo:
                ImageOps.exif_transpose(photo).convert("RGBA").save(name[:-4] + "_pil.png")
    profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    im.save(os.path.join(folder, "icc.jpg"), quality=95, subsampling=0, icc_profile=profile)
    with open(os.path.join(folder, "icc.icc"), "wb") as f:
        f.write(profile)


if __name__ == "__main__":
    main()
