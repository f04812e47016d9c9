#!/usr/bin/env python3
"""Peak memory and CPU time of every compile unit.

  unit-memory.py log <log-file> <command...>
      Runs the command (a compile; the build's compiler launcher, see VORN_UNIT_MEMORY in the top
      CMakeLists.txt) and appends one line "<peak RSS KB> <CPU s> <object>" to the log. The
      command's exit status is passed on. A compiler-cache hit shows as the cache's own small
      figure: only units that were really compiled count.
  unit-memory.py report <log-file> [--top N] [--limit-mb MB]
      Prints the N (default 10) largest units, the number of units and their total CPU time. With
      --limit-mb it fails (status 1) when a unit needed more than MB megabytes, naming each.
      A unit logged more than once counts by its last compile.
"""
import os
import subprocess
import sys


def log(path, command):
    output = "?"
    for i, arg in enumerate(command[:-1]):
        if arg == "-o":
            output = command[i + 1]
    try:
        process = subprocess.Popen(command)
    except OSError as error:
        print(f"unit-memory.py: cannot run {command[0]}: {error}", file=sys.stderr)
        return 127
    # wait4 reports the largest resident set among the command and the children it waited for
    # (the compiler proper under a driver or a cache).
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    line = f"{usage.ru_maxrss} {usage.ru_utime + usage.ru_stime:.2f} {output}\n"
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, line.encode())  # one write of one short line: concurrent compiles don't interleave
    finally:
        os.close(fd)
    return process.returncode if process.returncode >= 0 else 128 - process.returncode


def report(path, top, limit_mb):
    units = {}
    with open(path) as lines:
        for line in lines:
            fields = line.split(maxsplit=2)
            if len(fields) != 3:
                continue
            units[fields[2].strip()] = (int(fields[0]), float(fields[1]))
    ordered = sorted(units.items(), key=lambda unit: unit[1][0], reverse=True)
    total_cpu = sum(cpu for _, cpu in units.values())
    print(f"{len(units)} compile units, {total_cpu / 60:.1f} CPU minutes; the largest by peak memory:")
    for name, (kb, cpu) in ordered[:top]:
        print(f"{kb / 1024:8.0f} MB {cpu:7.1f} s  {name}")
    if limit_mb is None:
        return 0
    over = [(name, kb) for name, (kb, _) in ordered if kb > limit_mb * 1024]
    for name, kb in over:
        print(f"compile unit above {limit_mb} MB: {name} ({kb / 1024:.0f} MB)", file=sys.stderr)
    return 1 if over else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "log":
        return log(argv[2], argv[3:])
    if len(argv) >= 3 and argv[1] == "report":
        top, limit_mb, rest = 10, None, argv[3:]
        while rest:
            if rest[0] == "--top" and len(rest) > 1:
                top = int(rest[1])
            elif rest[0] == "--limit-mb" and len(rest) > 1:
                limit_mb = int(rest[1])
            else:
                break
            rest = rest[2:]
        if not rest:
            return report(argv[2], top, limit_mb)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
