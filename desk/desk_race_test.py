"""Seats hold under concurrency: 64 activations of new machines at once
against entitlements of one seat each, on SQLite with one desk of many
workers and on a real PostgreSQL server shared by two desks. Exactly one
licence per entitlement; every other request refused as over the limit; the
register's counts agree. Then a desk killed with SIGKILL under load: every
licence a client received is in the register.

    desk_race_test.py --tallyvar PATH --pgserver PATH/pgserver.sh --texts PATH/register_texts
"""
import argparse
import os
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desk_kit import Desk, Scratch, parallel  # noqa: E402

TALLYVAR = None
PGSERVER = None
TEXTS = None
ENTITLEMENTS = 16
CONTENDERS = 4  # new machines per entitlement: 64 requests in all


class SeatRace(unittest.TestCase):
    def race(self, scratch, desks):
        # The orders come from the staff's API: one token, not a process an order.
        token = scratch.token("race", "staff")
        codes = []
        for i in range(ENTITLEMENTS):
            status, _, made = desks[0].staff("POST", "/api/v1/entitlements", token,
                                             {"customer": "Race %d" % i, "product": "Reports", "machines": 1,
                                              "days": 365})
            self.assertEqual(200, status, made)
            codes.append(made["code"])
        machines = scratch.new_machines(ENTITLEMENTS * CONTENDERS)
        work = [(codes[i % ENTITLEMENTS], machines[i]) for i in range(ENTITLEMENTS * CONTENDERS)]
        results = parallel([lambda n=n, code=code, fp=fp: (code, desks[n % len(desks)].activate(fp, code))
                            for n, (code, fp) in enumerate(work)])
        granted = {}
        for result in results:
            self.assertNotIsInstance(result, Exception, result)
            code, (status, answer) = result
            if status == 200:
                self.assertNotIn(code, granted, "two licences for one seat")
                granted[code] = answer["serial"]
            else:
                self.assertEqual((409, "seat-limit"), (status, answer.get("error")), answer)
        self.assertEqual(set(codes), set(granted))
        for entitlement in scratch.entitlements():
            self.assertEqual((1, 1), (entitlement["seats_used"], entitlement["seats"]), entitlement)
        return granted

    def test_sqlite_one_desk_many_workers(self):
        scratch = Scratch(TALLYVAR, texts=TEXTS)
        desk = Desk(scratch, ["--workers", "16"])
        try:
            granted = self.race(scratch, [desk])
            db = sqlite3.connect(scratch.register)
            serials = {row[0] for row in db.execute("SELECT serial FROM licences")}
            db.close()
            self.assertEqual(set(granted.values()), serials)
        finally:
            self.assertEqual(0, desk.stop())
            if os.environ.get("DESK_KEEP"):
                print(desk.log_text())
            scratch.close()

    def test_postgresql_two_desks_one_server(self):
        started = subprocess.run(["sh", PGSERVER, "start"], capture_output=True, text=True)
        if started.returncode != 0:
            self.fail("no PostgreSQL server: " + started.stderr)
        folder, uri = started.stdout.splitlines()[:2]
        scratch = Scratch(TALLYVAR, register=uri, texts=TEXTS)
        desks = []
        try:
            desks = [Desk(scratch, ["--workers", "8"]) for _ in range(2)]
            granted = self.race(scratch, desks)
            done = scratch.run(["register", "list", "--db", uri, "--json"])
            serials = {licence["serial"] for line in done.stdout.decode().splitlines()
                       for licence in __import__("json").loads(line)["licences"]}
            self.assertEqual(set(granted.values()), serials)
        finally:
            for desk in desks:
                self.assertEqual(0, desk.stop())
            scratch.close()
            subprocess.run(["sh", PGSERVER, "stop", folder])


class KilledDesk(unittest.TestCase):
    def test_every_licence_a_client_received_is_in_the_register(self):
        scratch = Scratch(TALLYVAR, texts=TEXTS)
        try:
            code = scratch.entitle(machines=100000)
            fingerprints = scratch.new_machines(120)
            desk = Desk(scratch, ["--workers", "8"])
            received = []
            lock = threading.Lock()
            queue = list(fingerprints)

            def client():
                while True:
                    with lock:
                        if not queue:
                            return
                        fp = queue.pop()
                    try:
                        status, answer = desk.activate(fp, code)
                    except Exception:  # the desk died under it
                        return
                    if status == 200:
                        with lock:
                            received.append(answer["serial"])

            threads = [threading.Thread(target=client) for _ in range(16)]
            for t in threads:
                t.start()
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                with lock:
                    if len(received) >= 20:
                        break
                time.sleep(0.01)
            desk.process.send_signal(signal.SIGKILL)
            for t in threads:
                t.join()
            desk.stop()
            self.assertLess(len(received), len(fingerprints), "the kill came after the load")
            db = sqlite3.connect(scratch.register)
            serials = {row[0] for row in db.execute("SELECT serial FROM licences")}
            linked = db.execute("SELECT count(*) FROM entitlement_licences").fetchone()[0]
            db.close()
            self.assertTrue(set(received) <= serials, set(received) - serials)
            self.assertEqual(len(serials), linked)
            [entitlement] = scratch.entitlements()
            self.assertEqual(len(serials), entitlement["seats_used"])
        finally:
            scratch.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallyvar", required=True)
    parser.add_argument("--pgserver", required=True)
    parser.add_argument("--texts", required=True)
    options, rest = parser.parse_known_args()
    TALLYVAR, PGSERVER, TEXTS = options.tallyvar, options.pgserver, options.texts
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
