#!/usr/bin/env python3
"""The JSON Schema of the record's JSON form, held to the record viewer.

    record_schema_test.py validate SCHEMA JSON...
        validates each JSON file against the schema
    record_schema_test.py check SCHEMA RVTRECORD FIXTURES_DIR
        checks that the schema is a draft 2020-12 schema and the one that
        `rvtrecord --schema` prints, that the JSON of every kept record
        fits it, and that every input of a table of bad ones is refused by
        both the schema and the viewer (and every good one taken by both)

Ends with status 0 when all holds, 1 with a line for each fault otherwise.
"""
import copy
import json
import os
import subprocess
import sys

import jsonschema

faults = []


def fault(text):
    faults.append(text)
    print("FAULT:", text)


def validator_of(schema_file):
    with open(schema_file, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def validate(validator, what, document):
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
    for e in errors[:5]:
        fault(f"{what}: {'/'.join(map(str, e.absolute_path))}: {e.message[:200]}")
    return not errors


def json_of_record(rvtrecord, record_file):
    """`rvtrecord --json` for the record kept in a file, handed over on descriptor 3."""
    with open(record_file, "rb") as record:
        os.set_inheritable(record.fileno(), True)
        env = dict(os.environ, RVT_HANDOVER_FD=str(record.fileno()))
        run = subprocess.run([rvtrecord, "--json"], env=env, pass_fds=[record.fileno()],
                             capture_output=True, text=True, check=False)
    if run.returncode != 0:
        fault(f"{record_file}: rvtrecord --json ended with {run.returncode}: {run.stderr.strip()}")
        return None
    return json.loads(run.stdout)


def start_from(rvtrecord, text):
    """`rvtrecord start --from -` with the JSON on standard input and a
    program that does not exist: input refused ends before the start."""
    return subprocess.run([rvtrecord, "start", "--from", "-", "NO-SUCH-PROGRAM"], input=text,
                          capture_output=True, text=True, check=False)


def with_member(document, path, value):
    changed = copy.deepcopy(document)
    place = changed
    for step in path[:-1]:
        place = place[step]
    place[path[-1]] = value
    return changed


def without_member(document, name):
    changed = copy.deepcopy(document)
    del changed[name]
    return changed


def check(schema_file, rvtrecord, fixtures):
    validator = validator_of(schema_file)
    printed = subprocess.run([rvtrecord, "--schema"], capture_output=True, check=True).stdout
    with open(schema_file, "rb") as f:
        if printed != f.read():
            fault("rvtrecord --schema does not print " + schema_file)

    records = {}
    for name in sorted(os.listdir(fixtures)):
        if name.startswith("record-version-") and name.endswith(".bin"):
            document = json_of_record(rvtrecord, os.path.join(fixtures, name))
            if document is not None:
                validate(validator, name, document)
                records[name] = document
    if not records:
        fault("no kept record found in " + fixtures)
        return
    record = records[max(records)]

    # What a refusal ends with: the status of an input the viewer refuses.
    refused_status = start_from(rvtrecord, '{"nosuch": 1}').returncode

    long_text = "w" * 32768
    bad = [
        ("a 16-bit integer out of range", with_member(record, ["colourCodes", 3], 32768), "colourCodes[3]"),
        ("a 16-bit integer below its range", with_member(record, ["monthLengths", 1], -32769), "monthLengths[1]"),
        ("a 16-bit integer with a fraction", with_member(record, ["colourCodes", 3], 1.5), "colourCodes[3]"),
        ("a text too long", with_member(record, ["wrongKeyText"], long_text), "wrongKeyText"),
        ("unread keys too many", with_member(record, ["unreadKeys"], "k" * 8193), "unreadKeys"),
        ("a C1 control, which no byte is", with_member(record, ["soundSetting"], "\u0085"), "soundSetting"),
        ("a character code page 437 lacks", with_member(record, ["soundSetting"], "\u20ac"), "soundSetting"),
        ("the glyph of byte 1 for the byte", with_member(record, ["soundSetting"], "\u263a"), "soundSetting"),
        ("a look-alike of byte E1", with_member(record, ["soundSetting"], "\u03b2"), "soundSetting"),
        ("a number for a text", with_member(record, ["soundSetting"], 5), "soundSetting"),
        ("a text for a number", with_member(record, ["estimatorPreset"], "5"), "estimatorPreset"),
        ("a name for a number that is none", with_member(record, ["estimatorPreset"], "nan"), "estimatorPreset"),
        ("a single beyond its range", with_member(record, ["estimatorPreset"], 3.5e38), "estimatorPreset"),
        ("a single that rounds to 0", with_member(record, ["backupDiskTotal"], 1e-46), "backupDiskTotal"),
        ("an array too short", with_member(record, ["slots"], record["slots"][:100]), "slots"),
        ("an array for a text", with_member(record, ["blockGlyph"], ["\u2588"]), "blockGlyph"),
        ("a member that does not exist", with_member(record, ["networkType"], "NETBIOS"), "networkType"),
        ("a newer format", with_member(record, ["format"], 3), "format"),
        ("a format that is no number", with_member(record, ["format"], "2"), "format"),
        ("the screen as a text", with_member(record, ["screen"], "none"), "screen"),
        ("a screen part that does not exist", with_member(record, ["screen", "shape"], 1), "screen.shape"),
        ("a cursor row out of range", with_member(record, ["screen", "cursor", "row"], 26), "screen.cursor.row"),
        ("a cursor flag as a number", with_member(record, ["screen", "cursor", "visible"], 1), "screen.cursor.visible"),
        ("a background out of range", with_member(record, ["screen", "colours", "background"], 8),
         "screen.colours.background"),
        ("a row too short", with_member(record, ["screen", "text", 2], "x" * 79), "screen.text[2]"),
        ("an attribute that is no hexadecimal", with_member(record, ["screen", "attributes", 0], "0g" * 80),
         "screen.attributes[0]"),
        ("a drawn mark that is neither", with_member(record, ["screen", "drawn", 0], "2" * 80), "screen.drawn[0]"),
        ("a record that is no object", [], "the JSON is an array"),
    ]
    for what, document, named in bad:
        if validator.is_valid(document):
            fault(f"the schema takes {what}")
        run = start_from(rvtrecord, json.dumps(document))
        if run.returncode != refused_status or named not in run.stderr:
            fault(f"rvtrecord takes {what}, or refuses it without naming {named}: {run.returncode} {run.stderr[:200]}")

    good = [
        ("the record as written", record),
        ("no members at all", {}),
        ("no format, as format 1 wrote", without_member(record, "format")),
        ("no screen", with_member(record, ["screen"], None)),
        ("a partial screen", with_member(record, ["screen"], {"cursor": {"row": 5}})),
        ("the non-finite numbers", with_member(record, ["colourTable", 1], "-Infinity")),
        ("the least subnormal single", with_member(record, ["backupDiskTotal"], 1e-45)),
        ("the greatest single", with_member(record, ["estimatorPreset"], 3.4028234663852886e38)),
        ("code page 437 characters", with_member(record, ["wrongKeyText"], "\u0001\u007f\u00c7\u03b1\u00df\u00a0")),
    ]
    for what, document in good:
        if not validator.is_valid(document):
            validate(validator, what, document)
        run = start_from(rvtrecord, json.dumps(document, ensure_ascii=False))
        if "cannot start NO-SUCH-PROGRAM" not in run.stderr:
            fault(f"rvtrecord refuses {what}: {run.stderr[:200]}")


def main(argv):
    if len(argv) >= 3 and argv[1] == "validate":
        validator = validator_of(argv[2])
        for name in argv[3:]:
            with open(name, encoding="utf-8") as f:
                validate(validator, name, json.load(f))
    elif len(argv) == 5 and argv[1] == "check":
        check(argv[2], argv[3], argv[4])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
