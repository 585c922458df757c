#!/usr/bin/env python3
"""Runs the examples of README.md, CONTRIBUTING.md and the manual pages, as the files hold them.

An example is a ```sh block of the Markdown files, or an .EX block of a manual page whose lines
are a shell session ("$ command" followed by what it prints). Sessions run in a fresh directory
per file, with the data files the text speaks of, and every command's output (standard output
and error together) must be the lines shown under it, nothing more or less. A ```sh block of
bare commands is run line by line, its output unchecked. A block that cannot run in a test (a
build, an install, a terminal, a server of the office) carries the marker
    <!-- not run: why -->        (Markdown, the line before the block)
    .\\" not run: why             (manual page, the line before .EX)
and is listed with its reason, as is a block of root's set-up (its lines start "# "). The paths
/srv/admissions/ of the store examples are taken to
the test's directory.

  examples.py BINARY_DIR LOCALE_DIR
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOCUMENTS = [("README.md", "C"), ("CONTRIBUTING.md", "C"),
             ("doc/applicants.1", "C"), ("doc/ru/applicants.1", "ru_RU.UTF-8")]


def markdown_blocks(text):
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```sh":
            marker = re.match(r"<!-- not run: (.*) -->$", lines[i - 1].strip()) if i else None
            start = i + 1
            i = start
            while lines[i].strip() != "```":
                if lines[i].startswith("```"):
                    sys.exit(f"examples: line {i + 1}: a fence with text after it")
                i += 1
            yield start + 1, lines[start:i], marker.group(1) if marker else None
        i += 1


def unroff(line):
    line = re.sub(r"\\\[u([0-9A-F]{4})\]", lambda m: chr(int(m.group(1), 16)), line)
    for escape, char in (("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\e", "\\"),
                         ("\\~", " "), ("\\&", "")):
        line = line.replace(escape, char)
    return line


def man_blocks(text):
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line.strip() != ".EX":
            continue
        end = lines.index(".EE", i)
        body = [unroff(l) for l in lines[i + 1:end]]
        if body and body[0].startswith("# "):
            yield i + 2, body, "root's set-up of the system (the # prompt)"
            continue
        if not body or not body[0].startswith("$ "):
            continue  # a sample of a file or of SQL, no shell session
        marker = re.match(r'\.\\" not run: (.*)$', lines[i - 1].strip())
        yield i + 2, body, marker.group(1) if marker else None


def session(body):
    """[(command, [expected lines])] of a "$ " session; of bare commands, expected None."""
    if not body[0].startswith("$ "):
        return [(line, None) for line in body if line.strip() and not line.startswith("#")]
    steps = []
    for line in body:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        else:
            steps[-1][1].append(line)
    return steps


# What an example may run here: the program and the tools its examples pipe through. Anything
# else (a build, the system's users) needs the not-run marker, so that no test changes the
# machine it runs on.
RUNNABLE = {"applicants", "mlr", "cmp", "echo", "cat", "head", "sort", "diff", "iconv", "wc"}


def unrunnable(command):
    """The first program of `command` not in RUNNABLE, or None."""
    lexer = shlex.shlex(command, posix=False, punctuation_chars=True)
    lexer.commenters = "#"
    first = True
    for token in lexer:
        if token in ("|", "||", "&&", ";", "&", "(", ")"):
            first = True
        elif first and not re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", token):
            if token not in RUNNABLE:
                return token
            first = False
    return None


def run(binary_dir, locale_dir, command, cwd, language):
    env = dict(os.environ)
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(name, None)
    env.update(LANG=language, APPLICANTS_LOCALEDIR=locale_dir, PATH=binary_dir + ":" + env["PATH"])
    env.pop("APPLICANTS_STORE", None)
    command = command.replace("/srv/admissions/", cwd + "/")
    return subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)


def applicants_csv(count):
    rows = ["number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3"]
    names = [("Иванов", "Иван", "Иванович", "м"), ("Петрова", "Анна", "Сергеевна", "ж"),
             ("Сидоров", "Сидор", "Сидорович", "м")]
    for n in range(1, count + 1):
        surname, first, patronymic, sex = names[(n * 7) % len(names)]
        rows.append(f"{n},{surname},{first},{patronymic},{sex},{100 + n},{n % 5 + 1},4,5")
    return "\r\n".join(rows) + "\r\n"


def students(good, bad):
    lines = [f'студент({n},фио("Иванов","Иван","Иванович"),{100 + n},14)' for n in range(1, good + 1)]
    return "".join(l + "\r\n" for l in lines + [bad]).encode("cp866")


def fixtures(document, binary_dir, locale_dir, cwd):
    """The data files the document's examples speak of, made as the program makes them."""
    def write(name, data):
        with open(os.path.join(cwd, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
    if document == "README.md":
        write("bit.csv", applicants_csv(2))
        write("bstud.dat", students(1, 'студент(2,фио("Попов","Анна","Сергеевна"),102,x)'))
    else:
        write("bit.csv", applicants_csv(120))
        write("edited.csv", applicants_csv(120))
        write("bstud.dat", students(6, 'студент(7,фио("Ив","Ив","Ива")101,14)'))
    made = run(binary_dir, locale_dir, "applicants --import csv bit.csv bit.dat && rm bit.csv",
               cwd, "C")
    if made.returncode != 0:
        sys.exit("examples: the fixture bit.dat: " + made.stdout.decode())


def main():
    binary_dir, locale_dir = sys.argv[1], sys.argv[2]
    failures, ran, skipped = [], [], []
    for document, language in DOCUMENTS:
        with open(os.path.join(ROOT, document), encoding="utf-8") as f:
            text = f.read()
        blocks = markdown_blocks(text) if document.endswith(".md") else man_blocks(text)
        with tempfile.TemporaryDirectory() as cwd:
            fixtures(document, binary_dir, locale_dir, cwd)
            for line, body, not_run in blocks:
                where = f"{document}:{line}"
                if not_run:
                    skipped.append(f"{where}: {body[0]} ... ({not_run})")
                    continue
                status = 0
                steps = session(body)
                refused = [c for c, _ in steps if unrunnable(c)]
                if refused:
                    failures.append(f"{where}: {refused[0]}: runs {unrunnable(refused[0])}, "
                                    "which the test does not run: give the block a not-run marker")
                    continue
                for command, expected in steps:
                    # `echo $?` tells the status of the command before it.
                    shown = command.replace("$?", str(status)) if command.strip() == "echo $?" \
                        else command
                    done = run(binary_dir, locale_dir, shown, cwd, language)
                    status = done.returncode
                    output = done.stdout.decode("utf-8", "replace").splitlines()
                    ran.append(f"{where}: {command}")
                    if expected is None:
                        if status != 0:
                            failures.append(f"{where}: {command}: status {status}\n  " +
                                            "\n  ".join(output))
                        continue
                    if output != expected:
                        failures.append(f"{where}: {command}\n  shows: " + "\n         ".join(
                            expected) + "\n  gives: " + "\n         ".join(output))
    # `man -L ru applicants` finds the Russian page beside the English one, as installed.
    with tempfile.TemporaryDirectory() as manpath:
        for language, page in (("", "doc/applicants.1"), ("ru/", "doc/ru/applicants.1")):
            os.makedirs(os.path.join(manpath, language + "man1"))
            os.symlink(os.path.join(ROOT, page), os.path.join(manpath, language + "man1",
                                                              "applicants.1"))
        for language, heading in (("ru", "ИМЯ"), ("en", "NAME")):
            env = dict(os.environ, MANPATH=manpath, MANWIDTH="80", MAN_KEEP_FORMATTING="",
                       LANG="C.UTF-8")
            env.pop("LC_ALL", None)
            shown = subprocess.run(["man", "-L", language, "applicants"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
            if heading not in shown.splitlines()[:4]:
                failures.append(f"man -L {language} applicants: no {heading} heading:\n" +
                                shown[:400])
    print("Examples run:")
    print("\n".join("  " + r for r in ran))
    print("Examples not run:")
    print("\n".join("  " + s for s in skipped))
    if failures:
        print("\nExamples that do not do what their text shows:")
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
