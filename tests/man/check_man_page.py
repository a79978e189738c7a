#!/usr/bin/env python3
"""Holds a manual page to its program.

    check_man_page.py GROFF PROGRAM PAGE VERSION

The page must render without a warning (groff -man -ww -z); every option
PROGRAM --help lists must have an entry of its own in the page's OPTIONS
section (a .TP or .TQ tag), and the section must name no option --help
does not list; every exit status the "Exit status:" paragraph of --help
names must have an entry in the page's EXIT STATUS section; the title line
must name the project's VERSION. Each gap is named, so that a new option,
a renamed one, a changed status or a version raised without the page fails
here with what to write.
"""

import re
import subprocess
import sys

# Every child gets this long; a hung program fails the test, saying so.
DEADLINE_SECONDS = 60

# A long option: two dashes and a name, not inside a longer word.
LONG_OPTION = re.compile(r"(?<![\w-])--[A-Za-z0-9][\w-]*")
# A short option, where --help lists one: at the start of an indented
# line, before a comma, a blank or the line's end ("  -v, --verbose",
# "  -h,--help").
SHORT_OPTION = re.compile(r"^[ \t]+(-[A-Za-z])(?=[, \t]|$)", re.MULTILINE)
# A section heading of the rendered page: capitals at the line's start.
HEADING = re.compile(r"^[A-Z][A-Z ]*$", re.MULTILINE)
# An option in the tag of an entry, once the roff escapes are gone.
TAG_OPTION = re.compile(r"(?<![\w-])--?[A-Za-z0-9][\w-]*")


def run(command, what):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=DEADLINE_SECONDS)
    except FileNotFoundError:
        # groff is Debian's groff-base, which man-db needs too.
        package = " (Debian: groff-base)" if command[0].endswith("groff") else ""
        sys.exit(f"cannot run {command[0]}: not found{package}")
    except subprocess.TimeoutExpired as expired:
        sys.exit(f"{what} did not end within {DEADLINE_SECONDS} s; it printed:\n"
                 f"{expired.stdout or ''}{expired.stderr or ''}")
    return done


def options_in(text):
    """The options named in text, in the order they first appear."""
    found = SHORT_OPTION.findall(text) + LONG_OPTION.findall(text)
    return list(dict.fromkeys(found))


def entry_tags(source, section):
    """The tags of the entries (the line after .TP or .TQ) in a section of
    the page's roff source, as text: macro, font escapes and quotes gone."""
    tags = []
    in_section = False
    lines = source.splitlines()
    for number, line in enumerate(lines):
        if line.startswith(".SH"):
            in_section = line[3:].strip().strip('"') == section
        elif in_section and line.split()[:1] in ([".TP"], [".TQ"]) and number + 1 < len(lines):
            tag = re.sub(r"^\.\w+\s*|\\f[BIRP]|\\%|\\&|\"", "", lines[number + 1])
            tags.append(tag.replace("\\-", "-"))
    return tags


def tagged_options(source):
    """The options that have an entry of their own in the OPTIONS section."""
    found = [option for tag in entry_tags(source, "OPTIONS") for option in TAG_OPTION.findall(tag)]
    return list(dict.fromkeys(found))


def statuses_in_help(text):
    """The exit statuses --help names: the numbers opening the clauses of
    its "Exit status:" paragraph ("0 converted; 1 failed ...")."""
    paragraph = re.search(r"^Exit status:(.*?)(?:\n[ \t]*\n|\Z)", text, re.MULTILINE | re.DOTALL)
    if not paragraph:
        return []
    return list(dict.fromkeys(re.findall(r"(?<![\w.(<-])(\d+)(?= )", paragraph.group(1))))


def options_section(rendered):
    """The text of the rendered page's OPTIONS section."""
    start = re.search(r"^OPTIONS$", rendered, re.MULTILINE)
    if not start:
        return None
    end = HEADING.search(rendered, start.end())
    return rendered[start.end():end.start() if end else len(rendered)]


def main(groff, program, page, version):
    name = program.rsplit("/", 1)[-1]
    with open(page, encoding="utf-8") as page_file:
        source = page_file.read()
    failures = []

    warnings = run([groff, "-man", "-ww", "-z", page], "groff")
    if warnings.returncode != 0 or warnings.stderr:
        failures.append(f"{page} does not render cleanly (groff -man -ww -z):\n{warnings.stderr}")

    helped = run([program, "--help"], f"{name} --help")
    if helped.returncode != 0:
        sys.exit(f"{name} --help ended with status {helped.returncode}:\n{helped.stderr}")
    listed = options_in(helped.stdout)
    if "--help" not in listed:
        sys.exit(f"{name} --help lists no --help; is this its usage text?\n{helped.stdout}")

    # Rendered as plain text on long lines, so that no option is broken
    # across two of them and \- reads as a dash.
    rendered = run([groff, "-man", "-Tascii", "-P-cbou", "-rLL=500n", page], "groff").stdout
    section = options_section(rendered)
    if section is None:
        failures.append(f"{page} has no OPTIONS section")
    else:
        documented = tagged_options(source)
        named = options_in(section)
        missing = [option for option in listed if option not in documented]
        extra = [option for option in dict.fromkeys(documented + named) if option not in listed]
        if missing:
            failures.append(f"{page} has no entry in its OPTIONS section for these options of "
                            f"`{name} --help': {', '.join(missing)}")
        if extra:
            failures.append(f"{page} names in its OPTIONS section options that `{name} --help' "
                            f"does not list: {', '.join(extra)}")

    statuses = statuses_in_help(helped.stdout)
    entered = [re.match(r"\d*", tag).group() for tag in entry_tags(source, "EXIT STATUS")]
    unentered = [status for status in statuses if status not in entered]
    if unentered:
        failures.append(f"{page} has no entry in its EXIT STATUS section for these statuses of "
                        f"`{name} --help': {', '.join(unentered)}")

    title = re.search(r'^\.TH\s+\S+\s+1\s+\S+\s+"([^"]*)"', source, re.MULTILINE)
    wanted = f"tarnvik {version}"
    if not title or title.group(1) != wanted:
        failures.append(f"{page}: its .TH line should name \"{wanted}\" (with the page's date), "
                        f"not {title.group(1) if title else 'nothing'!r}")

    if failures:
        sys.exit("\n".join(failures))
    print(f"{page}: {len(listed)} options, all documented: {' '.join(listed)}; "
          f"exit statuses {', '.join(statuses)} too")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
