"""What the web view's tests share: data files written byte for byte as the program writes
them, the real server started on a free port and stopped as an operator stops it, plain
HTTP requests, and a headless Chromium driven through Selenium.

The tests run with Debian's own /usr/bin/python3 and its python3-selenium package; the first
argument of every test file is the path of the built program, the rest are unittest's.
"""

import contextlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

# CTest's SKIP_RETURN_CODE: the browser tests skip only when there is no browser to drive.
SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = None

# The CSV columns, as `--export csv` names them.
APPLICANT_COLUMNS = ["number", "surname", "first_name", "patronymic", "sex", "sheet_number",
                     "mark1", "mark2", "mark3"]
RANKING_COLUMNS = ["position", "number", "surname", "first_name", "patronymic",
                   "sheet_number", "total"]
PUBLIC_COLUMNS = ["sheet_number", "mark1", "mark2", "mark3"]
PUBLIC_RANKING_COLUMNS = ["position", "sheet_number", "total"]
SAFETY_HEADERS = {
    "content-security-policy": "default-src 'self'",
    "x-content-type-options": "nosniff",
    "referrer-policy": "no-referrer",
}


def main():
    """Runs the unittest cases named on the command line after the program's path."""
    global BINARY
    if len(sys.argv) < 2:
        sys.exit("usage: %s PROGRAM [unittest arguments]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


def require_browser():
    """Exits with the skip status, saying why, when Chromium or its driver is missing."""
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("SKIP: no browser to drive (missing %s); scripts/install-deps.sh test installs it"
              % ", ".join(missing))
        sys.exit(SKIP)


# --- Data files ---------------------------------------------------------------------------

class Applicant:
    FIELDS = APPLICANT_COLUMNS

    def __init__(self, number, surname, first_name, patronymic, sex, sheet_number,
                 mark1, mark2, mark3):
        self.number, self.surname, self.first_name = number, surname, first_name
        self.patronymic, self.sex, self.sheet_number = patronymic, sex, sheet_number
        self.mark1, self.mark2, self.mark3 = mark1, mark2, mark3

    def row(self):
        """The texts of its table row, in column order."""
        return [str(getattr(self, f)) for f in self.FIELDS]

    @property
    def total(self):
        # The student total is a 16-bit sum, as the student build makes it.
        t = (self.mark1 + self.mark2 + self.mark3) & 0xFFFF
        return t - 0x10000 if t >= 0x8000 else t

    def names(self):
        return [self.surname, self.first_name, self.patronymic]


def _text(value):
    escaped = value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return '"' + escaped.replace("\r", " ") + '"'


def record_line(a):
    """The data-file line of applicant `a`, CP866 bytes with CR LF."""
    line = "абитурьент(%d,фио(%s,%s,%s),%s,%d,оцен(%d,%d,%d))\r\n" % (
        a.number, _text(a.surname), _text(a.first_name), _text(a.patronymic), _text(a.sex),
        a.sheet_number, a.mark1, a.mark2, a.mark3)
    return line.encode("cp866")


def write_data_file(path, applicants):
    with open(path, "wb") as f:
        for a in applicants:
            f.write(record_line(a))


def collation_key(text):
    """Russian alphabetical order as the pages promise it for the texts of our fixtures:
    letter case ignored, Ё with Е."""
    return text.lower().replace("ё", "е")


def search_key(text):
    return text.lower().replace("ё", "е")


# Surnames of distinct sort keys (so the expected order does not hang on a collation detail
# the fixtures do not mean to test), Ё among the Е, a few that repeat exactly (ties keep the
# stored order), all at least five letters so that no page's own words contain one.
SURNAMES = [
    "Яковлева", "Ёлкина", "Абрамов", "Жуковский", "Елисеев", "Ежовский", "Борисова", "Иванов",
    "Ивашкин", "Иволгина", "Шестаков", "Цветкова", "Эйдельман", "Юрьева", "Григорьев",
    "Дмитриева", "Зайцевский", "Калинина", "Лаврентьев", "Мартынова", "Назарова", "Орловский",
    "Павленко", "Родионова", "Савельев", "Тимофеева", "Устинов", "Фёдорова", "Харитонов",
    "Чернышёв", "Щербакова", "Вишневская",
]
FIRST_NAMES = ["Аркадий", "Варвара", "Геннадий", "Доминика", "Евстафий", "Зинаида",
               "Ипполит", "Клавдия"]
PATRONYMICS = ["Аркадьевич", "Валерьевна", "Гаврилович", "Демьяновна", "Евграфович",
               "Захаровна"]
# A mark of 100 and one of -3 make a text order differ from a number order.
MARKS = [5, 100, 3, -3, 10, 4, 2]
# One patronymic far wider than its column on the operators' screens: the pages show it whole.
LONG_TEXT = "Константинопольскаяпереулковна"


def fixture_applicants(count=120):
    """`count` applicants: every surname of SURNAMES several times, unique sheet numbers
    of four and five digits, marks whose text order is not their number order."""
    out = []
    for i in range(count):
        out.append(Applicant(
            number=i + 1,
            surname=SURNAMES[(i * 7) % len(SURNAMES)],
            first_name=FIRST_NAMES[i % len(FIRST_NAMES)],
            patronymic=LONG_TEXT if i == 17 else PATRONYMICS[i % len(PATRONYMICS)],
            sex="м" if i % 2 else "ж",
            sheet_number=1000 + (i * 7919) % 30000,
            mark1=MARKS[i % len(MARKS)],
            mark2=2 + (i * 3) % 4,
            mark3=2 + (i * 5) % 4))
    return out


class ScratchDir:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="applicants_web_")

    def file(self, name):
        return os.path.join(self.path, name)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# --- The server ---------------------------------------------------------------------------

class Server:
    """`applicants --serve --listen 127.0.0.1:0 ARGS...`, its port read from its first line
    on standard error, the rest of that stream kept as the request log."""

    START_TIMEOUT = 30

    def __init__(self, *args, cwd=None):
        self.args = [BINARY, "--serve", "--listen", "127.0.0.1:0", *args]
        self.proc = subprocess.Popen(self.args, cwd=cwd, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = []
        self._ready = threading.Event()
        self.port = None
        self._reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._reader.start()
        if not self._ready.wait(self.START_TIMEOUT) or self.port is None:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the server did not say where it listens: %r"
                                 % "".join(self.lines))
        self.base = "http://127.0.0.1:%d" % self.port

    def _read_stderr(self):
        for raw in self.proc.stderr:
            line = raw.decode("utf-8", "replace")
            self.lines.append(line)
            if not self._ready.is_set():
                m = re.match(r"listening on http://([^/]+):(\d+)/\s*$", line)
                if m:
                    self.port = int(m.group(2))
                self._ready.set()
        self._ready.set()

    def url(self, path="/", **query):
        q = urllib.parse.urlencode(query)
        return self.base + path + ("?" + q if q else "")

    def log(self):
        return "".join(self.lines)

    def stop(self):
        """SIGTERM, as an operator or a service manager stops it; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("the server did not stop within 20 s of SIGTERM")
        self._reader.join(5)
        self.proc.stderr.close()
        return self.proc.returncode


@contextlib.contextmanager
def serving(testcase, *args, cwd=None):
    server = Server(*args, cwd=cwd)
    try:
        yield server
    finally:
        status = server.stop()
        testcase.assertEqual(status, 0, "the server's exit after SIGTERM; its stderr:\n"
                             + server.log()[-4000:])


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        return json.loads(self.body.decode("utf-8"))


def fetch(url, method="GET", headers=None, timeout=10):
    """The reply to one request, whatever its status; header names in lower case."""
    req = urllib.request.Request(url, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return Reply(r.status, {k.lower(): v for k, v in r.headers.items()}, r.read())
    except urllib.error.HTTPError as e:
        with e:
            return Reply(e.code, {k.lower(): v for k, v in e.headers.items()}, e.read())


def raw_exchange(port, data, timeout=10, pause_after=None):
    """Sends `data` on a fresh connection and reads until the server closes it or `timeout`
    passes; returns the bytes read."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        if pause_after is not None:
            time.sleep(pause_after)
        chunks = []
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                chunk = s.recv(65536)
            except (socket.timeout, ConnectionResetError):
                break
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks)


def status_of(raw):
    m = re.match(rb"HTTP/1\.[01] (\d{3})", raw)
    return int(m.group(1)) if m else None


# --- The browser --------------------------------------------------------------------------

def chromium(width=1280, height=1000):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=%d,%d" % (width, height)):
        options.add_argument(flag)
    profile = tempfile.mkdtemp(prefix="applicants_chromium_")
    options.add_argument("--user-data-dir=" + profile)
    # Chromium's sandbox cannot start as root; as anyone else it stays on.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(30)
    driver.profile_dir = profile
    return driver


def quit_browser(driver):
    driver.quit()
    shutil.rmtree(driver.profile_dir, ignore_errors=True)


def table_rows(driver):
    """The texts of the cells of table#list's body, row by row."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('table#list tbody tr'))"
        ".map(r => Array.from(r.cells).map(c => c.textContent.trim()));")


def header_columns(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('table#list thead th'))"
        ".map(th => th.dataset.column);")


def pictures_dir():
    """Where the pages' pictures go: APPLICANTS_PICTURES (doc/pictures when the pictures
    script runs the tests), else a folder beside the test's build."""
    path = os.environ.get("APPLICANTS_PICTURES") or os.path.join(os.getcwd(), "pictures")
    os.makedirs(path, exist_ok=True)
    return path


def save_screenshot(driver, name, height=900):
    """A picture of the top of the page, as the README shows it."""
    driver.set_window_size(1100, height)
    path = os.path.join(pictures_dir(), name)
    with open(path, "wb") as f:
        f.write(driver.get_screenshot_as_png())
    return path


def wait_until(predicate, timeout, interval=0.02):
    """Polls `predicate` until it is true or `timeout` seconds pass; returns the seconds it
    took, or None."""
    start = time.monotonic()
    while True:
        if predicate():
            return time.monotonic() - start
        if time.monotonic() - start > timeout:
            return None
        time.sleep(interval)
