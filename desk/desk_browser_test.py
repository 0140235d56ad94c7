"""The customer's page in a real browser: headless Chromium driven by
selenium (both from Debian's packages), against a live desk on loopback.
A customer's steps as typed and clicked: a pasted fingerprint, a chosen
file, a wrong code, the seat limit, a damaged fingerprint and the download;
the same form with JavaScript turned off; the page at a phone's width; and
the picture of the page the README shows.

    desk_browser_test.py --tallyvar PATH [--screenshot FILE.png]

Runs with /usr/bin/python3, the interpreter that sees Debian's selenium.
"""
import argparse
import base64
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desk_kit import Desk, Scratch  # noqa: E402

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    sys.exit("desk_browser_test: selenium is missing (scripts/bootstrap installs python3-selenium; "
             "run this with /usr/bin/python3)")

OPTIONS = None
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT = 20  # seconds for a page or a download; far more than either takes


def browser(downloads):
    """A headless Chromium with a profile of its own, saving downloads to
    the given folder without asking."""
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.path.exists(path):
            sys.exit("desk_browser_test: %s is missing (scripts/bootstrap installs chromium and chromium-driver)"
                     % path)
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    profile = tempfile.mkdtemp(prefix="tallyvar-chromium-")
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--hide-scrollbars", "--window-size=1000,900", "--user-data-dir=" + profile):
        options.add_argument(flag)
    prefs = {"download.default_directory": downloads, "download.prompt_for_download": False}
    options.add_experimental_option("prefs", prefs)
    # The console's messages, so that a script or style the page's policy blocks is seen.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(WAIT)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    driver.profile_dir = profile
    driver.downloads = downloads
    return driver


def close(driver):
    driver.quit()
    shutil.rmtree(driver.profile_dir, ignore_errors=True)


def damaged(fingerprint):
    """The fingerprint with one character of its sealed text changed."""
    lines = fingerprint.split("\n")
    i = len(lines[1]) // 2
    lines[1] = lines[1][:i] + ("A" if lines[1][i] != "A" else "B") + lines[1][i + 1:]
    return "\n".join(lines)


SHARED = None  # the browser of every class here (tearDownModule closes it)


def shared_browser():
    global SHARED
    if SHARED is None:
        SHARED = browser(tempfile.mkdtemp(prefix="tallyvar-downloads-"))
        SHARED.first_downloads = SHARED.downloads
    return SHARED


def tearDownModule():
    if SHARED is not None:
        close(SHARED)
        shutil.rmtree(SHARED.first_downloads, ignore_errors=True)


class PageCase(unittest.TestCase):
    """One desk for the class and one browser for every class: starting
    Chromium is the slowest step, so the tests share it (each loads the page
    anew). A class without script has the browser's script turned off for
    its tab, and its downloads go to the class's folder."""

    javascript = True

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch(OPTIONS.tallyvar, texts=OPTIONS.texts)
        cls.desk = Desk(cls.scratch)
        cls.downloads = os.path.join(cls.scratch.dir, "downloads")
        os.mkdir(cls.downloads)
        try:
            cls.driver = shared_browser()
            cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                       {"behavior": "allow", "downloadPath": cls.downloads})
            cls.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": not cls.javascript})
        except BaseException:
            cls.desk.stop()
            cls.scratch.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
        cls.desk.stop()
        cls.scratch.close()

    def setUp(self):
        self.driver.get_log("browser")  # forget the messages of earlier tests

    def tearDown(self):
        # No script error, no asset missing, nothing refused by the page's own policy. The console
        # notes each refusal the page answers with its status (422, 409, ...) as a failed load of
        # the page itself, and the icon the browser asks for unbidden: neither is a fault.
        expected = (self.desk.url + "/ - Failed to load resource", self.desk.url + "/favicon.ico - ")
        problems = [m["message"] for m in self.driver.get_log("browser")
                    if m["level"] == "SEVERE" and not m["message"].startswith(expected)]
        self.assertEqual([], problems)

    def find(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def submit(self, fingerprint="", code="", file=None):
        """Opens the page, fills in the form as a customer does and sends it;
        the answer's page text."""
        self.driver.get(self.desk.url + "/")
        if fingerprint:
            self.paste("fingerprint", fingerprint)
        if file:
            self.find("fingerprint_file").send_keys(file)
        self.find("code").send_keys(code)
        before = self.find("code")
        self.driver.find_element(By.CSS_SELECTOR, "form.activate button[type=submit]").click()
        self.wait(lambda: self.is_stale(before))
        return self.driver.find_element(By.TAG_NAME, "main").text

    def paste(self, element_id, text):
        """Pastes the text into the field as one input, as a customer's paste
        arrives (typing it would be an event a character, each costing the
        browser a layout)."""
        self.find(element_id).click()
        self.driver.execute_cdp_cmd("Input.insertText", {"text": text})

    def is_stale(self, element):
        try:
            element.is_enabled()
            return False
        except Exception:
            return True

    def wait(self, condition, what="the page"):
        deadline = time.monotonic() + WAIT
        while not condition():
            if time.monotonic() > deadline:
                self.fail("%s did not come within %d s" % (what, WAIT))
            time.sleep(0.05)

    def licences(self):
        db = sqlite3.connect(self.scratch.register)
        try:
            return [terms for (terms,) in db.execute("SELECT terms FROM licences")]
        finally:
            db.close()

    def download(self, fingerprint):
        """Clicks the answer's download button; checks the file is the
        licence the register holds and that it verifies for the machine."""
        shown = self.find("licence").text
        self.driver.find_element(By.CSS_SELECTOR, "form.download button[type=submit]").click()
        path = os.path.join(self.downloads, "licence.txt")
        self.wait(lambda: os.path.exists(path), "the download")
        with open(path) as f:
            saved = f.read()
        os.rename(path, path + ".%d" % time.monotonic_ns())  # the next download keeps its name
        self.assertIn(saved, self.licences())
        self.assertEqual(saved.strip(), shown.strip())
        request = os.path.join(self.scratch.dir, "request.txt")
        with open(request, "w") as f:
            f.write(fingerprint)
        licence = os.path.join(self.scratch.dir, "licence.txt")
        with open(licence, "w") as f:
            f.write(saved)
        verified = self.scratch.run(["licence", "verify", "--pub", self.scratch.pub, "--product", "Reports",
                                     "--fingerprint", request, licence], check=False)
        self.assertEqual(0, verified.returncode, verified.stderr)
        terms = json.loads(self.scratch.run(["licence", "show", "--json", licence]).stdout)["terms"]
        self.assertEqual(("Example Ltd", "Reports"), (terms["holder"], terms["product"]))
        return saved

    def fits_the_width(self):
        return self.driver.execute_script(
            "return document.documentElement.scrollWidth <= document.documentElement.clientWidth;")


class WithScript(PageCase):
    def test_a_customers_day_paste_upload_seat_limit_and_download(self):
        code = self.scratch.entitle(machines=2)
        # Pasted: a new machine, its licence shown and offered to copy (the script ran, the policy let it).
        first = self.scratch.fingerprint()
        page = self.submit(first, code)
        self.assertIn("A new machine", page)
        self.assertIn("1 of 2 seats in use", page)
        self.assertTrue(self.find("copy").is_displayed())
        self.download(first)
        # A file chosen, the box left empty, the code typed in lower case without hyphens.
        second = self.scratch.fingerprint()
        path = os.path.join(self.scratch.dir, "second.txt")
        with open(path, "w") as f:
            f.write(second)
        page = self.submit("", code.replace("-", "").lower(), file=path)
        self.assertIn("2 of 2 seats in use", page)
        self.download(second)
        # The first machine again: no seat used.
        page = self.submit(first, code)
        self.assertIn("activated before", page)
        self.assertIn("no new seat was used; 2 of 2 seats in use", page)
        # A third machine: every seat is taken; the fingerprint stays in the box to send to the vendor.
        third = self.scratch.fingerprint()
        held = self.licences()
        page = self.submit(third, code)
        self.assertIn("Every seat of this order is in use", page)
        self.assertIn("ask the vendor to move a seat", page)
        self.assertEqual(third, self.find("fingerprint").get_property("value"))
        self.assertEqual([], self.driver.find_elements(By.CSS_SELECTOR, "form.download"))
        self.assertEqual(held, self.licences())

    def test_wrong_codes_are_told_and_a_mistyped_one_as_it_is_typed(self):
        fingerprint = self.scratch.fingerprint()
        good = self.scratch.entitle()
        held = self.licences()
        # A real code of another vendor's register: well formed, but no order here has it.
        foreign = self.scratch.entitle(register=os.path.join(self.scratch.dir, "elsewhere.sqlite"))
        mistyped = good[:-1] + ("0" if good[-1] != "0" else "1")
        self.driver.get(self.desk.url + "/")
        code, hint = self.find("code"), self.find("code-hint")
        usual = hint.text
        code.send_keys(mistyped)
        self.assertIn("mistyped", hint.text)
        self.assertIn("invalid", code.get_attribute("class"))
        code.clear()
        code.send_keys(good)
        self.assertEqual(usual, hint.text)
        cases = [  # (code, words of the answer)
            (mistyped, "check character does not fit"),
            (foreign, "No order has this code"),
            ("", "no activation code was given"),
        ]
        for typed, words in cases:
            with self.subTest(code=typed):
                page = self.submit(fingerprint, typed)
                self.assertIn(words, page)
                self.assertEqual(fingerprint, self.find("fingerprint").get_property("value"))
        self.assertEqual(held, self.licences())

    def test_a_damaged_fingerprint_is_told_and_given_back_as_typed(self):
        code = self.scratch.entitle()
        held = self.licences()
        cases = [  # (text pasted, the reader's words)
            (damaged(self.scratch.fingerprint()), "CRC Error"),
            ('FINGERPRINT:[\n</textarea><b id="injected">x</b><script src="/assets/desk.js"></script>\n]',
             "Codec Error"),
        ]
        for text, words in cases:
            with self.subTest(text=text):
                page = self.submit(text, code)
                self.assertIn("The fingerprint could not be read", page)
                self.assertIn(words, page)
                self.assertIn("Copy all three lines", page)
                # Markup in the text stays text: it comes back in the box exactly, and makes no element.
                self.assertEqual(text, self.find("fingerprint").get_property("value"))
                self.assertEqual([], self.driver.find_elements(By.ID, "injected"))
        self.assertEqual(held, self.licences())

    def test_every_field_has_its_label_and_a_phone_width_needs_no_sideways_scrolling(self):
        code = self.scratch.entitle()
        try:
            self.driver.set_window_size(360, 740)
            for page in ("form", "answer"):
                if page == "answer":
                    self.submit(self.scratch.fingerprint(), code)
                with self.subTest(page=page):
                    unlabelled = self.driver.execute_script(
                        "return Array.from(document.querySelectorAll('textarea, input:not([type=hidden])'))"
                        ".filter(e => e.labels.length === 0).map(e => e.id || e.name);")
                    self.assertEqual([], unlabelled)
                    self.assertTrue(self.fits_the_width())
                    button = self.driver.find_element(By.CSS_SELECTOR, "button[type=submit]")
                    self.assertLessEqual(button.rect["x"] + button.rect["width"], 360)
        finally:
            self.driver.set_window_size(1000, 900)

    def test_picture_of_the_page_for_the_readme(self):
        """A new machine's answer above the form, as a customer sees it."""
        target = OPTIONS.screenshot
        self.driver.set_window_size(900, 900)
        try:
            self.submit(self.scratch.fingerprint(), self.scratch.entitle(machines=3))
            # The whole page, below the window's edge too.
            size = self.driver.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]
            shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
                "format": "png", "captureBeyondViewport": True,
                "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
            picture = base64.b64decode(shot["data"])
            self.assertEqual(b"\x89PNG", picture[:4])
            os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
            with open(target + ".new", "wb") as f:
                f.write(picture)
            os.replace(target + ".new", target)
        finally:
            self.driver.set_window_size(1000, 900)


class WithoutScript(PageCase):
    javascript = False

    def test_the_form_works_as_a_plain_post(self):
        code = self.scratch.entitle(machines=1)
        # No script: the code is not judged while typed, the copy button stays hidden.
        self.driver.get(self.desk.url + "/")
        mistyped = code[:-1] + ("0" if code[-1] != "0" else "1")
        self.find("code").send_keys(mistyped)
        self.assertEqual("24 characters, with or without the hyphens.", self.find("code-hint").text)
        fingerprint = self.scratch.fingerprint()
        self.assertIn("check character does not fit", self.submit(fingerprint, mistyped))
        page = self.submit(fingerprint, code)
        self.assertIn("1 of 1 seat in use", page)
        self.assertFalse(self.find("copy").is_displayed())
        self.download(fingerprint)
        page = self.submit(damaged(self.scratch.fingerprint()), code)
        self.assertIn("CRC Error", page)
        page = self.submit(self.scratch.fingerprint(), code)
        self.assertIn("Every seat of this order is in use", page)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallyvar", required=True)
    parser.add_argument("--texts", help="register_texts, to seal the fingerprints in one process")
    parser.add_argument("--screenshot", default="desk.png", help="where the page's picture goes")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
