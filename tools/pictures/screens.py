#!/usr/bin/env python3
"""A sheet of every screen: one scripted window session a window size plays
through the game as a player would (title, daily box, chest and reveal,
unit preview, roster, main menu, shop, confirm and error boxes, cups, battle
intro, fight, continue offer, the rewarded ad, credits, and settings where the
scene has them) and shoots each screen; the shots go on one labelled sheet a
size.

    screens.py --game build/release/chibicup --sim build/release/chibicup-sim --out DIR
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sheet import make_sheet  # noqa: E402

SIZES = ["844x390", "1280x720", "1920x1080"]
S = "Game/Screens"
SCENE_UI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "scenes", "main", "ui.json")


def buttons_of(screen):
    """Names of the buttons directly on a screen of the main scene's UI (for
    screens other engineers add, such as settings)."""
    try:
        with open(SCENE_UI) as f:
            ui = json.load(f)
    except (OSError, ValueError):
        return None
    for root in ui.get("objects", []):
        for s in root.get("children", []):
            if s.get("name") == screen:
                return [c.get("name") for c in s.get("children", []) if "button" in c]
    return None


def steps():
    """(label, script lines run before the shot)."""
    out = [
        ("Title", ["wait 2"]),
        ("Daily box popup", [f"press {S}/Title/Start", "wait 1.5"]),
        ("Chest opening", [f"press {S}/ObtainBox/Panel/Okay", "wait 2.5"]),
        ("Box reveal", ["wait 6"]),
        ("Unit preview", ["wait 6"]),
        ("Roster", [f"press {S}/UnitPreview/Detail/Close", "wait 1"]),
        ("Main menu", [f"press {S}/Units/Back", "wait 1.5"]),
        ("Shop", [f"press {S}/MainMenu/Shop", "wait 1.5"]),
        ("Confirm box", [f"press {S}/Shop/Box1/Buy", "wait 0.5"]),
        ("Error box", [f"press {S}/ConfirmBox/Panel/No", "wait 0.3", f"press {S}/Shop/Box3/Buy", "wait 0.5"]),
        ("Credits", [f"press {S}/ErrorBox/Panel/Close", "wait 0.3", f"press {S}/Shop/Back", "wait 1.5",
                     f"press {S}/MainMenu/Credits", "wait 1.5"]),
    ]
    menu = buttons_of("MainMenu") or []
    settings = buttons_of("Settings")
    back_from_credits = [f"press {S}/Credits/Back", "wait 1.5"]
    if "Settings" in menu and settings is not None:
        out.append(("Settings", back_from_credits + [f"press {S}/MainMenu/Settings", "wait 1.5"]))
        close = next((b for b in ("Back", "Close", "Done") if b in settings), None)
        back = [f"press {S}/Settings/{close}", "wait 1.5"] if close else []
    else:
        back = back_from_credits
    out += [
        ("Cups", back + [f"press {S}/MainMenu/Cups", "wait 1.5"]),
        ("Cup entry", [f"press {S}/BattleSelect/Cup0/Enter", "wait 0.5"]),
        # A sure, deadly enemy attack, so the continue offer comes.
        ("Battle intro", [f"press {S}/ConfirmBox/Panel/Yes", "wait 2", "enemy 900 0:9999:100:Doom"]),
        ("Fight", [f"press {S}/Battle/Intro/Start", "wait 2.5"]),
        ("Move chosen", [f"press {S}/Battle/Buttons/Group1/Move1", "wait 0.3"]),
        ("Move played", [f"press {S}/Battle/Buttons/Confirm", "wait 2.5"]),
        ("Continue offer", ["wait 14"]),
        ("Rewarded ad", [f"press {S}/Battle/Continue/Yes", "wait 1"]),
    ]
    return out


def make_save(sim, path):
    units = [json.loads(line) for line in
             subprocess.run([sim, "units", "--rarity", "2", "--count", "5", "--seed", "5"], capture_output=True,
                            text=True, check=True).stdout.splitlines()]
    units[0]["selected"] = 1
    with open(path, "w") as f:
        # Enough gold for a Basic Box, not for an Elite one; yesterday's daily box.
        json.dump({"gold": 120, "rarity": 2, "date": "2025/12/31", "units": units}, f, separators=(",", ":"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--sizes", default=",".join(SIZES))
    a = ap.parse_args()
    started = time.monotonic()
    os.makedirs(a.out, exist_ok=True)
    plan = steps()
    for size in a.sizes.split(","):
        with tempfile.TemporaryDirectory() as work:
            data = os.path.join(work, "data")
            os.makedirs(data)
            make_save(a.sim, os.path.join(data, "Save.data"))
            lines = []
            shots = []
            for i, (label, before) in enumerate(plan):
                lines += before
                shot = os.path.join(work, f"{i:02d}.png")
                lines.append(f"screenshot {shot}")
                shots.append((shot, label))
            script = os.path.join(work, "screens.txt")
            with open(script, "w") as f:
                f.write("\n".join(lines) + "\n")
            r = subprocess.run([a.game, "--scene", "Main", "--script", script, "--data-dir", data, "--seed", "3",
                                "--window-size", size, "--date", "2026/01/01", "--ad", "finished"],
                               capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit(f"screens: the game stopped at {size} ({r.returncode}): {r.stderr.strip()[-800:]}")
            events = [json.loads(line) for line in r.stdout.splitlines() if line.startswith("{")]
            screens = [e for e in events if e.get("event") == "screen" and e.get("shown")]
            if not any(e.get("name") == "adsUI" for e in screens):
                sys.exit(f"screens: the continue offer never came at {size}")
            missing = [s for s, _ in shots if not os.path.exists(s)]
            if missing:
                sys.exit(f"screens: no shot {missing[0]}")
            w, h = (int(v) for v in size.split("x"))
            cell = 420 if w / h > 1.9 else 400
            name = f"screens-{size}.png"
            dims = make_sheet(f"Every screen at {size}", shots, 4, cell, os.path.join(a.out, name),
                              note="a scripted player's path through the game; each shot is named after its screen")
            print(f"screens: {os.path.join(a.out, name)} {dims[0]}x{dims[1]}, {len(shots)} screens")
    print(f"screens: {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
