"""The Python module against plughost render, and its refusals of bad input."""
import os
import subprocess
import tempfile

import numpy as np
import pytest
from PIL import Image

import kelvorin

LINES = ["12 -8 30 140", "0 0 0 100", "0 0 90 100", "0.25 -3.75 17.5 12", "-1000.5 2000 -45 250",
         "3 1 123456.789 73", "0 0 30 0", "0 0 30 nan"]


def picture(height, width, seed=3):
    """Straight RGBA with opaque, transparent and partly transparent parts."""
    rng = np.random.default_rng(seed)
    a = rng.integers(0, 256, size=(height, width, 4), dtype=np.uint8)
    a[:, ::5, 3] = 0
    a[:, 1::5, 3] = 255
    return a


def plughost_render(pixels, line, size=None):
    plughost = os.environ.get("KV_PLUGHOST", "")
    if not os.access(plughost, os.X_OK):
        pytest.skip("no plughost of a linux32 build at " + repr(plughost))
    with tempfile.TemporaryDirectory() as folder:
        src, out = os.path.join(folder, "in.png"), os.path.join(folder, "out.png")
        Image.fromarray(pixels, "RGBA").save(src)
        args = [plughost, "render", src, out, "--params", line]
        if size:
            args += ["--size", "%dx%d" % size]
        subprocess.run(args, check=True, capture_output=True)
        return np.asarray(Image.open(out).convert("RGBA"))


@pytest.mark.parametrize("line", LINES)
@pytest.mark.parametrize("shape", [(33, 48), (17, 5), (1, 1)])
def test_equals_plughost_render(line, shape):
    pixels = picture(*shape)
    assert np.array_equal(kelvorin.render(pixels, line), plughost_render(pixels, line))


def test_size_equals_plughost_render():
    pixels = picture(20, 30)
    got = kelvorin.render(pixels, "2 1 30 80", size=(41, 13))
    assert got.shape == (13, 41, 4)
    assert np.array_equal(kelvorin.render(pixels, "2 1 30 80", size=[np.int64(41), 13]), got)
    assert np.array_equal(got, plughost_render(pixels, "2 1 30 80", size=(41, 13)))


def test_keywords_stand_for_the_line():
    pixels = picture(24, 32)
    assert np.array_equal(kelvorin.render(pixels, offset_x=12, offset_y=-8, angle=30, zoom=140),
                          kelvorin.render(pixels, "12 -8 30 140"))
    # Fields that do not scan keep 0, 0, 0, 100, as the plug-in reads them.
    assert np.array_equal(kelvorin.render(pixels, "4 x 7 50"), kelvorin.render(pixels, offset_x=4))


def test_strided_views_render_as_their_copies():
    pixels = picture(30, 40)
    # Contiguous, but starting at an odd address: premultiplied bytes are read where they are.
    shifted = np.frombuffer(b"\0" + pixels.tobytes(), np.uint8, offset=1).reshape(pixels.shape)
    for view in (pixels[::-1], pixels[:, ::2], pixels[3:20, 5:33], pixels.transpose(1, 0, 2), shifted):
        for premultiplied in (False, True):
            assert np.array_equal(kelvorin.render(view, "1 2 30 90", premultiplied=premultiplied),
                                  kelvorin.render(np.ascontiguousarray(view), "1 2 30 90",
                                                  premultiplied=premultiplied))


def test_threads_do_not_change_the_bytes():
    pixels = picture(37, 29)
    one = kelvorin.render(pixels, "1.5 -2 33 120", threads=1)
    for threads in (2, 7, 64, None):
        assert np.array_equal(kelvorin.render(pixels, "1.5 -2 33 120", threads=threads), one)


def test_premultiplied_skips_the_conversions():
    pixels = picture(16, 24)
    alpha = pixels[:, :, 3:4].astype(np.uint32)
    premultiplied = ((pixels.astype(np.uint32) * alpha + 127) // 255).astype(np.uint8)
    premultiplied[:, :, 3] = pixels[:, :, 3]
    got = kelvorin.render(premultiplied, "0 0 0 100", premultiplied=True)
    assert np.array_equal(got, premultiplied)  # an even size at zoom 100 copies exactly


def test_the_input_is_left_alone():
    pixels = picture(10, 12)
    before = pixels.copy()
    out = kelvorin.render(pixels, "0 0 0 100")
    assert np.array_equal(pixels, before) and out is not pixels


@pytest.mark.parametrize("call, error, words", [
    (lambda a: kelvorin.render(a.astype(np.float32)), TypeError, "dtype uint8"),
    (lambda a: kelvorin.render(a.astype(np.uint16)), TypeError, "dtype uint8"),
    (lambda a: kelvorin.render(a.tolist()), TypeError, "numpy array"),
    (lambda a: kelvorin.render(a[:, :, :3]), ValueError, "shape"),
    (lambda a: kelvorin.render(a[:, :, 0]), ValueError, "shape"),
    (lambda a: kelvorin.render(np.zeros((16385, 1, 4), np.uint8)), ValueError, "larger"),
    (lambda a: kelvorin.render(a, "1 2 x", strict=True), ValueError, "only in part"),
    (lambda a: kelvorin.render(a, 12), TypeError, "parameter line"),
    (lambda a: kelvorin.render(a, size=(0, 5)), ValueError, "size"),
    (lambda a: kelvorin.render(a, size=(5,)), ValueError, "size"),
    (lambda a: kelvorin.render(a, size=[5, 2.5]), TypeError, "size"),
    (lambda a: kelvorin.render(a, size="5x5"), TypeError, "size"),
    (lambda a: kelvorin.render(a, size=(2**70, 5)), ValueError, "size"),
    (lambda a: kelvorin.render(a, threads=0), ValueError, "threads"),
    (lambda a: kelvorin.render(a, threads=1.5), TypeError, "threads"),
])
def test_bad_input_raises_a_clear_error(call, error, words):
    with pytest.raises(error, match=words):
        call(picture(4, 6))


def test_help_describes_the_call():
    doc = kelvorin.render.__doc__
    for word in ("params", "premultiplied", "threads", "strict", "GIL", "TypeError", "ValueError"):
        assert word in doc
