"""Every curl example of docs/api.md against a live desk: each ```sh block
that calls curl runs as it stands (DESK, CODE, TOKEN and request.txt set up
as the page says), and its output matches the block after it: a JSON answer with
the same members (and the same "error" or "verdict"), or the same text.

    desk_api_docs_test.py --tallyvar PATH --doc docs/api.md
"""
import argparse
import json
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desk_kit import Desk, Scratch  # noqa: E402

OPTIONS = None


def examples(doc):
    """(shell text, expected kind, expected text) for each curl example, in order."""
    blocks = re.findall(r"```(\w+)\n(.*?)```", doc, re.S)
    found = []
    for i, (kind, text) in enumerate(blocks):
        if kind == "sh" and "curl " in text:
            expected = blocks[i + 1] if i + 1 < len(blocks) and blocks[i + 1][0] in ("json", "text") else None
            found.append((text, expected))
    return found


class ApiExamples(unittest.TestCase):
    def test_every_example_runs_and_answers_as_shown(self):
        with open(OPTIONS.doc) as f:
            cases = examples(f.read())
        self.assertGreaterEqual(len(cases), 4)
        scratch = Scratch(OPTIONS.tallyvar)
        desk = Desk(scratch)
        try:
            code = scratch.entitle(machines=2)
            with open(os.path.join(scratch.dir, "request.txt"), "w") as f:
                f.write(scratch.fingerprint())
            token = scratch.token("docs", "staff")
            # The examples' own tallyvar calls reach the desk's register.
            env = dict(os.environ, DESK=desk.url, CODE=code, TOKEN=token, TALLYVAR_REGISTER=scratch.register,
                       PATH=os.path.dirname(os.path.abspath(OPTIONS.tallyvar)) + os.pathsep + os.environ["PATH"])
            for shell, expected in cases:
                done = subprocess.run(["sh", "-ec", shell], cwd=scratch.dir, env=env, capture_output=True, text=True)
                self.assertEqual(0, done.returncode, shell + done.stderr + done.stdout)
                if expected is None:
                    continue
                kind, text = expected
                if kind == "json":
                    got = json.loads(done.stdout)
                    shown = json.loads(text.replace('"LICENCE:[\\n...]\\n"', '""'))
                    self.assertEqual(sorted(shown), sorted(got), shell)
                    for member in ("error", "verdict"):
                        if member in shown:
                            self.assertEqual(shown[member], got[member], shell)
                else:
                    self.assertEqual(text.strip(), done.stdout.strip(), shell)
        finally:
            self.assertEqual(0, desk.stop())
            scratch.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallyvar", required=True)
    parser.add_argument("--doc", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
