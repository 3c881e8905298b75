#!/usr/bin/env python3
"""The balance report of chibicup-sim (run it as `chibicup-sim report --out DIR`).

Every number comes from the simulator's own JSON (boxes, units, cups); this
script runs those commands, draws the plots with matplotlib (SVG) and writes
index.html (self-contained: the plots are inline, no script runs), one SVG
and one CSV a plot, and data.json with every measurement. The page states
every seed and count, so the same command makes the same page again.
"""
import argparse
import concurrent.futures
import csv
import html
import io
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import time

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

CUPS = ["Beginner", "Standard", "Advanced", "Elite", "Chaos"]
ROUNDS = [1, 2, 3, 4, 4]  # battle slots a cup plays (one unit a round)
TYPES = ["attack", "heal", "dodge", "defend", "charge"]
TYPE_EFFECT = ["damage dealt", "HP regained", "damage dodged", "damage blocked", "damage added"]
POLICIES = ["uniform", "greedy"]
SHOP = [(0, "Bargain Box"), (1, "Basic Box"), (2, "Advanced Box"), (3, "Elite Box")]
# The odds the shop and the daily box promise players, star count: chance.
STATED_SHOP = {
    0: {1: 2 / 3, 2: 1 / 3},
    1: {1: 2 / 3, 2: 4 / 15, 3: 1 / 15},
    2: {2: 2 / 3, 3: 4 / 15, 4: 1 / 15},
    3: {3: 2 / 3, 4: 4 / 15, 5: 1 / 15},
}
STATED_DAILY = {
    1: {1: 1.0},
    2: {1: 1 / 2, 2: 1 / 2},
    3: {1: 1 / 2, 2: 1 / 4, 3: 1 / 4},
    4: {1: 1 / 2, 2: 1 / 4, 3: 1 / 6, 4: 1 / 12},
    5: {1: 1 / 2, 2: 1 / 4, 3: 1 / 6, 4: 1 / 18, 5: 1 / 36},
}
Z99 = 2.5758293035489004  # two-sided 99 %
COLOURS = {"uniform": "#7f8c9a", "greedy": "#d9822b"}
STAR_COLOURS = ["#9aa5b1", "#5fa55a", "#3b7dd8", "#9b59b6", "#e0a100"]


def wilson(k, n, z=Z99):
    """Wilson score interval of k successes in n trials."""
    if n == 0:
        return (0.0, 1.0)
    p = k / n
    d = 1 + z * z / n
    centre = (p + z * z / (2 * n)) / d
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / d
    # Exact ends where nothing (or everything) came out; the formula gives
    # them only up to rounding.
    return (0.0 if k == 0 else max(0.0, centre - half), 1.0 if k == n else min(1.0, centre + half))


class Sim:
    def __init__(self, path):
        self.path = path
        self.calls = 0

    def run(self, *args):
        self.calls += 1
        r = subprocess.run([self.path, *map(str, args)], capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"chibicup-sim {' '.join(map(str, args))}: exit {r.returncode}: {r.stderr.strip()}")
        return r.stdout

    def json(self, *args):
        return json.loads(self.run(*args, "--json"))


def measure_boxes(sim, openings, seed):
    rows = []
    jobs = [("shop", box, name, 1) for box, name in SHOP] + [("daily", -1, "Daily Box", lv) for lv in range(1, 6)]
    for kind, box, name, level in jobs:
        args = ["boxes", "--box", box, "--level", level, "--count", openings, "--seed", seed]
        if kind == "daily":
            args.append("--hold-level")
        j = sim.json(*args)
        stated = STATED_SHOP[box] if kind == "shop" else STATED_DAILY[level]
        label = name if kind == "shop" else f"Daily Box, level {level}"
        for stars in range(1, 6):
            k = j["stars"][str(stars)]
            lo, hi = wilson(k, openings)
            st = stated.get(stars, 0.0)
            rows.append({"box": label, "boxIndex": box, "level": level, "stars": stars, "count": k,
                         "openings": openings, "share": k / openings, "lo99": lo, "hi99": hi,
                         "stated": st, "inside": lo <= st <= hi, "seed": seed,
                         "price": j.get("price", 0)})
    return rows


def make_teams(sim, workdir, teams, seed):
    out = []
    for stars in range(1, 6):
        for t in range(teams):
            tseed = seed * 10000 + stars * 100 + t
            units = [json.loads(line) for line in sim.run("units", "--rarity", stars, "--count", 4, "--seed", tseed).splitlines()]
            for slot, u in enumerate(units):
                u["selected"] = slot + 1
            path = os.path.join(workdir, f"team-{stars}-{t}.data")
            with open(path, "w") as f:
                json.dump({"gold": 0, "rarity": 1, "date": "NEW", "units": units}, f, separators=(",", ":"))
            out.append({"stars": stars, "team": t, "seed": tseed, "save": path,
                        "moves": min(len(u["moves"]) for u in units)})
    return out


def measure_cups(sim, teams, count, jobs):
    tasks = [(team, cup, policy) for team in teams for cup in range(5) for policy in POLICIES]

    def one(task):
        team, cup, policy = task
        j = sim.json("cups", "--cup", cup, "--save", team["save"], "--count", count, "--seed", team["seed"],
                     "--policy", policy)
        j.update({"stars": team["stars"], "team": team["team"], "teamSeed": team["seed"], "teamMoves": team["moves"]})
        return j

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(one, tasks))


def pool_runs(runs):
    """Pooled count, wins, mean and sd of turns and of game time over runs."""
    n = sum(r["count"] for r in runs)
    wins = sum(r["wins"] for r in runs)
    out = {"cups": n, "wins": wins}
    for key, mean, sd in (("turns", "meanTurns", "sdTurns"), ("seconds", "meanGameTime", "sdGameTime")):
        m = sum(r[mean] * r["count"] for r in runs) / n
        ss = sum((r["count"] - 1) * r[sd] ** 2 + r["count"] * (r[mean] - m) ** 2 for r in runs)
        out[key] = m
        out[key + "Sd"] = math.sqrt(ss / (n - 1)) if n > 1 else 0.0
    lo, hi = wilson(wins, n)
    out.update({"winRate": wins / n, "lo99": lo, "hi99": hi})
    return out


def cup_table(runs):
    table = {}
    for cup in range(5):
        for stars in range(1, 6):
            for policy in POLICIES:
                sel = [r for r in runs if r["cup"] == cup and r["stars"] == stars and r["policy"] == policy]
                table[(cup, stars, policy)] = pool_runs(sel)
    return table


def move_effects(runs, policy):
    acc = {}
    for r in runs:
        if r["policy"] != policy:
            continue
        for e in r["moveEffects"]:
            a = acc.setdefault((e["type"], e["rarity"]), [0, 0])
            a[0] += e["uses"]
            a[1] += e["hp"]
    return acc


def rules_of(runs):
    rules = {}
    for r in runs:
        rules[r["cup"]] = {"prizeGold": r["prizeGold"], "entryFee": r["entryFee"], "prizeBox": r["prizeBox"]}
    return rules


PRIZE_BOX_STARS = {4: 3, 5: 4, 6: 5}
BOX_BEST = [2, 3, 4, 5]  # the most stars each shop box can give
CAN_WIN = 1 / 3  # a cup a line-up "can win": at least one in three


def economy(table, rules, box_rows, players, seed, hours_a_day=1.0, limit_hours=1000.0):
    """Gold per hour at each cup a team can win, and simulated hours from a new
    record to the first 5-star unit."""
    gold_rows = []
    for cup in range(5):
        for stars in range(1, 6):
            t = table[(cup, stars, "greedy")]
            hours = t["seconds"] / 3600
            gph = (t["winRate"] * rules[cup]["prizeGold"] - rules[cup]["entryFee"]) / hours if hours else 0
            gold_rows.append({"cup": CUPS[cup], "cupIndex": cup, "stars": stars, "winRate": t["winRate"],
                              "minutesPerCup": t["seconds"] / 60, "goldPerHour": gph, "canWin": t["winRate"] >= CAN_WIN})
    # Box odds as measured, star count: share.
    odds = {}
    for r in box_rows:
        key = r["boxIndex"] if r["boxIndex"] >= 0 else ("daily", r["level"])
        odds.setdefault(key, []).append((r["stars"], r["share"]))
    prices = {r["boxIndex"]: r["price"] for r in box_rows if r["boxIndex"] >= 0}
    rng = random.Random(seed)

    def draw(key):
        x, acc = rng.random(), 0.0
        for stars, share in odds[key]:
            acc += share
            if x < acc:
                return stars
        return odds[key][-1][0]

    def team_stars(have, cup):
        """The star count of the weakest of the best units for the cup's slots."""
        need = ROUNDS[cup]
        for stars in range(5, 0, -1):
            need -= have[stars]
            if need <= 0:
                return stars
        return 0

    def best_cup(have, gold):
        """The cup with the most gold an hour among those the line-up can win
        (Beginner always, to get going); None if none."""
        best = None
        for cup in range(5):
            ts = team_stars(have, cup)
            if ts == 0 or (gold is not None and gold < rules[cup]["entryFee"]):
                continue
            t = table[(cup, ts, "greedy")]
            if t["winRate"] < CAN_WIN and cup > 0:
                continue
            gph = (t["winRate"] * rules[cup]["prizeGold"] - rules[cup]["entryFee"]) / t["seconds"]
            if best is None or gph > best[0]:
                best = (gph, cup, t)
        return best

    results = []
    for _ in range(players):
        have, gold, level, hours, next_day, done = [0] * 6, 0, 1, 0.0, 0.0, None
        while hours < limit_hours and done is None:
            got = []
            if hours >= next_day:  # the first menu visit of a day of play
                got.append(draw(("daily", level)))
                next_day += hours_a_day
            else:
                best = best_cup(have, gold)
                if best is None:  # nothing to play: wait for the next day's box
                    hours = next_day
                    continue
                _, cup, t = best
                gold -= rules[cup]["entryFee"]
                hours += t["seconds"] / 3600
                if rng.random() < t["winRate"]:
                    gold += rules[cup]["prizeGold"]
                    if rules[cup]["prizeBox"] in PRIZE_BOX_STARS:
                        got.append(PRIZE_BOX_STARS[rules[cup]["prizeBox"]])
                # Shopping: the cheapest box whose best draw beats the weakest
                # unit of a four-unit line-up, as many as it can pay for,
                # keeping the entry fee of the best cup its line-up could play.
                aim = best_cup(have, None)
                keep = rules[aim[1]]["entryFee"] if aim else 0
                weakest = team_stars(have, 3)
                box = next((b for b in range(4) if BOX_BEST[b] > weakest), None)
                while box is not None and gold - prices[box] >= keep:
                    gold -= prices[box]
                    got.append(draw(box))
            for stars in got:
                level = max(level, stars)
                have[stars] += 1
                if stars == 5 and done is None:
                    done = hours
        results.append(done if done is not None else math.inf)
    results.sort()

    def q(p):
        v = results[min(len(results) - 1, max(0, math.ceil(p * len(results)) - 1))]
        return v

    return gold_rows, results, {"median": q(0.5), "p90": q(0.9), "players": players, "hoursADay": hours_a_day,
                                "limitHours": limit_hours, "seed": seed,
                                "reached": sum(1 for r in results if r != math.inf)}


# ---- plots --------------------------------------------------------------------

def new_figure(name, w, h):
    plt.rcParams.update({"svg.hashsalt": name, "font.size": 9, "axes.spines.top": False,
                         "axes.spines.right": False, "svg.fonttype": "path"})
    return plt.figure(figsize=(w, h))


def series(artist, name):
    """Marks a data artist so that a check can find it in the SVG."""
    items = artist if isinstance(artist, (list, tuple)) else [artist]
    for a in items:
        if hasattr(a, "set_gid"):
            a.set_gid(f"series-{name}")
        for child in getattr(a, "lines", []) or []:
            for c in (child if isinstance(child, (list, tuple)) else [child]):
                if hasattr(c, "set_gid"):
                    c.set_gid(f"series-{name}")
    return artist


def save_svg(fig, out, name):
    buf = io.StringIO()
    fig.savefig(buf, format="svg", metadata={"Date": None}, bbox_inches="tight")
    plt.close(fig)
    text = buf.getvalue()
    with open(os.path.join(out, name + ".svg"), "w") as f:
        f.write(text)
    return text[text.index("<svg"):]


def write_csv(out, name, rows):
    with open(os.path.join(out, name + ".csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
        w.writeheader()
        w.writerows(rows)


def plot_boxes(rows, out):
    labels = [n for _, n in SHOP] + [f"Daily Box, level {lv}" for lv in range(1, 6)]
    fig = new_figure("boxes", 10, 6.2)
    for i, label in enumerate(labels):
        ax = fig.add_subplot(3, 3, i + 1)
        rs = [r for r in rows if r["box"] == label]
        x = [r["stars"] for r in rs]
        share = [r["share"] for r in rs]
        err = [[max(0, r["share"] - r["lo99"]) for r in rs], [max(0, r["hi99"] - r["share"]) for r in rs]]
        series(ax.bar(x, share, color=[STAR_COLOURS[s - 1] for s in x], width=0.65, label="measured"), f"box{i}")
        ax.errorbar(x, share, yerr=err, fmt="none", ecolor="black", capsize=3, lw=1)
        series(ax.scatter(x, [r["stated"] for r in rs], marker="_", s=260, color="#c0392b", zorder=3,
                          label="stated", linewidths=2), f"box{i}-stated")
        ax.set_title(label, fontsize=9)
        ax.set_xticks(range(1, 6))
        ax.set_xticklabels([f"{s}★" for s in range(1, 6)])
        ax.set_ylim(0, 1.05)
        if i % 3 == 0:
            ax.set_ylabel("share of openings")
        if i == 0:
            ax.legend(fontsize=7, frameon=False, loc="upper right")
    fig.tight_layout()
    return save_svg(fig, out, "box-odds")


def plot_cups(table, out):
    fig = new_figure("cups", 11, 2.8)
    for cup in range(5):
        ax = fig.add_subplot(1, 5, cup + 1)
        for k, policy in enumerate(POLICIES):
            xs = [s + (k - 0.5) * 0.12 for s in range(1, 6)]
            ts = [table[(cup, s, policy)] for s in range(1, 6)]
            ys = [t["winRate"] for t in ts]
            err = [[max(0, t["winRate"] - t["lo99"]) for t in ts], [max(0, t["hi99"] - t["winRate"]) for t in ts]]
            series(ax.errorbar(xs, ys, yerr=err, marker="o", ms=4, capsize=2, lw=1.4, color=COLOURS[policy],
                               label=policy), f"cup{cup}-{policy}")
        ax.set_title(f"{CUPS[cup]} Cup", fontsize=9)
        ax.set_xticks(range(1, 6))
        ax.set_xticklabels([f"{s}★" for s in range(1, 6)])
        ax.set_ylim(-0.03, 1.03)
        ax.set_xlabel("team strength")
        if cup == 0:
            ax.set_ylabel("win rate (99% interval)")
            ax.legend(fontsize=7, frameon=False, loc="lower right")
    fig.tight_layout()
    return save_svg(fig, out, "cup-win-rates")


def plot_length(table, out):
    fig = new_figure("length", 10, 3.2)
    for i, (key, label, scale) in enumerate((("turns", "turns a cup (moves of either side)", 1),
                                             ("seconds", "minutes of play a cup", 1 / 60))):
        ax = fig.add_subplot(1, 2, i + 1)
        for stars in range(1, 6):
            xs = [c + (stars - 3) * 0.08 for c in range(5)]
            ts = [table[(c, stars, "greedy")] for c in range(5)]
            series(ax.errorbar(xs, [t[key] * scale for t in ts], yerr=[t[key + "Sd"] * scale for t in ts],
                               marker="o", ms=3.5, capsize=2, lw=1.2, color=STAR_COLOURS[stars - 1],
                               label=f"{stars}★ team"), f"length-{key}-{stars}")
        ax.set_xticks(range(5))
        ax.set_xticklabels(CUPS)
        ax.set_ylabel(label)
        ax.set_ylim(bottom=0)
        if i == 0:
            ax.legend(fontsize=7, frameon=False, ncol=2)
    fig.suptitle("greedy player; bars: one standard deviation", fontsize=8, y=1.0)
    fig.tight_layout()
    return save_svg(fig, out, "cup-length")


def plot_moves(effects, out):
    fig = new_figure("moves", 8, 3.2)
    ax = fig.add_subplot(1, 1, 1)
    width = 0.16
    for t in range(5):
        xs, ys = [], []
        for r in range(1, 6):
            uses, hp = effects.get((t, r), (0, 0))
            if uses:
                xs.append(r + (t - 2) * width)
                ys.append(hp / uses)
        series(ax.bar(xs, ys, width=width, label=f"{TYPES[t]} ({TYPE_EFFECT[t]})"), f"moves-{TYPES[t]}")
    ax.set_xticks(range(1, 6))
    ax.set_xticklabels([f"{s}★ unit" for s in range(1, 6)])
    ax.set_ylabel("HP moved per use")
    ax.legend(fontsize=7, frameon=False, ncol=2)
    fig.tight_layout()
    return save_svg(fig, out, "move-effects")


def plot_economy(gold_rows, hours, summary, out):
    fig = new_figure("economy", 10, 3.2)
    ax = fig.add_subplot(1, 2, 1)
    for stars in range(1, 6):
        rs = [r for r in gold_rows if r["stars"] == stars and r["canWin"]]
        if rs:
            series(ax.plot([r["cupIndex"] for r in rs], [r["goldPerHour"] for r in rs], marker="o", ms=4,
                           color=STAR_COLOURS[stars - 1], label=f"{stars}★ team"), f"gold-{stars}")
    ax.set_yscale("symlog", linthresh=100)
    ax.set_xticks(range(5))
    ax.set_xticklabels(CUPS)
    ax.set_ylabel("gold per hour of play")
    ax.set_title("cups a team wins at least one time in three (greedy player)", fontsize=8)
    ax.legend(fontsize=7, frameon=False)
    ax = fig.add_subplot(1, 2, 2)
    finite = [h for h in hours if h != math.inf]
    if finite:
        series(ax.hist(finite, bins=40, color="#3b7dd8")[2], "hours")
        for v, name, style in ((summary["median"], "median", "-"), (summary["p90"], "90th percentile", "--")):
            if v != math.inf:
                ax.axvline(v, color="#c0392b", ls=style, lw=1.2, label=f"{name} {v:.1f} h")
    ax.set_xlabel("hours of play from a new record to the first 5★ unit")
    ax.set_ylabel("simulated players")
    ax.legend(fontsize=7, frameon=False)
    fig.tight_layout()
    return save_svg(fig, out, "economy")


# ---- the page -------------------------------------------------------------------

def table_html(head, rows):
    h = "".join(f"<th>{html.escape(str(c))}</th>" for c in head)
    body = "".join("<tr>" + "".join(f"<td>{c}</td>" for c in r) + "</tr>" for r in rows)
    return f"<table><thead><tr>{h}</tr></thead><tbody>{body}</tbody></table>"


def pct(x, digits=1):
    return f"{100 * x:.{digits}f}%"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--openings", type=int, default=1000000)
    ap.add_argument("--teams", type=int, default=6)
    ap.add_argument("--cups", type=int, default=200)
    ap.add_argument("--players", type=int, default=1000)
    a = ap.parse_args()
    started = time.monotonic()
    os.makedirs(a.out, exist_ok=True)
    sim = Sim(a.sim)
    jobs = max(1, min(8, os.cpu_count() or 1))

    box_rows = measure_boxes(sim, a.openings, a.seed)
    with tempfile.TemporaryDirectory() as work:
        teams = make_teams(sim, work, a.teams, a.seed)
        runs = measure_cups(sim, teams, a.cups, jobs)
    table = cup_table(runs)
    rules = rules_of(runs)
    effects = {p: move_effects(runs, p) for p in POLICIES}
    gold_rows, hours, summary = economy(table, rules, box_rows, a.players, a.seed)

    svgs = {
        "box-odds": plot_boxes(box_rows, a.out),
        "cup-win-rates": plot_cups(table, a.out),
        "cup-length": plot_length(table, a.out),
        "move-effects": plot_moves(effects["uniform"], a.out),
        "economy": plot_economy(gold_rows, hours, summary, a.out),
    }
    cup_rows = [{"cup": CUPS[c], "cupIndex": c, "stars": s, "policy": p, "cups": t["cups"], "wins": t["wins"],
                 "winRate": t["winRate"], "lo99": t["lo99"], "hi99": t["hi99"]}
                for (c, s, p), t in table.items()]
    length_rows = [{"cup": CUPS[c], "cupIndex": c, "stars": s, "policy": p, "cups": t["cups"],
                    "meanTurns": t["turns"], "sdTurns": t["turnsSd"], "meanMinutes": t["seconds"] / 60,
                    "sdMinutes": t["secondsSd"] / 60} for (c, s, p), t in table.items()]
    move_rows = [{"policy": p, "type": TYPES[t], "effect": TYPE_EFFECT[t], "rarity": r, "uses": u, "hp": hp,
                  "hpPerUse": hp / u if u else 0}
                 for p in POLICIES for (t, r), (u, hp) in sorted(effects[p].items())]
    write_csv(a.out, "box-odds", box_rows)
    write_csv(a.out, "cup-win-rates", cup_rows)
    write_csv(a.out, "cup-length", length_rows)
    write_csv(a.out, "move-effects", move_rows)
    write_csv(a.out, "economy", gold_rows + [{"cup": "first 5★ unit", "cupIndex": "", "stars": "",
                                              "winRate": "", "minutesPerCup": "",
                                              "goldPerHour": f"median {summary['median']:.3f} h, "
                                                             f"p90 {summary['p90']:.3f} h",
                                              "canWin": ""}])
    with open(os.path.join(a.out, "first-five-star-hours.csv"), "w") as f:
        f.write("hours\n" + "".join(f"{h}\n" for h in hours))

    # Greedy against uniform, where uniform is neither hopeless nor sure.
    # A strength whose units all have one move gives the player no choice:
    # both players make the same moves there.
    choice = {s: any(r["teamMoves"] > 1 for r in runs if r["stars"] == s) for s in range(1, 6)}
    versus = []
    for c in range(5):
        for s in range(1, 6):
            u, g = table[(c, s, "uniform")], table[(c, s, "greedy")]
            if 0.05 <= u["winRate"] <= 0.95:
                versus.append((c, s, u, g))
    chosen = [v for v in versus if choice[v[1]]]
    better = sum(1 for _, _, u, g in chosen if g["winRate"] > u["winRate"])
    greedy_wins = better == len(chosen)
    inside = sum(1 for r in box_rows if r["inside"])
    elapsed = time.monotonic() - started

    data = {"seed": a.seed, "openings": a.openings, "teams": a.teams, "cupsPerRun": a.cups, "players": a.players,
            "boxes": box_rows, "cups": runs, "economy": {"gold": gold_rows, "firstFiveStar": summary},
            "statedInside": inside, "statedTotal": len(box_rows), "greedyBeatsUniform": greedy_wins,
            "versus": [{"cup": c, "stars": s, "choice": choice[s], "uniform": u["winRate"], "greedy": g["winRate"]}
                       for c, s, u, g in versus],
            "seconds": elapsed, "simCalls": sim.calls}
    with open(os.path.join(a.out, "data.json"), "w") as f:
        json.dump(data, f, indent=1, default=lambda x: None)

    cmd = f"chibicup-sim report --out DIR --seed {a.seed} --openings {a.openings} --teams {a.teams} --cups {a.cups}"
    box_table = table_html(
        ["box", "stars", "openings", "measured", "99% interval", "stated", "stated inside"],
        [(html.escape(r["box"]), f"{r['stars']}★", r["openings"], pct(r["share"], 3),
          f"{pct(r['lo99'], 3)} – {pct(r['hi99'], 3)}", pct(r["stated"], 3),
          f"<span class='{'ok' if r['inside'] else 'bad'}'>{'yes' if r['inside'] else 'NO'}</span>")
         for r in box_rows if r["stated"] > 0 or r["count"] > 0])
    vs_table = table_html(
        ["cup", "team", "uniform win rate (99%)", "greedy win rate (99%)", "greedy better"],
        [(f"{CUPS[c]}", f"{s}★", f"{pct(u['winRate'])} ({pct(u['lo99'])}–{pct(u['hi99'])})",
          f"{pct(g['winRate'])} ({pct(g['lo99'])}–{pct(g['hi99'])})",
          "no choice: every unit has one move" if not choice[s] else
          f"<span class='{'ok' if g['winRate'] > u['winRate'] else 'bad'}'>"
          f"{'yes' if g['winRate'] > u['winRate'] else 'NO'}</span>") for c, s, u, g in versus])
    gold_table = table_html(
        ["cup", "team", "greedy win rate", "minutes a cup", "gold per hour"],
        [(r["cup"], f"{r['stars']}★", pct(r["winRate"]), f"{r['minutesPerCup']:.1f}", f"{r['goldPerHour']:,.0f}")
         for r in gold_rows if r["canWin"]])

    def fig(name, title, caption):
        return (f"<section><h2>{title}</h2><figure id='{name}'>{svgs[name]}"
                f"<figcaption>{caption} Data: <a href='{name}.csv'>{name}.csv</a>, "
                f"picture: <a href='{name}.svg'>{name}.svg</a>.</figcaption></figure>")

    fmt_h = lambda v: "not reached" if v == math.inf else f"{v:.1f} h"  # noqa: E731
    page = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>Chibi Cup balance report</title>
<style>
body {{ font-family: sans-serif; max-width: 1100px; margin: 1.5em auto; padding: 0 1em; color: #222; }}
h1 {{ margin-bottom: .2em; }} h2 {{ margin-top: 1.6em; border-bottom: 1px solid #ddd; }}
figure {{ margin: 0; }} figure svg {{ max-width: 100%; height: auto; }}
figcaption {{ font-size: .9em; color: #555; }}
table {{ border-collapse: collapse; font-size: .85em; margin: .6em 0; }}
td, th {{ border: 1px solid #ddd; padding: 2px 8px; text-align: right; }}
.ok {{ color: #1e7b34; }} .bad {{ color: #c0392b; font-weight: bold; }}
code {{ background: #f3f3f3; padding: 1px 4px; }} details {{ margin: .5em 0; }}
</style></head><body>
<h1>Chibi Cup balance report</h1>
<p>Made by <code>{html.escape(cmd)}</code> in {elapsed:.1f} s ({sim.calls} simulator runs).
Every number comes from the game's own rules and draws through <code>chibicup-sim</code>;
the same command gives the same page. Seeds and counts: box openings {a.openings:,} per box and level with
<code>--seed {a.seed}</code>; teams: {a.teams} a star count, each four units from
<code>chibicup-sim units --rarity S --count 4 --seed {a.seed}·10000+S·100+T</code> (T = 0..{a.teams - 1}),
each team playing {a.cups} cups of every cup with each player, with its team seed as <code>--seed</code>;
economy: {a.players} simulated players, seed {a.seed}. All measurements: <a href="data.json">data.json</a>.</p>

{fig("box-odds", "Box odds",
     f"Share of openings that gave each star count (bars, with 99% Wilson intervals) and the stated odds (red). "
     f"Daily boxes are opened with the box rarity level held at its value. "
     f"Stated odds inside the measured 99% interval: {inside} of {len(box_rows)} (star counts a box never gives "
     f"count as inside when none came out).")}
<details><summary>Box odds table</summary>{box_table}</details></section>

{fig("cup-win-rates", "Cups: win rate against team strength",
     "Win rate of whole cups (no continue taken) for teams of four generated units of one star count, "
     "for the uniform player (a random tap among the moves the game accepts) and the greedy player (the best "
     "expected effect this turn), with 99% Wilson intervals over all cups of all teams of that strength.")}
<p>Greedy against uniform on every cup and team strength where the uniform player wins 5% to 95% of cups
(same teams, same seeds): greedy better on {better} of the {len(chosen)} where the player has a choice of
move{'' if len(chosen) == len(versus) else f"; {len(versus) - len(chosen)} more with teams whose units have one move each, where both players play alike"}.</p>{vs_table}</section>

{fig("cup-length", "Length of a cup",
     "Mean turns (moves of either side) and minutes of game time a cup, from the first round's intro to the "
     "return to the main menu with the player answering at once; bars are one standard deviation.")}</section>

{fig("move-effects", "Moves: HP moved per use, by move type and rarity",
     "Mean HP a move moved each time it was played, over every move of either side in the uniform player's "
     "cups, by the rarity of the unit that made it: attack damage dealt (misses and dodged hits count 0), "
     "heal HP regained, defend damage it blocked, dodge damage it avoided, charge damage it added "
     "(0 when the round ended before a hit met it).")}</section>

{fig("economy", "Economy",
     f"Left: gold per hour of play (prize × win rate − entry fee, over the minutes a cup takes) at each cup a "
     f"team of that strength wins at least one time in three with the greedy player. Right: hours of play from a new "
     f"record to the first 5★ unit for {a.players} simulated players: median {fmt_h(summary['median'])}, "
     f"90th percentile {fmt_h(summary['p90'])} ({summary['reached']} of {a.players} got one within "
     f"{summary['limitHours']:.0f} h). The simulated player opens a daily box every {summary['hoursADay']:g} h of "
     f"play, plays the cup with the most gold an hour among those its best units win at least one time in three "
     f"(a line-up counts as its weakest chosen unit's star count; win rates and minutes from the plots above), "
     f"and after each cup buys as many as it can of the cheapest box whose best draw beats the weakest unit of its "
     f"four best, keeping the entry fee of its cup; box draws follow the measured odds, prize boxes their fixed stars. Box opening and menu "
     f"time are not counted, and units are never sold.")}
{gold_table}</section>
</body></html>
"""
    with open(os.path.join(a.out, "index.html"), "w") as f:
        f.write(page)
    print(f"report: {os.path.join(a.out, 'index.html')}: {len(svgs)} plots, stated odds inside the 99% intervals "
          f"{inside}/{len(box_rows)}, greedy better than uniform on {better}"
          f"/{len(chosen)} cups with uniform at 5-95% and a choice of move, first 5★ unit median {fmt_h(summary['median'])} "
          f"p90 {fmt_h(summary['p90'])}, {elapsed:.1f} s")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError) as e:
        print(f"chibicup-sim: report: {e}", file=sys.stderr)
        sys.exit(1)
