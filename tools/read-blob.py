#!/usr/bin/env python3
"""Reads a baked animation blob and prints what it holds as JSON: the clip table (with each
clip's id and first frame in the bone texture), the events (with their ids), the attachments and
the bone texture's size.

usage: tools/read-blob.py BLOB

Written from the blob layout alone, without the engine's reader, so that the two can check each
other. A blob that breaks the layout is refused with a message on standard error and exit code 1.

Layout, little-endian: clipCount int32, then per clip name (LEB128 byte length + UTF-8),
animationIndex, textureIndex, totalFrame int32, fps float32, rootMotion byte, wrapMode int32;
eventCount int32, then per event clipIndex int32, name, triggerFrame int32, eventType int32;
attachmentCount int32, then per attachment name, clipCount int32 and per clip n int32 and n
matrices (16 float32, row order); extraCount int32 and that many matrices; blockWidth,
blockHeight, width, height, byteCount int32 and byteCount texel bytes (width * height * 8).
"""

import json
import struct
import sys

FIXED_CLIP_IDS = {
    "attack": 0, "die": 1, "idle": 2, "walk": 3, "action": 4, "action1": 4, "build": 5,
    "select": 6, "close": 7, "open": 8, "flying": 9, "action2": 10, "hit": 11, "birth": 12,
    "action3": 13, "action4": 14, "action5": 15, "fidget": 16, "attack1": 17, "victory": 18,
    "jump_start": 19, "jump": 20, "jump_end": 21, "channeling_start": 22, "channeling": 23,
    "channeling_end": 24, "attack2": 25, "dodge": 26, "walk2": 27, "walk3": 28, "walk4": 29,
    "walk5": 30, "vfx_fadeout": 98, "sfx_loop": 99,
}


class BlobError(Exception):
    pass


class Cursor:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count, what):
        if count < 0 or self.at + count > len(self.data):
            raise BlobError(f"the blob ends inside {what} at byte {self.at}")
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def int32(self, what):
        return struct.unpack("<i", self.take(4, what))[0]

    def float32(self, what):
        return struct.unpack("<f", self.take(4, what))[0]

    def byte(self, what):
        return self.take(1, what)[0]

    def string(self, what):
        length, shift = 0, 0
        while True:
            if shift >= 35:
                raise BlobError(f"the length of {what} runs over five bytes")
            b = self.byte(what)
            length |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                break
        if length > 0x7FFFFFFF:
            raise BlobError(f"the length of {what} is too large")
        raw = self.take(length, what)
        try:
            return raw.decode("utf-8", errors="strict")
        except UnicodeDecodeError as error:
            raise BlobError(f"{what} is not valid UTF-8") from error

    def matrix(self, what):
        return list(struct.unpack("<16f", self.take(64, what)))


def read_blob(data):
    cur = Cursor(data)
    clip_count = cur.int32("the clip count")
    if clip_count < 1:
        raise BlobError("the blob has no clips")
    clips = []
    for index in range(clip_count):
        what = f"clip {index}"
        name = cur.string(what + "'s name")
        animation_index = cur.int32(what)
        texture_index = cur.int32(what)
        frames = cur.int32(what)
        fps = cur.float32(what)
        root_motion = cur.byte(what) != 0
        wrap_mode = cur.int32(what)
        if frames < 0:
            raise BlobError(f"{what} has a negative frame count")
        clips.append({"name": name, "index": index, "animationIndex": animation_index,
                      "textureIndex": texture_index, "frames": frames,
                      "fps": int(fps) if abs(fps) < 2**31 else 0, "rootMotion": root_motion,
                      "wrapMode": wrap_mode, "loop": wrap_mode == 2})

    # Ids: the fixed table, else a counter from 100 in file order.
    counter, used = 100, {}
    start = 0
    for clip in clips:
        if clip["name"] in FIXED_CLIP_IDS:
            clip_id = FIXED_CLIP_IDS[clip["name"]]
        else:
            clip_id, counter = counter, counter + 1
        if clip_id in used:
            raise BlobError(f"clips {used[clip_id]} and {clip['index']} have the same id {clip_id}")
        used[clip_id] = clip["index"]
        clip["id"] = clip_id
        clip["startFrame"] = start
        start += clip["frames"]
    if start > 0x7FFFFFFF:
        raise BlobError("the clips' frames add up to more than an int32 holds")

    event_count = cur.int32("the event count")
    if event_count < 0:
        raise BlobError("the event count is negative")
    per_clip = [[] for _ in clips]
    for index in range(event_count):
        what = f"event {index}"
        clip_index = cur.int32(what)
        name = cur.string(what + "'s name")
        trigger = cur.int32(what)
        kind = cur.int32(what)
        if not 0 <= clip_index < clip_count:
            raise BlobError(f"{what} belongs to no clip ({clip_index})")
        per_clip[clip_index].append({"clip": clip_index, "name": name, "triggerFrame": trigger,
                                     "type": kind})
    events, names = [], set()
    for clip_events in per_clip:
        for event in clip_events:
            if event["name"] in names:
                raise BlobError(f"the event name {event['name']!r} appears twice")
            names.add(event["name"])
            event["id"] = len(events)
            events.append(event)

    attachment_count = cur.int32("the attachment count")
    attachments = []
    for index in range(max(attachment_count, 0)):
        what = f"attachment {index}"
        name = cur.string(what + "'s name")
        arrays = cur.int32(what)
        if arrays != clip_count:
            raise BlobError(f"{what} has {arrays} matrix arrays for {clip_count} clips")
        translations = []
        for clip_index in range(arrays):
            n = cur.int32(what)
            if n < 0:
                raise BlobError(f"{what} has a negative matrix count")
            matrices = [cur.matrix(what) for _ in range(n)]
            # Row order: the translation is m03, m13, m23.
            translations.append([[m[3], m[7], m[11]] for m in matrices])
        attachments.append({"name": name, "id": index, "translations": translations})

    extra = cur.int32("the extra matrix count")
    for _ in range(max(extra, 0)):
        cur.matrix("the extra matrices")

    block_width = cur.int32("the texture")
    block_height = cur.int32("the texture")
    width = cur.int32("the texture")
    height = cur.int32("the texture")
    byte_count = cur.int32("the texture")
    if width <= 0 or height <= 0:
        raise BlobError(f"the bone texture is {width} x {height} texels")
    if byte_count != width * height * 8:
        raise BlobError(f"the byte count {byte_count} is not {width} x {height} x 8")
    cur.take(byte_count, "the texels")

    return {"clips": clips, "events": events, "attachments": attachments,
            "extraMatrices": max(extra, 0),
            "texture": {"blockWidth": block_width, "blockHeight": block_height,
                        "width": width, "height": height, "byteCount": byte_count}}


def main(argv):
    if len(argv) != 2:
        print("usage: read-blob.py BLOB", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as blob:
        data = blob.read()
    try:
        view = read_blob(data)
    except BlobError as error:
        print(f"read-blob: {argv[1]}: {error}", file=sys.stderr)
        return 1
    json.dump(view, sys.stdout, indent=2, sort_keys=True)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
