"""The staff's pages in a real browser: headless Chromium driven by
selenium (Debian's packages), one browser for the whole day of a member of
staff: sign in, search, open a machine (a host name of markup shown as
text), revoke a licence and move a seat (each confirmed), create an
entitlement, sign out; a viewer refused a change; a change whose form lost
its CSRF token refused. Leaves the pictures of the machine page and the
dashboard (desk-machine.png, desk-dashboard.png) in --screenshots.

    desk_staff_browser_test.py --tallyvar PATH [--screenshots DIR]

Runs with /usr/bin/python3, the interpreter that sees Debian's selenium.
"""
import argparse
import base64
import datetime
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desk_kit import Desk, Scratch  # noqa: E402
from desk_browser_test import browser, close  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

OPTIONS = None
WAIT = 20
HOSTILE = '<script>document.title="owned"</script><b id="injected">x</b>'


class StaffDay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch(OPTIONS.tallyvar, texts=OPTIONS.texts)
        cls.code = cls.scratch.entitle(customer="Example Ltd", machines=5, extra=["--max-transfers", "2"])
        cls.scratch.entitle(customer="Northwind Traders", machines=8)
        cls.staff = cls.scratch.token("alice", "staff")
        cls.viewer = cls.scratch.token("victor", "viewer")
        cls.desk = Desk(cls.scratch)
        cls.machines = []
        laptop = {"productkey": "PK555-BBBBB-CCCCC-DDDDD-7LAPT", "mac": "00AA0000FEED",
                  "guid": "{00000000-0000-4000-8000-000000000007}"}
        for hostname, facts in ((HOSTILE, {}), ("WS-ACCOUNTS-2", {}), ("LAPTOP-7", laptop)):
            status, answer = cls.desk.activate(cls.scratch.fingerprint(hostname=hostname, **facts), cls.code)
            assert status == 200, answer
            cls.machines.append(answer)
        # The laptop comes back renamed: the same machine, its timeline shows the change.
        status, answer = cls.desk.activate(cls.scratch.fingerprint(hostname="LAPTOP-7-NEW", **laptop), cls.code)
        assert status == 200 and answer["verdict"] == "known", answer
        cls.machines[2] = answer
        if OPTIONS.screenshots:
            cls.past_licences()
        downloads = os.path.join(cls.scratch.dir, "downloads")
        os.mkdir(downloads)
        try:
            cls.driver = browser(downloads)
        except BaseException:
            cls.desk.stop()
            cls.scratch.close()
            raise

    @classmethod
    def past_licences(cls):
        """Licences issued over the last weeks, for the dashboard's picture."""
        today = datetime.datetime.now(datetime.timezone.utc).date()
        request = os.path.join(cls.scratch.dir, "past.txt")
        for back, count in ((80, 1), (61, 2), (45, 1), (33, 3), (20, 2), (12, 4), (6, 2), (2, 3)):
            for _ in range(count):
                with open(request, "w") as f:
                    f.write(cls.scratch.fingerprint())
                cls.scratch.run(["register", "issue", "--db", cls.scratch.register, "--key", cls.scratch.key,
                                 "--product", "Reports", "--customer", "Northwind Traders", "--machines", "30",
                                 "--days", "365", "--now", (today - datetime.timedelta(days=back)).isoformat(),
                                 "-o", request + ".lic", "--force", request])

    @classmethod
    def tearDownClass(cls):
        close(cls.driver)
        cls.desk.stop()
        cls.scratch.close()

    # -- helpers

    def wait(self, condition, what):
        deadline = time.monotonic() + WAIT
        while not condition():
            if time.monotonic() > deadline:
                self.fail("%s did not come within %d s" % (what, WAIT))
            time.sleep(0.05)

    def heading(self):
        return self.driver.find_element(By.TAG_NAME, "h1").text

    def click_and_wait(self, element):
        """Clicks and waits for the next page (the clicked element goes stale)."""
        element.click()

        def stale():
            try:
                element.is_enabled()
                return False
            except Exception:
                return True
        self.wait(stale, "the next page")

    def css(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def sign_in(self, token):
        self.driver.delete_all_cookies()
        self.driver.get(self.desk.url + "/desk")
        self.css("#token").send_keys(token)
        self.click_and_wait(self.css("form[action='/desk/sign-in'] button"))
        self.assertEqual("Dashboard", self.heading())

    def sign_out(self):
        self.click_and_wait(self.css("form.sign-out button"))
        self.assertIn("Sign in", self.heading())

    def licence_state(self, serial):
        listed = self.scratch.run(["register", "list", "--db", self.scratch.register, "--json"]).stdout
        for line in listed.decode().splitlines():
            for licence in json.loads(line)["licences"]:
                if licence["serial"] == serial:
                    return licence["revoked"]
        raise AssertionError("no licence " + serial)

    def picture(self, name):
        if not OPTIONS.screenshots:
            return
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
        path = os.path.join(OPTIONS.screenshots, name)
        with open(path + ".new", "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        os.replace(path + ".new", path)

    def open_machine(self, host):
        self.driver.get(self.desk.url + "/desk")
        self.css("#host").send_keys(host)
        self.click_and_wait(self.css("form.search button"))
        links = self.driver.find_elements(By.CSS_SELECTOR, "table.results a")
        self.assertEqual(1, len(links), self.driver.page_source)
        self.click_and_wait(links[0])

    # -- the tests, in the order of a day (unittest runs them by name)

    def test_1_a_staff_members_day(self):
        hostile, accounts, laptop = self.machines
        self.sign_in(self.staff)
        self.assertEqual(2, len(self.driver.find_elements(By.CSS_SELECTOR, "svg.chart")))
        self.assertGreaterEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "svg.chart rect.bar")), 2)

        # Search, open the machine whose host name is markup: shown as text, nothing run.
        self.open_machine(HOSTILE)
        self.assertEqual("Machine %d" % hostile["machine"], self.heading())
        self.assertIn(HOSTILE, self.css("dl.facts").text)
        self.assertEqual([], self.driver.find_elements(By.ID, "injected"))
        self.assertNotEqual("owned", self.driver.title)

        # Revoke its licence: the button asks first, on a page of its own.
        self.click_and_wait(self.css("table.licences button.danger"))
        self.assertEqual("Revoke a licence", self.heading())
        self.assertIsNone(self.licence_state(hostile["serial"]))
        self.click_and_wait(self.css("#confirm"))
        self.assertEqual("Machine %d" % hostile["machine"], self.heading())
        self.assertIsNotNone(self.licence_state(hostile["serial"]))
        self.assertIn("revoked", self.css("table.licences").text)
        self.assertIn("alice: licence %s" % hostile["serial"], self.css("ol.timeline").text)

        # Move a seat: the laptop is retired, its licence revoked.
        self.open_machine("LAPTOP-7-NEW")
        self.assertIn("LAPTOP-7", self.css("ol.timeline ul.changed").text)
        self.picture("desk-machine.png")
        self.click_and_wait(self.css("#move-seat"))
        self.assertEqual("Move a seat", self.heading())
        self.click_and_wait(self.css("#confirm"))
        self.assertIn("Retired", self.css("dl.facts").text)
        self.assertIsNotNone(self.licence_state(laptop["serial"]))
        self.assertEqual([], self.driver.find_elements(By.ID, "move-seat"))

        # A new entitlement: its code shown once, then only its tail.
        self.click_and_wait(self.driver.find_element(By.LINK_TEXT, "Entitlements"))
        for field, value in (("customer", "Contoso"), ("product", "Reports"), ("machines", "4"), ("days", "365"),
                             ("features", "export,pdf")):
            self.css("#" + field).send_keys(value)
        self.click_and_wait(self.css("#create"))
        code = self.css("#code").text
        self.assertRegex(code, r"^([0-9A-Z]{4}-){5}[0-9A-Z]{4}$")
        self.assertIn("Contoso", self.css("table.entitlements").text)
        self.driver.get(self.desk.url + "/desk/entitlements")
        self.assertEqual([], self.driver.find_elements(By.ID, "code"))
        self.assertNotIn(code, self.driver.page_source)
        status, answer = self.desk.activate(self.scratch.fingerprint(), code)
        self.assertEqual(200, status, answer)

        # The dashboard counts it all.
        self.driver.get(self.desk.url + "/desk")
        self.assertIn("Contoso", self.css("main").get_attribute("innerHTML"))
        self.picture("desk-dashboard.png")

        # A change whose form lost its CSRF token is refused and changes nothing.
        self.open_machine("WS-ACCOUNTS-2")
        self.click_and_wait(self.css("table.licences button.danger"))
        self.driver.execute_script("document.querySelector('form.confirm input[name=csrf]').remove();")
        self.click_and_wait(self.css("#confirm"))
        self.assertIn("not one this session showed", self.css("main").text)
        self.assertIsNone(self.licence_state(accounts["serial"]))

        self.sign_out()
        self.driver.get(self.desk.url + "/desk/machines")
        self.assertIn("Sign in", self.heading())

    def test_2_a_viewer_reads_but_is_refused_a_change(self):
        _, accounts, _ = self.machines
        self.sign_in(self.viewer)
        self.open_machine("WS-ACCOUNTS-2")
        self.click_and_wait(self.css("table.licences button.danger"))
        self.click_and_wait(self.css("#confirm"))
        self.assertIn("A viewer's token may search and read, not change", self.css("main").text)
        self.assertIsNone(self.licence_state(accounts["serial"]))
        self.sign_out()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallyvar", required=True)
    parser.add_argument("--texts", help="register_texts, to seal the fingerprints in one process")
    parser.add_argument("--screenshots", default="", help="the folder for the pages' pictures")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
