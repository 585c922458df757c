"""Time from a commit to the browser's update: the server on an SQLite store of COUNT generated
applicants, a headless Chromium showing its first page sorted by sheet number, descending,
and a second program (the full-screen one, in tmux) entering applicants one after another;
for each, the time from the key that commits the entry to the row on the open page.

    /usr/bin/python3 bench/web_update.py [BUILD_DIR [COUNT...]]   (build/bench, 100000 1000000)
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "web", "browser"))
import webtest  # noqa: E402

ENTRIES = 7


class Desk:
    """The full-screen program on the store, in a tmux session of its own."""

    def __init__(self, program, store, work):
        self.socket = "applicants_web_bench_%d" % os.getpid()
        self.conf = os.path.join(work, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\nset -s escape-time 0\n")
        self.tmux("new-session", "-d", "-s", "desk", "-x", "80", "-y", "25", program,
                  "--store", store)
        self.wait_for("7 - Выход", 300)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-L", self.socket, "-f", self.conf, *args],
                              check=True, capture_output=True, text=True).stdout

    def type(self, keys):
        self.tmux("send-keys", "-t", "desk", "-H", *("%02x" % b for b in keys.encode()))

    def wait_for(self, text, timeout=30):
        if webtest.wait_until(lambda: text in self.tmux("capture-pane", "-p", "-t", "desk"),
                              timeout) is None:
            raise RuntimeError("no %r on the desk's screen:\n%s"
                               % (text, self.tmux("capture-pane", "-p", "-t", "desk")))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


def measure(build, count, work):
    program = os.path.join(build, "src", "app", "applicants")
    webtest.BINARY = program
    subprocess.run([os.path.join(build, "bench", "generate_data"), work, str(count)],
                   check=True, stdout=subprocess.DEVNULL)
    store = "sqlite:" + os.path.join(work, "list_%d.db" % count)
    subprocess.run([program, "--copy", os.path.join(work, "applicants_%d.dat" % count), store],
                   check=True, stdout=subprocess.DEVNULL)
    server = webtest.Server("--quiet", store)
    driver = webtest.chromium()
    desk = Desk(program, store, work)
    delays = []
    try:
        driver.get(server.url("/", sort="-sheet_number"))
        desk.type("1\r")
        desk.wait_for("3 - Выход в главное меню")
        desk.type("2\r")
        for k in range(ENTRIES):
            desk.wait_for("Введите порядковый номер абитурьента")
            sheet = str(32000 + k)
            desk.type("%d\rЯхонтова\rЮлия\rЯновна\rж\r%s\r5\r5\r" % (900 + k, sheet))
            desk.wait_for("За третий")
            desk.type("4")
            time.sleep(0.2)
            committed = time.monotonic()
            desk.type("\r")
            shown = webtest.wait_until(
                lambda: (webtest.table_rows(driver) or [[""] * 6])[0][5] == sheet, 10, 0.005)
            if shown is None:
                raise RuntimeError("entry %d never showed" % k)
            delays.append(time.monotonic() - committed)
            desk.wait_for("Продолжить процесс ввода данных?")
            desk.type("Д")
    finally:
        desk.close()
        webtest.quit_browser(driver)
        server.stop()
    return delays


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    counts = [int(c) for c in sys.argv[2:]] or [100_000, 1_000_000]
    work = webtest.ScratchDir()
    try:
        print("%-9s %12s %12s   (%d entries each)" % ("count", "median ms", "max ms", ENTRIES))
        for n in counts:
            d = measure(build, n, work.path)
            print("%-9d %12.0f %12.0f" % (n, statistics.median(d) * 1000, max(d) * 1000))
    finally:
        work.remove()


if __name__ == "__main__":
    main()
