"""The shell's splash window, served from its own origin, in Persian and English."""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

import harness

SHELL = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("ZELVO_SHELL", "")
SPLASH = (640, 400)
ICON = (112, 112)
STILL = (0, 0, 640, 330)  # above the moving bar
# A panel page that never reports ready keeps the splash up to its time limit.
PANEL = ('<!doctype html><html><head><meta charset="utf-8">'
         '<meta name="zelvo-splash" content="manual"><title>panel</title></head>'
         '<body><p>waiting</p></body></html>')


def pixels(path):
    """(width, height, rgb bytes) of a PNG, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return int(size[0]), int(size[1]), raw


def crop(image, box):
    width, _, raw = image
    x0, y0, x1, y1 = box
    return b"".join(raw[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(y0, y1))


def bright(data):
    """How many pixels are near white: the title, the subtitle and the bar."""
    return sum(1 for i in range(0, len(data), 3) if min(data[i], data[i + 1], data[i + 2]) > 235)


def ink_width(image, box):
    """Width of the near-white ink in box: the title's drawn width."""
    x0, y0, x1, y1 = box
    width, _, raw = image
    columns = [x for x in range(x0, x1) if any(
        min(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) > 200 for y in range(y0, y1))]
    return columns[-1] - columns[0] + 1 if columns else 0


def fallback_width(text, folder):
    """The same title in the face WebKit falls back to here (DejaVu Sans Bold, 34 px)."""
    path = os.path.join(folder, "fallback.png")
    subprocess.run(["convert", "-background", "black", "-fill", "white", "-font", "DejaVu-Sans-Bold",
                    "-density", "72", "-pointsize", "34", "label:" + text, path], check=True)
    image = pixels(path)
    return ink_width(image, (0, 0, image[0], image[1]))


def colours(data):
    return {data[i:i + 3] for i in range(0, len(data), 3)}


class Splash(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        self.ctl.set_route("GET", "/app/games", body=PANEL, headers={"Content-Type": "text/html"})
        self.bin = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))

    def fake_reg(self, language_id):
        path = os.path.join(self.bin, "reg")
        with open(path, "w") as f:
            f.write("#!/bin/sh\nprintf '\\r\\nHKEY_CURRENT_USER\\\\Software\\r\\n"
                    "    Installer Language    REG_SZ    %d\\r\\n'\n" % language_id)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def shot(self, name, language_id):
        """Runs the shell and answers its splash window's settled screenshot."""
        self.fake_reg(language_id)
        env = {"PATH": self.bin + os.pathsep + os.environ["PATH"], "LANG": "en_US.UTF-8"}
        with harness.Program([SHELL], extra_env=env) as app:
            splash = harness.wait_until(
                lambda: next((w for w in harness.find_windows(pid=app.pid)
                              if w.is_viewable() and w.geometry()[2:] == SPLASH), None),
                timeout=30, what="the splash window")
            self.assertFalse(splash.has_decorations())
            # The page fades in: wait until the text is drawn in full.
            state = {}

            def settled():
                image = pixels(splash.screenshot(name))
                count = bright(crop(image, STILL))
                painted = max(image[2][:3]) < 120  # the page's dark background, not the bare window
                done = painted and count > 400 and count == state.get("last")
                state["last"] = count
                return image if done else None
            image = harness.wait_until(settled, timeout=7, interval=0.2, what="a settled splash")
            app.stop()
        self.assertEqual(image[:2], SPLASH)
        return image

    def test_icon_and_text_in_both_languages(self):
        persian = self.shot("splash-fa", 1065)
        english = self.shot("splash-en", 1033)
        width, height = SPLASH
        # The icon: centred, above the title; the same pixels in both languages.
        icon_box = ((width - ICON[0]) // 2, 92, (width + ICON[0]) // 2, 92 + ICON[1])
        text_box = (0, 215, width, 315)
        background = colours(crop(persian, (0, 0, 40, 40)))
        icon_fa, icon_en = crop(persian, icon_box), crop(english, icon_box)
        self.assertGreater(len(colours(icon_fa) - background), 50, "no icon drawn")
        self.assertEqual(icon_fa, icon_en)
        # The text follows the language the installer recorded.
        self.assertNotEqual(crop(persian, text_box), crop(english, text_box))
        self.assertGreater(bright(crop(persian, text_box)), 100)
        self.assertGreater(bright(crop(english, text_box)), 100)
        # No Vazirmatn on this machine: a title narrower than the fallback's is
        # drawn in the face the page loaded from the program's own origin.
        title = ink_width(english, (0, 215, width, 275))
        self.assertGreater(title, 60)
        self.assertLess(title, 0.92 * fallback_width("Games", self.bin))


if __name__ == "__main__":
    unittest.main()
