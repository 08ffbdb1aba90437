#!/usr/bin/python3
"""Makes the small real images the image recognition is tested on
(tools/images/image_format_test.cc), with Pillow (Debian python3-pil).
Each file is named NAME_WIDTHxHEIGHT.EXT: the test reads the size it must
find from the name.  Run it from anywhere; it writes beside itself."""
import io
import os

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))


def picture(mode, width, height):
    image = Image.new(mode, (width, height))
    for x in range(width):
        for y in range(height):
            value = (x * 7 + y * 13) % 256
            if mode in ("RGB",):
                image.putpixel((x, y), (value, 255 - value, (x * y) % 256))
            elif mode == "RGBA":
                image.putpixel((x, y), (value, 255 - value, 0, 128))
            else:
                image.putpixel((x, y), value % (2 if mode == "1" else 256))
    return image


def save(name, image, **options):
    width, height = image.size
    base, ext = name.rsplit(".", 1)
    path = os.path.join(here, f"{base}_{width}x{height}.{ext}")
    image.save(path, **options)


# The size the Games Explorer recommends; plain bands keep the file small.
box = Image.new("RGB", (256, 256), (40, 90, 160))
box.paste((200, 60, 30), (0, 96, 256, 160))
save("box.png", box, optimize=True)
save("palette.png", picture("P", 33, 7))
save("grey.gif", picture("L", 300, 2))
save("bitmap.bmp", picture("RGB", 5, 3))
save("mono.bmp", picture("1", 17, 9))
save("jfif.jpg", picture("RGB", 37, 21), quality=50)
save("progressive.jpg", picture("L", 64, 48), quality=50, progressive=True)
exif = Image.Exif()
exif[0x010F] = "Quorvane"  # Make
save("exif.jpg", picture("RGB", 19, 300), quality=50, exif=exif.tobytes())
save("little.tif", picture("L", 70000 // 1000, 3))
save("wide.tif", picture("1", 1000, 1), compression="packbits")
