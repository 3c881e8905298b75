#!/usr/bin/env python3
"""The figure gallery: every figure template with every face, every animation
code's pose and every chest, shot in the game's window (one scripted session)
and laid out in labelled contact sheets.

    gallery.py --game build/release/chibicup --out DIR   (under a display: scripts/gallery)
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from PIL import Image  # noqa: E402
from sheet import make_sheet  # noqa: E402

MODELS = 55
FACES = ["neutral", "angry", "eyes shut", "dizzy", "sad", "smiling", "surprised"]
# Every code of the figure kit: the looping ones, then those that play once.
LOOPING = [1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 105, 207, 305, 306, 307, 406, 407]
ONCE = [5, 6, 7, 8, 15, 16, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 106, 107, 150, 151, 152, 205, 206, 250, 251,
        252, 350, 351, 352, 405, 450, 451, 452]
CHESTS = ["Bargain Box", "Basic Box", "Advanced Box", "Elite Box", "Bronze Box", "Silver Box", "Gold Box"]
POSE_AT = 0.6  # seconds into an animation: mid-move for most, the end pose of short ones


def crop(path, box):
    im = Image.open(path)
    w, h = im.size
    im.crop((round(box[0] * w), round(box[1] * h), round(box[2] * w), round(box[3] * h))).save(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--size", default="400x500", help="window size of one shot")
    a = ap.parse_args()
    started = time.monotonic()
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        shots = os.path.join(work, "shots")
        os.makedirs(shots)
        # After the start-up fade; no screens over the stage.
        lines = ["wait 2", "show Game/Screens off", "camera 8"]
        for m in range(MODELS):
            for f in range(len(FACES)):
                lines += [f"figure unitPlayer {m} 1 {f}", f"screenshot {shots}/m{m}-f{f}.png"]
        for code in LOOPING + ONCE:
            lines += [f"figure unitPlayer 0 {code} 0", f"wait {POSE_AT}", f"screenshot {shots}/pose{code}.png"]
        lines += ["figure unitPlayer remove", "camera 5"]
        for box in range(7):
            # Shut as it lands; the lid swings up 3 s after the chest appears
            # and is open at about 4 s, before the chest sinks away.
            lines += [f"chest {box}", "wait 1", f"screenshot {shots}/chest{box}-shut.png",
                      "wait 2.9", f"screenshot {shots}/chest{box}-open.png"]
        script = os.path.join(work, "gallery.txt")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        data = os.path.join(work, "data")
        os.makedirs(data)
        r = subprocess.run([a.game, "--scene", "Main", "--script", script, "--data-dir", data, "--seed", "1",
                            "--window-size", a.size, "--date", "2026/01/01"], capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"gallery: the game stopped ({r.returncode}): {r.stderr.strip()[-800:]}")
        events = [json.loads(line) for line in r.stdout.splitlines() if line.startswith("{")]
        # The kit must know every code we shoot: an unknown code stands still.
        played = [e["code"] for e in events if e.get("event") == "figure" and e.get("action") == "animate"]
        unknown = [c for c in LOOPING + ONCE if c not in played]
        if unknown:
            sys.exit(f"gallery: the figure kit did not play codes {unknown}")
        taken = sum(1 for e in events if e.get("event") == "screenshot")
        expected = MODELS * len(FACES) + len(LOOPING) + len(ONCE) + 2 * len(CHESTS)
        if taken != expected:
            sys.exit(f"gallery: {taken} screenshots, expected {expected}")

        # The figure stands in the middle of the close-up: cut the rest away.
        for name in os.listdir(shots):
            box = (0.2, 0.35, 0.8, 0.85) if name.startswith("chest") else (0.26, 0.2, 0.74, 0.9)
            crop(os.path.join(shots, name), box)
        sheets = []
        per = 11
        for first in range(0, MODELS, per):
            cells = [(f"{shots}/m{m}-f{f}.png", f"{m} · {FACES[f]}") for m in range(first, min(MODELS, first + per))
                     for f in range(len(FACES))]
            name = f"figures-{first:02d}-{min(MODELS, first + per) - 1:02d}.png"
            sheets.append((name, make_sheet(f"Figures {first}-{min(MODELS, first + per) - 1}: each face",
                                            cells, len(FACES), 160, os.path.join(a.out, name),
                                            note="row: figure template; column: face (0-6); standing pose")))
        cells = [(f"{shots}/pose{c}.png", f"code {c}" + (" (loop)" if c in LOOPING else "")) for c in LOOPING + ONCE]
        sheets.append(("poses.png", make_sheet("Animation codes: every pose", cells, 10, 130,
                                               os.path.join(a.out, "poses.png"),
                                               note=f"figure 0, neutral face, {POSE_AT} s into each code")))
        cells = [(f"{shots}/chest{b}-{state}.png", f"{b} {CHESTS[b]}, {state}") for state in ("shut", "open")
                 for b in range(7)]
        sheets.append(("chests.png", make_sheet("Chests", cells, 7, 200, os.path.join(a.out, "chests.png"),
                                                note="box index and name, shut and open; the daily box shows chest 0")))
    for name, (w, h) in sheets:
        print(f"gallery: {os.path.join(a.out, name)} {w}x{h}")
    print(f"gallery: {expected} shots, {len(sheets)} sheets, {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
