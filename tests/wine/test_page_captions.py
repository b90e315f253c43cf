"""The three settings pages under Wine: every label and button shows its
whole caption in the font Wine gives the page (nothing clipped)."""

import os
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402
from hostscript import run_script  # noqa: E402
from test_kassin import MISSING_PORT, opened  # noqa: E402

PAGES = [
    ("rivona.dll", "create AddIn.Rivona\ninit\n"),
    ("dislet.dll", "create AddIn.AddInDisplay\ninit\n"),
    ("kassin.dll", opened(MISSING_PORT)),
]

CONTROL = re.compile(r'^control: +(\d+) (\w+) "(.*)" at -?\d+,-?\d+ (\d+)x\d+ .*text-width=(\d+)$')
CHECK_BOX = 16    # the box and its gap before a check box's caption
BUTTON_EDGE = 4   # a push button's border and focus frame, both sides
LABEL_SPARE = 1   # a glyph's overhang past its advance: a caption that fills its label exactly loses a column


def captions(dump: list[str]) -> list[tuple[int, str, str, int, int, bool]]:
    """(id, class, text, width, text width, is a check box) of every control with a caption."""
    found = []
    for line in dump:
        m = CONTROL.match(line)
        if m:
            found.append((int(m[1]), m[2], m[3], int(m[4]), int(m[5]), " checked=" in line))
    return found


def room(cls: str, width: int, check_box: bool) -> int:
    if cls.lower() != "button":
        return width - LABEL_SPARE
    return width - (CHECK_BOX if check_box else BUTTON_EDGE)


class PageCaptions(unittest.TestCase):
    def test_no_page_clips_a_caption(self):
        env = current()
        for library, create in PAGES:
            with self.subTest(library=library):
                self.assertEqual(env.regsvr32(Path(env.dist) / library), 0)
                run = run_script(create + "page-create\npage-dump\npage-close\nshutdown\nrelease\n")
                self.assertEqual(run.errors(), [], run.text)
                found = captions(run.answers("page-dump"))
                self.assertGreaterEqual(len(found), 2, run.text)
                clipped = [f'{id_} {cls} "{text}": {tw} px of text in {room(cls, w, box)} px'
                           for id_, cls, text, w, tw, box in found if tw > room(cls, w, box)]
                self.assertEqual(clipped, [], run.text)


if __name__ == "__main__":
    unittest.main()
