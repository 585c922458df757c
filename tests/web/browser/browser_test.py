"""The web view in a real browser: headless Chromium against the real program.

Each class is one CTest test (tests/web/browser/CMakeLists.txt): the pages sorted, searched
and paged; a change made by a second program on one SQLite store shown on an open page; the
list printed to PDF; the public pages; hostile texts; an accessibility check. The pictures of
the README are taken on the way.
"""

import csv
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import webtest
from webtest import (APPLICANT_COLUMNS, PUBLIC_COLUMNS, PUBLIC_RANKING_COLUMNS,
                     RANKING_COLUMNS, Applicant, ScratchDir, collation_key, fetch,
                     fixture_applicants, header_columns, save_screenshot, search_key, serving,
                     table_rows, wait_until, write_data_file)


class BrowserCase(unittest.TestCase):
    """A scratch directory holding the fixture's data file, and a browser."""

    applicants = None

    @classmethod
    def setUpClass(cls):
        cls.dir = ScratchDir()
        cls.applicants = cls.applicants or fixture_applicants()
        cls.data = cls.dir.file("bit.dat")
        write_data_file(cls.data, cls.applicants)
        cls.driver = webtest.chromium()

    @classmethod
    def tearDownClass(cls):
        webtest.quit_browser(cls.driver)
        cls.dir.remove()

    def open(self, url):
        self.driver.get(url)
        self.assertNotIn("id=\"error\"", self.driver.page_source, url)

    def click(self, css):
        from selenium.webdriver.common.by import By
        self.driver.find_element(By.CSS_SELECTOR, css).click()

    def text_of(self, css):
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.CSS_SELECTOR, css).text

    def page_label(self):
        return self.text_of("#page")

    def count(self):
        return int(self.text_of("#count").strip() and
                   re.search(r"\d+", self.text_of("#count")).group(0))


def expected_rows(applicants, key=None, reverse=False):
    ordered = list(applicants)
    if key:
        ordered.sort(key=key, reverse=reverse)
    return [a.row() for a in ordered]


def everyday_marks(applicants):
    """The same applicants with marks of 2 to 5, as exams give them."""
    for a in applicants:
        a.mark1 = 2 + abs(a.mark1) % 4
    return applicants


class ListPages(BrowserCase):
    """Sorting by a column's heading, in both directions; the search; the pager and Back."""

    def test_sort_by_surname_then_by_mark(self):
        with serving(self, "--quiet", self.data) as server:
            self.open(server.url("/", size=200))
            self.assertEqual(header_columns(self.driver), APPLICANT_COLUMNS)
            self.assertEqual(table_rows(self.driver), expected_rows(self.applicants),
                             "unsorted, the list is in stored order")

            self.click('th[data-column="surname"] a')
            self.assertIn("sort=surname", self.driver.current_url)
            self.assertIn("size=200", self.driver.current_url, "a sort keeps the page size")
            self.assertEqual(table_rows(self.driver),
                             expected_rows(self.applicants, lambda a: collation_key(a.surname)),
                             "Russian order, case ignored, Ё with Е, ties in stored order")
            save_screenshot(self.driver, "list-by-surname.png")

            self.click('th[data-column="mark1"] a')
            self.assertIn("sort=mark1", self.driver.current_url)
            self.assertEqual(table_rows(self.driver),
                             expected_rows(self.applicants, lambda a: a.mark1),
                             "marks in number order, ties in stored order")

            self.click('th[data-column="mark1"] a')
            self.assertIn("sort=-mark1", self.driver.current_url)
            marks = [int(r[APPLICANT_COLUMNS.index("mark1")]) for r in table_rows(self.driver)]
            self.assertEqual(marks, sorted((a.mark1 for a in self.applicants), reverse=True))

    def test_search_narrows_the_rows(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        cases = [
            # (typed, what it finds)
            ("ив", lambda a: search_key(a.surname).startswith("ив")),
            ("ИВА", lambda a: search_key(a.surname).startswith("ива")),
            ("ел", lambda a: search_key(a.surname).startswith("ел")),    # Елисеев and Ёлкина
            ("Ёж", lambda a: search_key(a.surname).startswith("еж")),    # Ежовский
            (str(self.applicants[5].sheet_number),
             lambda a: a.sheet_number == self.applicants[5].sheet_number),
            ("Щюклмн", lambda a: False),
        ]
        with serving(self, "--quiet", self.data) as server:
            for typed, finds in cases:
                with self.subTest(search=typed):
                    self.open(server.url("/", sort="surname", size=200))
                    box = self.driver.find_element(By.CSS_SELECTOR, "form[role=search] #q")
                    box.clear()
                    box.send_keys(typed + Keys.ENTER)
                    wait_until(lambda: "q=" in self.driver.current_url, 5)
                    want = expected_rows([a for a in self.applicants if finds(a)],
                                         lambda a: collation_key(a.surname))
                    self.assertEqual(table_rows(self.driver), want)
                    self.assertEqual(self.count(), len(want))
                    self.assertIn("sort=surname", self.driver.current_url,
                                  "the search keeps the sort")
                    self.assertEqual(self.driver.find_element(By.ID, "q").get_attribute("value"),
                                     typed, "the box shows what was searched")
                    if typed == "ив":
                        save_screenshot(self.driver, "search.png")

    def test_pages_follow_and_back_returns(self):
        by_surname = expected_rows(self.applicants, lambda a: collation_key(a.surname))
        with serving(self, "--quiet", self.data) as server:
            self.open(server.url("/", sort="surname"))
            pages = [table_rows(self.driver)]
            self.assertEqual(len(pages[0]), 50, "50 rows by default")
            self.assertEqual(self.page_label(), "Страница 1 из 3")
            self.assertFalse(self.driver.find_elements("css selector", "a[rel=prev]"))
            for n in (2, 3):
                self.click("nav.pager a[rel=next]")
                self.assertEqual(self.page_label(), "Страница %d из 3" % n)
                self.assertIn("sort=surname", self.driver.current_url)
                pages.append(table_rows(self.driver))
            self.assertFalse(self.driver.find_elements("css selector", "a[rel=next]"))
            self.assertEqual([r for p in pages for r in p], by_surname,
                             "the pages together are the whole list, each row once")

            self.driver.back()
            self.assertEqual(self.page_label(), "Страница 2 из 3")
            self.assertEqual(table_rows(self.driver), pages[1])
            self.click("nav.pager a[rel=prev]")
            self.assertEqual(table_rows(self.driver), pages[0])

            # The page size is a choice of the form, kept by the links.
            self.open(server.url("/", sort="surname", size=25, page=4))
            self.assertEqual(self.page_label(), "Страница 4 из 5")
            self.assertEqual(table_rows(self.driver), by_surname[75:100])
            sizes = self.driver.execute_script(
                "return Array.from(document.querySelectorAll('select[name=size] option'))"
                ".map(o => o.value);")
            self.assertEqual(sizes, ["25", "50", "100", "200"])

    def test_csv_and_json_hold_the_rows_of_the_page(self):
        with serving(self, "--quiet", self.data) as server:
            query = dict(sort="-sheet_number", size=25, page=2)
            self.open(server.url("/", **query))
            rows = table_rows(self.driver)
            csv_reply = fetch(server.url("/", format="csv", **query))
            self.assertEqual(csv_reply.status, 200)
            self.assertTrue(csv_reply.headers["content-type"].startswith("text/csv"))
            self.assertIn("charset=utf-8", csv_reply.headers["content-type"].lower())
            table = list(csv.reader(io.StringIO(csv_reply.text())))
            self.assertEqual(table[0], APPLICANT_COLUMNS, "the header of --export csv")
            self.assertEqual(table[1:], rows)
            objects = fetch(server.url("/", format="json", **query)).json()
            self.assertEqual([[str(o[c]) for c in APPLICANT_COLUMNS] for o in objects], rows)
            self.assertTrue(all(isinstance(o["mark1"], int) for o in objects),
                            "integers as numbers")


class Ranking(BrowserCase):
    """The students by total, highest first, ties by sheet number, under a histogram."""

    applicants = everyday_marks(fixture_applicants())

    def test_ranking_and_histogram(self):
        from selenium.webdriver.common.by import By
        ranked = sorted(self.applicants, key=lambda a: (-a.total, a.sheet_number))
        with serving(self, "--quiet", self.data) as server:
            self.open(server.url("/ranking", size=200))
            self.assertEqual(header_columns(self.driver), RANKING_COLUMNS)
            rows = table_rows(self.driver)
            self.assertEqual([r[1:] for r in rows],
                             [[str(a.number), a.surname, a.first_name, a.patronymic,
                               str(a.sheet_number), str(a.total)] for a in ranked])
            positions = [int(r[0]) for r in rows]
            self.assertEqual(positions[0], 1)
            self.assertEqual(positions, sorted(positions), "positions go down the list")

            svg = self.driver.find_element(By.CSS_SELECTOR, "svg#histogram")
            self.assertEqual(svg.get_attribute("role"), "img")
            self.assertTrue(svg.get_attribute("aria-label"))
            totals = [a.total for a in self.applicants]
            low, high = min(totals), max(totals)
            self.assertEqual(len(svg.find_elements(By.TAG_NAME, "rect")), high - low + 1,
                             "one bar per total from the lowest to the highest")
            written = [t.text for t in svg.find_elements(By.TAG_NAME, "text")]
            for total in set(totals):
                self.assertIn(str(totals.count(total)), written,
                              "the count of total %d written on the histogram" % total)
            save_screenshot(self.driver, "ranking.png")


class LiveUpdate(BrowserCase):
    """A second program on one SQLite store enters an applicant: the open page shows it
    within a second of the commit, its sort and search kept, without a full reload."""

    def setUp(self):
        self.tmux_socket = "applicants_web_%d" % os.getpid()
        self.tmux_conf = self.dir.file("tmux.conf")
        with open(self.tmux_conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\nset -s escape-time 0\n")
        self.store = "sqlite:" + self.dir.file("list.db")
        subprocess.run([webtest.BINARY, "--copy", self.data, self.store], check=True,
                       stdout=subprocess.DEVNULL)

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.tmux_socket, "kill-server"],
                       stderr=subprocess.DEVNULL)

    def tmux(self, *args):
        # -u: the pane's text comes back as UTF-8 whatever the locale says.
        return subprocess.run(["tmux", "-u", "-L", self.tmux_socket, "-f", self.tmux_conf,
                               *args], check=True, capture_output=True, text=True).stdout

    def screen_shows(self, text):
        return text in self.tmux("capture-pane", "-p", "-t", "desk")

    def type(self, keys):
        # As bytes: send-keys reads a ";" in its arguments as a command separator.
        self.tmux("send-keys", "-t", "desk", "-H", *("%02x" % b for b in keys.encode()))

    def type_and_wait(self, keys, next_text):
        self.type(keys + "\r")
        self.assertIsNotNone(wait_until(lambda: self.screen_shows(next_text), 15),
                             "no \"%s\" after \"%s\":\n%s"
                             % (next_text, keys, self.tmux("capture-pane", "-p", "-t", "desk")))

    def test_an_entry_shows_on_the_open_page(self):
        if not shutil.which("tmux"):
            self.skipTest("no tmux for the second program")
        with serving(self, "--quiet", self.store) as server:
            self.open(server.url("/", sort="-sheet_number", q="Я"))
            before = table_rows(self.driver)
            url = self.driver.current_url
            self.driver.execute_script("window.stillTheSamePage = true;")

            self.tmux("new-session", "-d", "-s", "desk", "-x", "80", "-y", "25",
                      webtest.BINARY, "--store", self.store)
            self.assertIsNotNone(wait_until(lambda: self.screen_shows("7 - Выход"), 15))
            self.type_and_wait("1", "3 - Выход в главное меню")
            self.type_and_wait("2", "Введите порядковый номер абитурьента")
            for answer, next_text in [("777", "Введите фамилию"), ("Яхонтова", "Введите имя"),
                                      ("Юлия", "Введите отчество"),
                                      ("Яновна", "Введите пол"),
                                      ("ж", "Введите номер экзаменационного листа"),
                                      ("32000", "За первый"), ("5", "За второй"),
                                      ("5", "За третий")]:
                self.type_and_wait(answer, next_text)
            self.type("4")
            # The entry is committed when the last mark is accepted.
            committed = time.monotonic()
            self.type("\r")
            new_row = ["777", "Яхонтова", "Юлия", "Яновна", "ж", "32000", "5", "5", "4"]
            shown = wait_until(lambda: new_row in table_rows(self.driver), 5, interval=0.01)
            self.assertIsNotNone(shown, "the entry never showed on the open page")
            delay = time.monotonic() - committed
            print("entry shown %.0f ms after the commit's key" % (delay * 1000))
            self.assertLess(delay, 1.0)
            self.assertTrue(self.screen_shows("Продолжить процесс ввода данных?"))
            rows = table_rows(self.driver)
            self.assertEqual(rows[0], new_row, "the highest sheet number first, as sorted")
            self.assertEqual(rows[1:], before)
            self.assertEqual(self.driver.current_url, url, "sort and search kept")
            self.assertTrue(self.driver.execute_script("return window.stillTheSamePage;"),
                            "updated in place, not reloaded")


class Printing(BrowserCase):
    """The print link's page printed to PDF: headings on every page, every text whole, no
    navigation or search box."""

    def test_print_to_pdf(self):
        from selenium.webdriver.common.print_page_options import PrintOptions
        with serving(self, "--quiet", self.data) as server:
            # Every row on one page, so that the print fills several sheets.
            self.open(server.url("/", sort="surname", size=200))
            headings = self.driver.execute_script(
                "return Array.from(document.querySelectorAll('table#list thead th'))"
                ".map(th => th.textContent.trim());")
            self.open(self.driver.find_element("id", "print").get_attribute("href"))
            taken = self.text_of("#taken")
            rows = table_rows(self.driver)
            options = PrintOptions()
            options.page_width, options.page_height = 21.0, 29.7
            pdf = self.dir.file("list.pdf")
            import base64
            with open(pdf, "wb") as f:
                f.write(base64.b64decode(self.driver.print_page(options)))

        # The first sheet as a picture, before anything is judged: it shows what went wrong.
        subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                        pdf, os.path.join(webtest.pictures_dir(), "printed")], check=True)
        pages = []
        while True:
            n = len(pages) + 1
            out = subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), pdf, "-"],
                                 capture_output=True, text=True)
            if out.returncode != 0 or (n > 1 and not out.stdout.strip()):
                break
            pages.append(out.stdout)
            if n > 100:
                break
        self.assertGreater(len(pages), 1, "the list fills more than one A4 page")
        # A text is whole when it stands unbroken: a cell may wrap between its words, never
        # inside one.
        def words(text):
            return " " + re.sub(r"\s+", " ", text).strip() + " "
        for n, text in enumerate(pages, 1):
            for heading in headings:
                self.assertIn(words(heading), words(text), "heading on printed page %d" % n)
            self.assertNotIn("Печать", text, "no print link on paper")
        whole = words("\n".join(pages))
        self.assertIn(words(taken), whole, "when the list was taken")
        broken = [cell for row in rows for cell in row if words(cell) not in whole]
        self.assertEqual(broken, [], "texts cut or broken inside a word on paper")
        self.assertIn(webtest.LONG_TEXT, whole)


class PublicMode(BrowserCase):
    """--public: no name of the list in any reply, HTML, CSV or JSON."""

    applicants = everyday_marks(fixture_applicants())

    def replies(self, server):
        for path in ("/", "/ranking"):
            for query in ({}, {"sort": "sheet_number"}, {"size": 25, "page": 3},
                          {"q": str(self.applicants[3].sheet_number)}):
                for fmt in (None, "csv", "json"):
                    q = dict(query, **({"format": fmt} if fmt else {}))
                    yield path, q, fetch(server.url(path, **q))

    def test_no_name_is_sent(self):
        names = {n for a in self.applicants for n in a.names()}
        with serving(self, "--quiet", "--public", self.data) as server:
            seen = 0
            for path, query, reply in self.replies(server):
                with self.subTest(path=path, query=query):
                    self.assertEqual(reply.status, 200)
                    body = reply.text()
                    texts = [body]
                    if query.get("format") == "json":
                        objects = reply.json()
                        keys = PUBLIC_COLUMNS if path == "/" else PUBLIC_RANKING_COLUMNS
                        self.assertTrue(all(sorted(o) == sorted(keys) for o in objects))
                        texts += [str(v) for o in objects for v in o.values()]
                        seen += len(objects)
                    for name in names:
                        for t in texts:
                            self.assertNotIn(name, t)
            self.assertGreater(seen, 0, "the public replies hold rows")

            self.open(server.url("/", sort="sheet_number"))
            self.assertEqual(header_columns(self.driver), PUBLIC_COLUMNS)
            self.assertEqual(len(table_rows(self.driver)), 50)
            save_screenshot(self.driver, "public.png")
            self.open(server.url("/ranking"))
            self.assertEqual(header_columns(self.driver), PUBLIC_RANKING_COLUMNS)
            # A surname typed into the search finds nothing and echoes nothing of the list.
            reply = fetch(server.url("/", q=self.applicants[0].surname))
            self.assertNotIn(self.applicants[0].first_name, reply.text())
            self.assertNotIn("<td>" + self.applicants[0].surname, reply.text())


class HostileTexts(BrowserCase):
    """Texts of the list and of the URL shown as the characters they are; no script runs."""

    applicants = fixture_applicants(10) + [
        Applicant(11, "<script>alert(1)</script>", '"><img src=x onerror=alert(2)>',
                  "&amp; ' \" </td>", "<b>", 4242, 5, 5, 5),
    ]

    def assert_nothing_ran(self):
        from selenium.common.exceptions import NoAlertPresentException
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assertFalse(self.driver.find_elements("css selector", "main img, td b, td script"))

    def test_escaped_everywhere(self):
        from selenium.webdriver.common.by import By
        hostile = self.applicants[-1]
        with serving(self, "--quiet", self.data) as server:
            for path in ("/", "/ranking"):
                self.open(server.url(path, sort="sheet_number", size=200))
                self.assert_nothing_ran()
                cells = [c for r in table_rows(self.driver) for c in r]
                for text in (hostile.surname, hostile.first_name, hostile.patronymic.strip()):
                    self.assertIn(text, cells, "shown as its characters on " + path)
            self.open(server.url("/", q="<script"))
            self.assert_nothing_ran()
            self.assertEqual(len(table_rows(self.driver)), 1)
            objects = fetch(server.url("/", q="<script", format="json")).json()
            self.assertEqual(objects[0]["surname"], hostile.surname)

            # What a link may carry back into the page.
            for query in ({"q": '"><script>alert(3)</script>'},
                          {"sort": "<img src=x onerror=alert(4)>"},
                          {"size": "<svg onload=alert(5)>"},
                          {"page": "1<script>alert(6)</script>"}):
                with self.subTest(query=query):
                    self.driver.get(server.url("/", **query))
                    self.assert_nothing_ran()
                    sources = [e.get_attribute("src")
                               for e in self.driver.find_elements(By.TAG_NAME, "script")]
                    self.assertTrue(all(src.endswith("/static/live.js") for src in sources),
                                    "the page's one script, and no other: %r" % sources)


class Accessibility(BrowserCase):
    """axe-core, from the npm registry, finds nothing serious or critical on the pages."""

    def axe_source(self):
        cache = os.environ.get("APPLICANTS_NPM_CACHE") or os.path.join(os.getcwd(), "npm")
        script = os.path.join(cache, "node_modules", "axe-core", "axe.min.js")
        if not os.path.exists(script):
            if not shutil.which("npm"):
                self.skipTest("axe-core is not installed and there is no npm to install it")
            os.makedirs(cache, exist_ok=True)
            done = subprocess.run(["npm", "install", "--prefix", cache, "--no-audit",
                                   "--no-fund", "--no-save", "axe-core@4"],
                                  capture_output=True, text=True, timeout=180)
            if done.returncode != 0 or not os.path.exists(script):
                self.skipTest("axe-core could not be installed from the npm registry: "
                              + (done.stderr.strip().splitlines() or ["?"])[-1])
        with open(script, encoding="utf-8") as f:
            return f.read()

    def test_no_serious_finding(self):
        axe = self.axe_source()
        pages = [("", "/", {}), ("", "/", {"sort": "-mark2", "q": "ив"}),
                 ("", "/ranking", {}), ("--public", "/", {}), ("--public", "/ranking", {})]
        findings = []
        for mode, path, query in pages:
            args = ["--quiet"] + ([mode] if mode else []) + [self.data]
            with serving(self, *args) as server:
                self.open(server.url(path, **query))
                self.driver.execute_script(axe)
                result = self.driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "axe.run(document).then(r => done(r.violations.map(v => "
                    "({id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.length}))))"
                    ".catch(e => done([{id: 'axe failed', impact: 'critical', "
                    "help: String(e), nodes: 0}]));")
                for v in result:
                    print("%s %s %s: %s (%d)" % (mode or "committee", path, v["impact"],
                                                v["id"], v["nodes"]))
                    if v["impact"] in ("serious", "critical"):
                        findings.append((mode, path, query, v))
        self.assertEqual(findings, [])


if __name__ == "__main__":
    webtest.require_browser()
    webtest.main()
