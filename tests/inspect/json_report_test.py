#!/usr/bin/env python3
"""tarnvik-inspect --json: the SEG-Y report, the VARN summary and the
survey's summary as one JSON object, read with Python's own json module and
held value by value to the text report of the same file, with the same exit
status. Names with quotes, backslashes and control bytes still give valid
JSON that reads back the name.

Usage: json_report_test.py TARNVIK TARNVIK_INSPECT DATA_DIR
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

TARNVIK, INSPECT, DATA = sys.argv[1:4]
DEADLINE = 60  # seconds for any one run of a program

# A name with every byte JSON must escape, and more.
ODD_NAME = 'q"uote\\back\x01\x1f\ttab\nline\x7fend'


def run(program, arguments, cwd):
    return subprocess.run([program] + arguments, cwd=cwd, capture_output=True,
                          timeout=DEADLINE)


def text_of(result):
    return result.stdout.decode("utf-8", "surrogateescape")


def json_of(result):
    return json.loads(result.stdout.decode("utf-8", "surrogateescape"))


def line_after(text, label):
    """The rest of the first line of `text` that starts with `label`."""
    for line in text.split("\n"):
        if line.startswith(label):
            return line[len(label):].strip()
    raise AssertionError("no line %r in:\n%s" % (label, text))


def text_range(words):
    """{"low", "high"} from "5" or "1 to 5" at the start of `words`."""
    m = re.match(r"(-?\d+)(?: to (-?\d+))?", words)
    low = int(m.group(1))
    return {"low": low, "high": int(m.group(2)) if m.group(2) else low}


class InspectJson(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def copy(self, fixture, name):
        shutil.copyfile(os.path.join(DATA, fixture), self.path(name))

    def convert(self, arguments, status=0):
        result = run(TARNVIK, ["-q"] + arguments, self.dir)
        self.assertEqual(result.returncode, status, result.stderr)

    def both(self, arguments):
        text = run(INSPECT, arguments, self.dir)
        as_json = run(INSPECT, ["--json"] + arguments, self.dir)
        self.assertEqual(as_json.returncode, text.returncode, as_json.stderr)
        self.assertEqual(as_json.stderr, text.stderr)
        self.assertEqual(as_json.stdout.count(b"\n"), 1, "one object on one line")
        return text_of(text), json_of(as_json), text.returncode

    def check_varn(self, name):
        text, j, status = self.both([name])
        self.assertEqual(j["kind"], "varn")
        self.assertEqual(j["file"], name)
        self.assertEqual(j["size"], os.path.getsize(self.path(name)))
        self.assertEqual(line_after(text, "File:"), "%s, %d bytes" % (name, j["size"]))
        self.assertEqual(j["traces"], int(line_after(text, "Traces:")))
        for label, member in (("Samples per trace:", "samples_per_trace"),
                              ("Sample interval:", "sample_interval_us"),
                              ("Delay:", "delay_ms"),
                              ("Data type code:", "data_type_code"),
                              ("Channels:", "channels"),
                              ("SSN:", "ssn")):
            self.assertEqual(j[member], text_range(line_after(text, label)), label)
        records = line_after(text, "Records:")
        self.assertTrue(records.startswith("%d complete" % j["records"]["complete"]), records)
        if j["records"]["traces_after_last"] == 0:
            self.assertIn("the last one is complete", records)
            self.assertIsNone(j["records"]["open_ssn"])
        else:
            self.assertIn("incomplete: %d trace" % j["records"]["traces_after_last"], records)
            self.assertIn("of SSN %d" % j["records"]["open_ssn"], records)
        amplitude = re.match(r"minimum (\S+), maximum (\S+), RMS (\S+)",
                             line_after(text, "Amplitude:"))
        for group, member in ((1, "minimum"), (2, "maximum"), (3, "rms")):
            self.assertEqual("%.7g" % j["amplitude"][member], amplitude.group(group), member)
        if j["problem_count"] == 0:
            self.assertIn("No problems found.\n", text)
            self.assertEqual(j["problems"], [])
        else:
            self.assertEqual(j["problem_count"], int(line_after(text, "Problems:")))
            shown = [line[2:] for line in text.split("\n")[text.split("\n").index(
                "Problems:           %d" % j["problem_count"]) + 1:] if line]
            self.assertEqual(j["problems"], shown)
        return j, status

    def test_varn_summary_matches_the_text(self):
        self.copy("small.sgy", "small.sgy")
        self.copy("small-ps.sgy", "ps.sgy")
        self.convert(["small.sgy", "small.varn"])
        j, status = self.check_varn("small.varn")
        self.assertEqual((status, j["traces"], j["problems"]), (0, 25, []))
        self.assertEqual(j["samples_per_trace"], {"low": 50, "high": 50})
        # Two conversions in one file: the SSNs start again, a problem.
        self.convert(["--ssn", "1", "small.sgy", "twice.varn"])
        self.convert(["--append", "--ssn", "1", "ps.sgy", "twice.varn"])
        j, status = self.check_varn("twice.varn")
        self.assertEqual(status, 1)
        self.assertEqual(j["traces"], 49)
        self.assertEqual(j["problem_count"], 1)
        self.assertIn("the SSNs start again here", j["problems"][0])
        self.assertEqual(j["samples_per_trace"], {"low": 10, "high": 50})

    def check_segy(self, name):
        text, j, status = self.both([name])
        self.assertEqual(j["kind"], "segy")
        self.assertEqual(j["file"], name)
        size = os.path.getsize(self.path(name))
        self.assertEqual(j["size"], size)
        self.assertTrue(line_after(text, "File:").startswith("%s, %d bytes: SEG-Y" % (name, size)))
        self.assertEqual(j["byte_order"],
                         "little" if "little-endian" in line_after(text, "File:") else "big")
        self.assertTrue(line_after(text, "  Format code:").startswith(
            "%d (%s)" % (j["format_code"], j["format"])))
        self.assertEqual(line_after(text, "  Samples per trace:"),
                         "%d (SEG-Y bytes 3221-3222)" % j["samples_per_trace"])
        self.assertEqual(line_after(text, "  Sample interval:").split()[0],
                         str(j["sample_interval_us"]))
        self.assertEqual(line_after(text, "  Traces per record:"),
                         "%d (SEG-Y bytes 3213-3214)" % j["traces_per_record"])
        walk = line_after(text, "  with the reel's sample count:")
        by_reel = j["traces"]["by_reel_count"]
        self.assertTrue(walk.startswith("%d whole trace" % by_reel["whole_traces"]), walk)
        ends = {"end": ", ending at byte %d, the end of the file" % size,
                "fragment": ", then %d bytes too few for another" % by_reel["fragment_bytes"],
                "unreadable_trace": ", then trace %s at byte %s cannot be read"
                                    % (by_reel["stop_trace"], by_reel["stop_offset"])}
        self.assertIn(ends[by_reel["ends"]], walk)
        d = j["distance_readings"]
        self.assertEqual(line_after(text, "Distances (SEG-Y bytes 37-40):"),
                         "%d zero, %d not" % (d["zero"], d["nonzero"]))
        if "Warnings:           none" in text:
            self.assertEqual(j["warnings"], [])
        else:
            lines = text.split("\n")
            start = lines.index("Warnings:") + 1
            shown = []
            while lines[start].startswith("  - "):
                shown.append(lines[start][4:])
                start += 1
            self.assertEqual(j["warnings"], shown)
            self.assertNotEqual(shown, [])
        dialogue = j["dialogue"]
        if dialogue["refused"]:
            self.assertIn("The dialogue cannot convert it as it stands: %s.\n"
                          % dialogue["refusal"], text)
            self.assertIsNone(dialogue["answers"])
        else:
            a = dialogue["answers"]
            self.assertTrue(line_after(text, "  VARN data type code:").startswith(
                "%d (" % a["data_type"]))
            self.assertTrue(line_after(text, "  Starting SSN:").startswith("%d (" % a["ssn"]))
            self.assertTrue(line_after(text, "  Bytes 37-40 hold distances?").startswith(
                "y (" if a["distances"] else "n ("))
            self.assertTrue(line_after(text, "  Each trace's own sample count?").startswith(
                "y (" if a["trace_sample_counts"] else "n ("))
            self.assertTrue(line_after(text, "Converted with these answers:").startswith(
                "%d trace" % dialogue["traces_converted"]))
        command = j["command_line"]
        if command["refused"]:
            self.assertIn("The command line cannot convert it as it stands: %s.\n"
                          % command["refusal"], text)
            self.assertIsNone(command["text"])
        else:
            self.assertIn("On the command line, its defaults written out:\n  %s\n"
                          % command["text"], text)
            for option, member in (("--data-type", "data_type"), ("--channels", "channels"),
                                   ("--distances", "distances"), ("--ssn", "ssn"),
                                   ("--byte-order", "byte_order")):
                self.assertIn(" %s %s " % (option, command[member]), command["text"], option)
            self.assertIn(" --%s-sample-count" % command["sample_counts"], command["text"])
            self.assertTrue(line_after(text, "Converted so:").startswith(
                "%d trace" % command["traces_converted"]))
        return j, status

    def test_segy_report_matches_the_text(self):
        for fixture in ("small.sgy", "small-ps.sgy", "tiny.sgy"):
            with self.subTest(fixture=fixture):
                self.copy(fixture, fixture)
                j, status = self.check_segy(fixture)
                self.assertFalse(j["dialogue"]["refused"])
                self.assertFalse(j["command_line"]["refused"])
        j, _ = self.check_segy("small.sgy")
        self.assertEqual((j["format_code"], j["samples_per_trace"], j["byte_order"]),
                         (1, 50, "big"))
        self.assertEqual(j["dialogue"]["traces_converted"], 25)
        # --ssn and --data-type change the answers in JSON as in the text.
        text, j, status = self.both(["--ssn", "-7", "--data-type", "2", "small.sgy"])
        self.assertEqual((j["dialogue"]["answers"]["ssn"], j["command_line"]["ssn"]), (-7, -7))
        self.assertEqual(j["dialogue"]["answers"]["data_type"], 2)

    def test_segy_warnings_and_refusals_match_the_text(self):
        # Cut inside its last trace: a warning; a reel of format code 4:
        # both refuse.
        with open(os.path.join(DATA, "small.sgy"), "rb") as f:
            data = f.read()
        with open(self.path("cut.sgy"), "wb") as f:
            f.write(data[:-30])
        j, status = self.check_segy("cut.sgy")
        self.assertEqual(status, 1)
        self.assertNotEqual(j["warnings"], [])
        self.assertEqual(j["traces"]["by_reel_count"]["ends"], "unreadable_trace")
        self.assertEqual(j["traces"]["by_reel_count"]["stop_trace"], 25)
        with open(self.path("tail.sgy"), "wb") as f:
            f.write(data + bytes(100))
        j, status = self.check_segy("tail.sgy")
        self.assertEqual(j["traces"]["by_reel_count"]["ends"], "fragment")
        self.assertEqual(j["traces"]["by_reel_count"]["fragment_bytes"], 100)
        with open(self.path("fixed.sgy"), "wb") as f:
            f.write(data[:3224] + b"\x00\x04" + data[3226:])
        j, status = self.check_segy("fixed.sgy")
        self.assertEqual(status, 1)
        self.assertTrue(j["dialogue"]["refused"])
        self.assertTrue(j["command_line"]["refused"])
        self.assertEqual(j["format_code"], 4)

    def survey_text(self, arguments):
        text, j, status = self.both(arguments)
        self.assertEqual(j["kind"], "survey")
        self.assertEqual(j["manifests"], int(re.search(r": (\d+) manifest", text).group(1)))
        counts = re.match(r"(\d+) \((\d+) converted, (\d+) failed, (\d+) refused\)",
                          line_after(text, "Inputs:"))
        self.assertEqual([j[m] for m in ("inputs", "converted", "failed", "refused")],
                         [int(counts.group(i)) for i in range(1, 5)])
        self.assertEqual(j["traces"], int(line_after(text, "Traces:")))
        self.assertEqual(line_after(text, "Bytes:"), "%d in the outputs" % j["bytes"])
        troubles = ["  %s: %s" % (t["input"], t["what"]) for t in j["troubles"]]
        self.assertEqual(troubles, [line for line in text.split("\n") if line.startswith("  ")])
        self.assertEqual(j["whole"], status == 0)
        return j, status

    def test_survey_summary_matches_the_text(self):
        for name in ("a.sgy", "b.sgy"):
            self.copy("small.sgy", name)
        self.copy("tiny.sgy", "c.sgy")
        self.convert(["a.sgy", "b.sgy", "c.sgy", "out/"])
        j, status = self.survey_text(["out"])
        self.assertEqual((status, j["inputs"], j["converted"], j["traces"]), (0, 3, 3, 56))
        self.assertEqual(j["troubles"], [])
        # Too short for a reel header: refused, not failed.
        with open(self.path("short.sgy"), "wb") as f:
            f.write(bytes(10))
        self.convert(["a.sgy", "b.sgy", "c.sgy", "short.sgy", "out/"], status=1)
        os.remove(self.path("out/b.varn"))
        j, status = self.survey_text(["out/"])
        self.assertEqual((status, j["outputs_missing"], j["whole"]), (1, 1, False))
        self.assertEqual((j["inputs"], j["converted"], j["failed"], j["refused"]), (4, 3, 0, 1))
        self.assertEqual([t["input"] for t in j["troubles"]], ["b.sgy", "short.sgy"])
        self.assertEqual(j["troubles"][0]["what"], "its output b.varn is missing")
        self.assertTrue(j["troubles"][1]["what"].startswith("refused: short.sgy cannot be "))

    def test_names_needing_escapes_give_valid_json(self):
        segy = ODD_NAME + ".sgy"
        self.copy("tiny.sgy", segy)
        # A warning of the fixture's own: its traces state no sample count.
        result = run(INSPECT, ["--json", segy], self.dir)
        self.assertEqual(result.returncode, 1, result.stderr)
        j = json_of(result)
        self.assertEqual(j["file"], segy)
        self.assertIn(segy, shlex.split(j["command_line"]["text"]))
        self.convert([segy, ODD_NAME + ".varn"])
        result = run(INSPECT, ["--json", ODD_NAME + ".varn"], self.dir)
        self.assertEqual(json_of(result)["file"], ODD_NAME + ".varn")
        os.mkdir(self.path(ODD_NAME))
        shutil.copyfile(self.path(segy), self.path("in.sgy"))
        self.convert(["in.sgy", ODD_NAME + "/"])
        os.remove(os.path.join(self.path(ODD_NAME), "in.varn"))
        result = run(INSPECT, ["--json", ODD_NAME], self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(json_of(result)["folder"], ODD_NAME)

    def test_names_not_utf8_give_strict_json(self):
        # A Latin-1 name, as on old tapes, in a folder whose name is not
        # UTF-8 either: each such byte comes as \udcXX, so that the JSON
        # is strict UTF-8 and os.fsencode gives the name's bytes back.
        folder = os.fsencode(self.dir)
        segy = b"l\xe9gende.sgy"
        out = b"out\xff"
        shutil.copyfile(os.path.join(DATA, "small.sgy"), os.path.join(folder, segy))
        self.convert([segy, out + b"/"])
        with open(os.path.join(folder, out, b"tarnvik-manifest.jsonl"), "rb") as f:
            lines = f.read().decode("utf-8").splitlines()
        self.assertEqual(len(lines), 1)
        line = json.loads(lines[0])
        self.assertEqual(os.fsencode(line["input"]), segy)
        self.assertEqual(os.fsencode(line["output"]), out + b"/l\xe9gende.varn")
        # The rerun finds the input's line and skips it.
        again = run(TARNVIK, [segy, out + b"/"], self.dir)
        self.assertEqual((again.returncode, again.stderr),
                         (0, b"tarnvik: 0 converted, 0 failed, 0 refused, 1 skipped as done\n"))
        # The SEG-Y report warns of the fixture's own trace sample counts.
        varn = out + b"/l\xe9gende.varn"
        for name, member, status in ((segy, "file", 1), (varn, "file", 0), (out, "folder", 0)):
            with self.subTest(name=name):
                result = run(INSPECT, ["--json", name], self.dir)
                self.assertEqual(result.returncode, status, result.stderr)
                j = json.loads(result.stdout.decode("utf-8"))
                self.assertEqual(os.fsencode(j[member]), name)

    def test_json_with_options_of_other_outputs_is_refused(self):
        self.copy("tiny.sgy", "tiny.sgy")
        self.convert(["tiny.sgy", "tiny.varn"])
        for arguments in (["--headers", "tiny.varn"], ["--image", "x.png", "tiny.varn"],
                          ["--answers", "o.varn", "tiny.sgy"]):
            with self.subTest(arguments=arguments):
                result = run(INSPECT, ["--json"] + arguments, self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr,
                                 b"tarnvik-inspect: --json writes a report or a summary; "
                                 b"--headers, --image and --answers their own output\n"
                                 b"Try 'tarnvik-inspect --help'.\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=1)
