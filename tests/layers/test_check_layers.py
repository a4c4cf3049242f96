"""The layer check on small trees of its own: what it lets through and what it names."""

import os
import shutil
import tempfile
import textwrap
import unittest

import check_layers

TABLE = """\
# Contributing

## Where things live

| folder | what | may use |
|---|---|---|
| `low/` | the bottom | — (POSIX only) |
| `mid/` | the middle | `low` |
| `mid/window/` | the middle's window | `mid`, `Qt` |
| `top/` | the top | `*`, `Qt` |

## Tests
"""


class LayerCheckTest(unittest.TestCase):
    def tree(self, files, table=TABLE):
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(shutil.rmtree, root)
        files = dict(files, **{"CONTRIBUTING.md": table})
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(textwrap.dedent(text))
        return root

    def test_allowed_includes_pass(self):
        root = self.tree({
            "low/a.h": '#include <vector>\n',
            "mid/b.cpp": '#include "mid/b.h"\n#include "low/a.h"\n',
            "mid/window/w.cpp": '#include <QWidget>\n#include "mid/b.h"\n',
            "top/main.cpp": '#include "mid/window/w.h"\n#include "low/a.h"\n#include <QtCore/QObject>\n',
            "build-x/ignored.cpp": '#include "top/main.h"\n',
        })
        self.assertEqual(check_layers.check(root), [])

    def test_each_break_is_named_with_file_and_line(self):
        root = self.tree({
            "low/a.cpp": '#include "low/a.h"\n#include "mid/b.h"\n',
            "mid/b.h": '#pragma once\n#include <QString>\n',
            "mid/c.cpp": '#include "mid/window/w.h"\n',
            "stray/d.cpp": '\n',
        })
        breaks = check_layers.check(root)
        self.assertIn('low/a.cpp:2: low/ may not include "mid/b.h" of mid/ (it may use: nothing)',
                      breaks)
        self.assertIn("mid/b.h:2: mid/ may not include Qt's <QString> (it may use: low)", breaks)
        # A subfolder with a row of its own is not part of its parent's row.
        self.assertTrue(any(b.startswith("mid/c.cpp:1: mid/ may not include") for b in breaks),
                        breaks)
        self.assertIn("stray/d.cpp: its folder has no row in CONTRIBUTING.md's layer table",
                      breaks)
        self.assertEqual(len(breaks), 4, breaks)

    def test_a_table_naming_an_unknown_folder_is_refused(self):
        root = self.tree({}, table=TABLE.replace("`low` |", "`lwo` |"))
        with self.assertRaisesRegex(check_layers.TableError, "mid/ may use lwo"):
            check_layers.check(root)

    def test_main_exits_nonzero_on_a_break(self):
        root = self.tree({"low/a.cpp": '#include "top/t.h"\n'})
        self.assertEqual(check_layers.main(["check_layers.py", root]), 1)


if __name__ == "__main__":
    unittest.main()
