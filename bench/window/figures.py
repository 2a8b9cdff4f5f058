"""The window's figures (see figures.sh): first frame, memory and CPU at a waiting table,
text rasterizations in steady frames, each against a bare SDL loop of the same size.
The first frames are warm starts taken in turns with the bare loop's (and the other game's).
  figures.py KAZ BARE [OTHER_KAZ]
With a second game (another build, "before" a change) both are measured in the same run
under the same display, each beside its own bare loop, one line each, the other one first."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

BARE = sys.argv[2]
TICK = os.sysconf("SC_CLK_TCK")
STEADY_SECONDS = 5.0

TO_TABLE = """until ProfileDoneBtn
wait 0.5
tap ProfileDoneBtn
until PlayBtn
wait 0.6
tap PlayBtn
until PlayLocalBtn
wait 0.6
tap PlayLocalBtn
until-scene GameScene
until-lit 60
wait 1
stats
wait {steady}
stats
wait 60
quit
"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x720x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def run_kaz(kaz, env, script, data):
    path = os.path.join(data, "script.txt")
    with open(path, "w") as f:
        f.write(script)
    return subprocess.Popen([kaz, "--data-dir", os.path.join(data, "prefs"), "--seed", "5",
                             "--script", path], env=env, stderr=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, text=True, bufsize=1)


def first_frame(kaz, env, data):
    """Milliseconds from the start to the first drawn frame of the title."""
    began = time.perf_counter()
    game = run_kaz(kaz, env, "until ProfileDoneBtn\nquit\n", data)
    took = None
    for line in game.stderr:
        if line.startswith("window: first frame of TitleScene"):
            took = (time.perf_counter() - began) * 1000.0
            break
    # A warm start shows no profile set-up to wait for: the first frame is all it is for.
    game.kill()
    game.wait()
    return took


def bare_first_frame(env):
    began = time.perf_counter()
    bare = subprocess.Popen([BARE, "100", "0.2"], env=env, stdout=subprocess.PIPE, text=True)
    bare.stdout.readline()
    took = (time.perf_counter() - began) * 1000.0
    bare.stdout.read()
    bare.wait()
    return took


def first_frames(games, env, rounds=5):
    """Start to the first title frame of each game: once on a fresh profile (its first-launch
    set-up included), then warm starts on that profile, the games and the bare loop taking
    turns so that the machine's load falls on all alike. Medians."""
    folders = [tempfile.TemporaryDirectory() for _ in games]
    launches = [first_frame(kaz, env, f.name) for kaz, f in zip(games, folders)]
    warm = [[] for _ in games]
    bare = []
    for _ in range(rounds):
        for i, kaz in enumerate(games):
            warm[i].append(first_frame(kaz, env, folders[i].name))
        bare.append(bare_first_frame(env))
    for f in folders:
        f.cleanup()
    return launches, [statistics.median(w) for w in warm], statistics.median(bare)


def measure(kaz, env, launch, first, bare_first):
    # A four-seat table waiting for the local player.
    samples = []
    with tempfile.TemporaryDirectory() as data:
        game = run_kaz(kaz, env, TO_TABLE.format(steady=STEADY_SECONDS), data)
        for line in game.stderr:
            if line.startswith("script: failed"):
                sys.exit("figures: " + line.strip())
            if line.startswith("script: stats"):
                stats = dict(w.split("=", 1) for w in line.split()[2:])
                samples.append((time.perf_counter(), cpu_seconds(game.pid), rss_mb(game.pid),
                                stats))
                if len(samples) == 2:
                    break
        game.kill()
        game.wait()
    (t0, c0, _, s0), (t1, c1, rss, s1) = samples
    game_cpu = (c1 - c0) / (t1 - t0) * 100.0
    text_rate = (int(s1["text_renders"]) - int(s0["text_renders"])) / (t1 - t0)
    quads = int(s1["quads"])
    fps = (int(s1["frames_drawn"]) - int(s0["frames_drawn"])) / (t1 - t0)
    # The bare loop: the same window, the same quads, at the rate the table drew.
    bare = subprocess.Popen([BARE, str(quads), str(STEADY_SECONDS + 3.0),
                             str(max(1.0, round(fps)))], env=env, stdout=subprocess.PIPE,
                            text=True)
    bare.stdout.readline()
    time.sleep(1.0)
    b0, bc0 = time.perf_counter(), cpu_seconds(bare.pid)
    time.sleep(STEADY_SECONDS)
    b1, bc1, bare_rss = time.perf_counter(), cpu_seconds(bare.pid), rss_mb(bare.pid)
    bare.wait()
    bare_cpu = (bc1 - bc0) / (b1 - b0) * 100.0
    return (f"first_frame_ms={first:.0f} first_frame_ratio_vs_bare={first / bare_first:.2f} "
            f"rss_mb={rss:.1f} "
            f"rss_over_bare_mb={rss - bare_rss:.1f} cpu_pct_waiting={game_cpu:.1f} "
            f"cpu_ratio_vs_bare={game_cpu / bare_cpu if bare_cpu > 0 else float('inf'):.2f} "
            f"text_renders_steady={text_rate:.1f} quads={quads} fps={fps:.0f} "
            f"bare_rss_mb={bare_rss:.1f} bare_cpu_pct={bare_cpu:.1f} "
            f"first_launch_frame_ms={launch:.0f} bare_first_frame_ms={bare_first:.0f}")


def main():
    xvfb, display = start_display()
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    try:
        games = [sys.argv[3], sys.argv[1]] if len(sys.argv) > 3 else [sys.argv[1]]
        launches, firsts, bare_first = first_frames(games, env)
        lines = [measure(kaz, env, launch, first, bare_first)
                 for kaz, launch, first in zip(games, launches, firsts)]
        if len(games) > 1:
            print("other: " + lines[0], flush=True)
        print(lines[-1])
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
