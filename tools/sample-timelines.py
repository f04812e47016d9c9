#!/usr/bin/env python3
"""The input timelines of the sample level's end-to-end games (tests/apps/testdata/timelines):
`python3 tools/sample-timelines.py [folder]` writes them.

- sample-win.json builds towers the way a person does, through the tower menu, on a 640x360
  screen: a click on a tower slot, then on the menu's first button (an arrow tower on an empty
  slot, its upgrade on a built one). It builds on the two slots whose menus open fully on
  screen, first at once and then again every 400 frames, which upgrades them as the gold comes.
  Played with `--seed 0 --call-waves --speed 2`, the level is won.
- sample-idle.json does nothing: the ship is lost.
- duel-1.json and duel-2.json are the two players of the duel (levels/duel), each building on
  the one slot of theirs whose menu opens fully on screen: player 1 on the western slot at once
  and again every 300 frames, player 2 later, on the eastern slot, and again every 500 frames.
  Under --multiplayer a timeline counts from the game's first frame.

The positions are the screen points of the slots and of the menu's first button with the
camera at rest; a change of the level's layout, its camera or the HUD's tower menu moves them."""
import json
import os
import sys

# Points on a 640x360 screen, where the games run: a slot, then its menu's first button.
SLOT_B = (173, 151, 123, 125)  # the sample's slot at (14, 16)
SLOT_C = (368, 185, 322, 160)  # the sample's slot at (31, 12.5)
DUEL_WEST = (148, 121, 107, 97)  # the duel's western slot (player 1)
DUEL_EAST = (453, 170, 405, 146)  # the duel's eastern slot (player 2)


def click(events, frame, x, y):
    events.append({"frame": frame, "type": "mouseMove", "x": x, "y": y})
    events.append({"frame": frame + 1, "type": "mouseDown", "button": 0, "x": x, "y": y})
    events.append({"frame": frame + 3, "type": "mouseUp", "button": 0, "x": x, "y": y})


def build(events, frame, slot):
    click(events, frame, slot[0], slot[1])
    click(events, frame + 50, slot[2], slot[3])


def win():
    events = []
    build(events, 200, SLOT_B)
    build(events, 320, SLOT_C)
    for i, frame in enumerate(range(800, 11000, 400)):
        build(events, frame, (SLOT_B, SLOT_C)[i % 2])
    return {"events": events}


def duel(slot, first, every):
    events = []
    build(events, first, slot)
    for frame in range(first + every, 6000, every):
        build(events, frame, slot)
    return {"events": events}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "apps", "testdata", "timelines")
    os.makedirs(folder, exist_ok=True)
    timelines = (("sample-win.json", win()), ("sample-idle.json", {"events": []}),
                 ("duel-1.json", duel(DUEL_WEST, 120, 300)), ("duel-2.json", duel(DUEL_EAST, 400, 500)))
    for name, timeline in timelines:
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            json.dump(timeline, out, separators=(",", ":"))
            out.write("\n")


if __name__ == "__main__":
    main()
