#!/usr/bin/env bash
# Sourced by the build and test scripts: `vorn_jobs` prints how many compiles or test programs
# may run at once on this machine. One per core, but no more than the memory can hold at
# VORN_JOB_MEMORY_MB (default 1536: most compile units need 0.5 to 1.5 GB and the few largest
# about 2 GB, so a machine full of jobs stays within its memory) per job; a container's memory limit counts as the
# machine's memory. VORN_JOBS, where set, is taken as it is.
vorn_jobs() {
  if [ -n "${VORN_JOBS:-}" ]; then
    echo "$VORN_JOBS"
    return
  fi
  local cores memory_kb limit per_job_mb jobs
  cores=$(nproc)
  memory_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  # cgroup v2, then v1: "max" or an absurdly large number means no limit.
  for limit in /sys/fs/cgroup/memory.max /sys/fs/cgroup/memory/memory.limit_in_bytes; do
    if [ -r "$limit" ]; then
      limit=$(cat "$limit")
      if [[ "$limit" =~ ^[0-9]+$ ]] && ((limit / 1024 < memory_kb)); then
        memory_kb=$((limit / 1024))
      fi
      break
    fi
  done
  per_job_mb=${VORN_JOB_MEMORY_MB:-1536}
  jobs=$((memory_kb / 1024 / per_job_mb))
  ((jobs < 1)) && jobs=1
  ((jobs > cores)) && jobs=$cores
  echo "$jobs"
}
