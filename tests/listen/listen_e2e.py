#!/usr/bin/python3
"""The Listen window end to end, read as a screen reader reads it.

The real program runs with --listen on a private X server or weston; its
capture is ALSA's default device, the private sound server's null sink's
monitor, into which the test plays rendered plucks as a string would sound in
a room. The window is read through AT-SPI on a private accessibility bus.

    listen_e2e.py SCENARIO      options | reads | strums | killed | refused | frozen

Environment (CTest sets it): the sound server's (tonewick_use_sound_server),
TONEWICK_PROGRAM, TONEWICK_PLUCKS (tests/plucks), TONEWICK_STRUMS
(tests/strums), TONEWICK_TONES (the folder
of a.wav ... g.wav the program plays), and either TONEWICK_E2E_XVFB_DIR or
TONEWICK_WESTON_DIR. Exit status 77: skipped.
"""

import math
import os
import signal
import subprocess
import sys
import tempfile
import time
import wave

SKIP = 77

try:
    import numpy
    import gi

    gi.require_version("Atspi", "2.0")
except (ImportError, ValueError) as error:
    print(f"Skipped: {error} (scripts/ensure-packages test installs python3-numpy and python3-pyatspi)")
    sys.exit(SKIP)
# Imported once the private accessibility bus runs (Session): it reads the
# bus's address from the environment.
pyatspi = None

STRINGS = ["1st - A", "2nd - E", "3rd - C", "4th - G"]
TONE_FILES = ["a.wav", "e.wav", "c.wav", "g.wav"]
# Each pluck, and the string whose tone it is tuned to. The plucks' onset is
# 0.100 s into each file (tests/plucks/README.md).
PLUCKS = [("nylon-c4.wav", 2), ("steel-a4.wav", 0), ("nylon-e4.wav", 1), ("nylon-g4.wav", 3)]
PLUCK_ONSET = 0.100


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


# --- References, measured from the audio -----------------------------------

def read_wav(path):
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        rate = w.getframerate()
        channels = w.getnchannels()
        check(w.getsampwidth() == 2, f"{path}: 16-bit samples expected")
    samples = numpy.frombuffer(frames, dtype="<i2").astype(numpy.float64) / 32768
    return samples.reshape(-1, channels).mean(axis=1), rate


def fundamental(samples, rate, near_hz, size=1 << 21, within=1.15):
    """The peak near near_hz (within a factor, 15 % unless said) of a
    Hann-windowed spectrum, zero-padded to size points, interpolated on its
    log magnitude."""
    spectrum = numpy.abs(numpy.fft.rfft(samples * numpy.hanning(len(samples)), size))
    low = int(near_hz / within * size / rate)
    high = int(near_hz * within * size / rate)
    k = low + int(numpy.argmax(spectrum[low:high]))
    a, b, c = numpy.log(spectrum[k - 1 : k + 2] + 1e-30)
    shift = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + shift) * rate / size


EQUAL = [440.0, 329.6276, 261.6256, 391.9954]


def tone_pitch(folder, index):
    samples, rate = read_wav(os.path.join(folder, TONE_FILES[index]))
    # Away from the ends of the tone.
    stretch = samples[int(0.2 * rate) : int(len(samples) - 0.2 * rate)]
    return fundamental(stretch, rate, EQUAL[index])


def pluck_references(path, near, target, step=0.01, span=0.1):
    """The pluck's pitch (near the given Hz) in cents from the target, as it
    goes: over each span of audio ending at each step, by time from the
    file's start."""
    samples, rate = read_wav(path)
    times = numpy.arange(PLUCK_ONSET + span, len(samples) / rate, step)
    return {
        round(t, 2): cents(fundamental(samples[int((t - span) * rate) : int(t * rate)], rate, near, 1 << 18), target)
        for t in times
    }


def cents(hz, target):
    return 1200 * math.log2(hz / target)


# --- The servers and the program -------------------------------------------

class Session:
    """A private session bus and accessibility bus, the display, the sound
    server, and the program. Every process it starts it ends, by its id."""

    def __init__(self):
        self.children = []
        self.work = tempfile.mkdtemp(prefix="tonewick-listen-")
        self.env = dict(os.environ)
        self.server_dir = os.environ.get("TONEWICK_SOUND_SERVER_DIR", "")
        status = self.read(os.path.join(self.server_dir, "status")) if self.server_dir else "no sound server fixture"
        if status != "ready":
            raise Skip(status)
        self.display()
        self.pactl("set-default-source", "nul.monitor")
        self.accessibility()
        self.program = None
        self.stderr_path = os.path.join(self.work, "stderr")

    @staticmethod
    def read(path):
        try:
            with open(path) as f:
                return f.read().strip()
        except OSError as error:
            return str(error)

    def display(self):
        weston = os.environ.get("TONEWICK_WESTON_DIR")
        if weston:
            if self.read(os.path.join(weston, "status")) != "ready":
                raise Skip("weston: " + self.read(os.path.join(weston, "status")))
            for line in self.read(os.path.join(weston, "env")).splitlines():
                name, _, value = line.partition("=")
                self.env[name] = value
            self.env["QT_QPA_PLATFORM"] = "wayland"
            self.env.pop("DISPLAY", None)
            return
        xvfb = os.environ.get("TONEWICK_E2E_XVFB_DIR", "")
        number = self.read(os.path.join(xvfb, "display"))
        if not number.isdigit():
            raise Skip("no X server: " + number)
        self.env["DISPLAY"] = ":" + number
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env.pop("WAYLAND_DISPLAY", None)

    def pactl(self, *args):
        subprocess.run(["pactl", *args], env=self.env, check=True, capture_output=True, timeout=10)

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, env=self.env, **kwargs)
        self.children.append(process)
        return process

    def accessibility(self):
        # Its own runtime folder: the sound server's is wiped when it restarts.
        runtime = os.path.join(self.work, "a11y")
        os.makedirs(runtime, mode=0o700)
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        check(address, "the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        launcher_env = dict(self.env, XDG_RUNTIME_DIR=runtime)
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=launcher_env)
        self.children.append(launcher)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["XDG_RUNTIME_DIR"] = runtime
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"
        time.sleep(0.3)
        global pyatspi
        import pyatspi as atspi

        pyatspi = atspi

    def run_program(self, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        self.stderr_file = open(self.stderr_path, "w")
        self.program = subprocess.Popen(
            [os.environ["TONEWICK_PROGRAM"], "--listen"], env=env, stdout=subprocess.DEVNULL, stderr=self.stderr_file
        )
        self.children.append(self.program)

    def stderr(self):
        return self.read(self.stderr_path)

    def play(self, path):
        return self.start(["paplay", "-d", "nul", path])

    def server_pid(self):
        return int(self.read(os.path.join(self.server_dir, "server-pid")))

    def restart_server(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers", "sound-server")
        subprocess.run([script, "start", self.server_dir], check=True, capture_output=True, timeout=30)
        self.pactl("set-default-source", "nul.monitor")

    def close(self):
        for process in reversed(self.children):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


class Skip(Exception):
    pass


# --- The window, as a screen reader reads it -------------------------------

def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


class ListenWindow:
    def __init__(self, deadline=15):
        end = time.monotonic() + deadline
        self.node = None
        while time.monotonic() < end and self.node is None:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == "tonewick":
                    self.app = app
                    for child in descendants(app):
                        if child.name == "Tonewick - Listen":
                            self.node = child
                            break
            time.sleep(0.1)
        check(self.node is not None, "no Listen window in the accessibility tree")
        self.labels = [n for n in descendants(self.node) if n.getRoleName() == "label"]

    def read(self):
        """The string, the cents, the Hz and the state's words, as read."""
        # Each label is asked for in turn, and the window may repaint between
        # two asks: only a read that stays the same twice running is one
        # reading.
        names = [label.name for label in self.labels]
        for _ in range(10):
            again = [label.name for label in self.labels]
            if again == names:
                break
            names = again
        string = next((n for n in names if n in STRINGS or n == "No string heard"), None)
        cents_text = next((n for n in names if n.endswith(" cents") or n == "No cents"), None)
        hz_text = next((n for n in names if n.endswith(" Hz") or n == "No frequency"), None)
        status = names[names.index(hz_text) + 1] if hz_text in names and names.index(hz_text) + 1 < len(names) else ""
        value = float(cents_text.split()[0]) if cents_text not in (None, "No cents") else None
        note = next((n[len("Note "):] for n in names if n.startswith("Note ")), None)
        return {"string": string if string in STRINGS else None, "cents": value, "status": status, "hz": hz_text,
                "note": note}

    def press(self, name):
        for node in descendants(self.app):
            # AT-SPI 2.46 and later (Debian 13) call a push button "button".
            if node.name == name and node.getRoleName() in ("push button", "button", "check box"):
                action = node.queryAction()
                for i in range(action.nActions):
                    if action.getName(i) in ("Press", "press", "Toggle", "toggle"):
                        action.doAction(i)
                        return
        raise Failure(f"no control {name!r} to press")


def watch(window, seconds, period=0.01):
    """Every change of what the window reads, with its time."""
    seen = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        now = time.monotonic()
        reading = window.read()
        if not seen or seen[-1][1] != reading:
            seen.append((now, reading))
        time.sleep(period)
    return seen


def wait_for(window, condition, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        reading = window.read()
        if condition(reading):
            return reading
        time.sleep(0.02)
    raise Failure(f"{what} within {seconds} s; the window reads {window.read()}")


def right_reading(session, window, tones, pluck, index, against=None, note=None):
    """Plays a pluck tuned to string `index` and checks what the window
    reads: the string it is read against (its own, or the chosen string
    `against`), the note heard, the way to turn said whenever it is out of
    tune, and cents that follow the reference within 1 cent (median over the
    steady part, 0.3 to 1.4 s after the onset). The reference is measured
    over each tenth of a second of the file; the readings are matched to it
    at the delay (up to 0.4 s from starting the player) where they agree
    best."""
    against = index if against is None else against
    path = os.path.join(os.environ["TONEWICK_PLUCKS"], pluck)
    wait_for(window, lambda r: r["string"] is None, 5, "no reading before the pluck")
    started = time.monotonic()
    player = session.play(path)
    samples = []
    end = started + 2.0
    while time.monotonic() < end:
        reading = window.read()
        samples.append((time.monotonic() - started, reading))
        time.sleep(0.01)
    player.wait(10)
    readings = [(t, r) for t, r in samples if r["string"] is not None and r["cents"] is not None]
    check(readings, f"{pluck}: never read")
    wrong = sorted({r["string"] for _, r in readings if r["string"] != STRINGS[against]})
    check(not wrong, f"{pluck}: read as {wrong}, not {STRINGS[against]}")
    if note:
        notes = sorted({r["note"] for _, r in readings if r["note"] != note})
        check(not notes, f"{pluck}: the note heard named {notes}, not {note}")
    for _, r in readings:
        way = "In tune" if abs(r["cents"]) <= 3 else "Tune up" if r["cents"] < 0 else "Tune down"
        check(r["status"].startswith(way), f"{pluck}: {r['cents']} cents says {r['status']!r}, not {way!r}")

    references = pluck_references(path, EQUAL[index], tones[against])
    best = None
    for delay in numpy.arange(0.0, 0.4, 0.01):
        errors = []
        for t, r in readings:
            at = round(t - delay, 2)
            if PLUCK_ONSET + 0.3 <= at <= PLUCK_ONSET + 1.4 and at in references:
                errors.append(abs(r["cents"] - references[at]))
        if len(errors) >= 20 and (best is None or numpy.median(errors) < best[0]):
            best = (float(numpy.median(errors)), delay)
    check(best is not None, f"{pluck}: too few readings in its steady part")
    print(f"{pluck}: first reading {1000 * readings[0][0]:.0f} ms after the player started; "
          f"median error {best[0]:.2f} cent against the reference at a delay of {1000 * best[1]:.0f} ms")
    check(best[0] <= 1.0, f"{pluck}: the readings are {best[0]:.2f} cent off the reference (median)")


# --- Scenarios -------------------------------------------------------------

def x_titles(session, pattern):
    """The titles the X server holds of the windows whose title matches."""
    found = subprocess.run(["xdotool", "search", "--name", pattern], env=session.env, capture_output=True,
                           text=True, timeout=10)
    titles = []
    for window_id in found.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", window_id], env=session.env, capture_output=True,
                              text=True, timeout=10)
        titles.append(name.stdout.rstrip("\n"))
    return titles


def reads(session):
    tones = [tone_pitch(os.environ["TONEWICK_TONES"], i) for i in range(4)]
    session.run_program()
    window = ListenWindow()
    wait_for(window, lambda r: r["status"] == "Pluck a string", 10, "Pluck a string")
    # Its own title, as the window manager shows it: nothing appended, so that
    # the two windows are told apart when a title bar cuts its middle.
    if "DISPLAY" in session.env:
        titles = x_titles(session, "^Tonewick - Listen")
        check(titles == ["Tonewick - Listen"], f"the Listen window's title on the X server: {titles}")

    # The start-up tone sounds 3 s after the start, into the same sink that
    # the window hears: shown as ours, and never read.
    seen = watch(window, 5.0)
    check(any(r["status"] == "Playing 1st - A" for _, r in seen), "the start-up tone was not shown as playing")
    check(all(r["string"] is None for _, r in seen), f"our start-up tone was read: {seen}")

    for pluck, index in PLUCKS:
        right_reading(session, window, tones, pluck, index)

    # A button's tone, once (Repeat Play off), is never read either; a pluck
    # after it is.
    window.press("Repeat Play")
    wait_for(window, lambda r: r["string"] is None, 5, "the last pluck's reading gone")
    window.press("2nd - E")
    seen = watch(window, 2.5)
    check(any(r["status"] == "Playing 2nd - E" for _, r in seen), "the button's tone was not shown as playing")
    check(all(r["string"] is None for _, r in seen), f"our button's tone was read: {seen}")
    # Its string stays chosen once its tone has ended: an A is read against
    # the E, five semitones sharp.
    right_reading(session, window, tones, "nylon-a4.wav", 0, against=1, note="A4")

    # The player's way with a new string: press its button, hear its tone,
    # pluck. An E read against the chosen A, "Tune up".
    window.press("1st - A")
    wait_for(window, lambda r: r["status"] == "Playing 1st - A", 5, "the A's tone shown as playing")
    wait_for(window, lambda r: r["status"] != "Playing 1st - A", 5, "the A's tone over")
    right_reading(session, window, tones, "nylon-e4.wav", 1, against=0, note="E4")

    # Stop puts the dot out: no string chosen, a low G is the 4th string's,
    # an octave below its tone, and says so.
    window.press("Stop")
    wait_for(window, lambda r: r["string"] is None, 5, "the last pluck's reading gone")
    path = os.path.join(os.environ["TONEWICK_PLUCKS"], "nylon-g3.wav")
    player = session.play(path)
    reading = wait_for(window, lambda r: r["string"] is not None, 3, "the low G read")
    said = [label.name for label in window.labels]
    player.wait(10)
    check(reading["string"] == STRINGS[3] and reading["note"] == "G3", f"the low G read as {reading}")
    check("An octave below its tone" in said, f"the low G's octave not said: {said}")


def strum_references():
    """From tests/strums/README.md: for each file, its last onset and each
    string's reference Hz over the stretches from 0.3, 0.55, 0.8 and 1.05 s
    after it, by string index."""
    found = {}
    with open(os.path.join(os.environ["TONEWICK_STRUMS"], "README.md")) as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) == 7 and cells[0].startswith("`") and cells[1].isdigit():
                name = cells[0].strip("`")
                onset, hz = float(cells[2]), [float(c) for c in cells[3:]]
                found.setdefault(name, (onset, {}))[1][int(cells[1]) - 1] = hz
    return found


STRETCHES = [0.3, 0.55, 0.8, 1.05]
STRETCH = 0.25


def strum_rows(window):
    """Each string's row as read: its cents, or None where it says it is not
    heard; nothing for a row not shown."""
    rows = {}
    for label in window.labels:
        name = label.name
        for i, string in enumerate(STRINGS):
            if name.startswith(string + ": ") and label.getState().contains(pyatspi.STATE_SHOWING):
                rest = name[len(string) + 2 :]
                rows[i] = None if rest == "not heard" else (float(rest.split()[0]), rest.split(", ", 1)[1])
    return rows


def strums(session):
    """Strums of rendered strings, one with the low G: the window shows all
    four rows, each string's cents following its reference within 1 cent
    (median), the way to turn said, and the damped string marked not heard;
    a single pluck after them shows the single view again."""
    tones = [tone_pitch(os.environ["TONEWICK_TONES"], i) for i in range(4)]
    references = strum_references()
    session.run_program()
    window = ListenWindow()
    wait_for(window, lambda r: r["status"] == "Pluck a string", 10, "Pluck a string")
    # The start-up tone first: 3 s after the start.
    time.sleep(5.0)
    # The low G, an octave below its tone, is the 4th string read where the
    # high G's tone is: at its 2nd harmonic, as the window shows it (22
    # cents sharp; its fundamental is 17.8, the soundfont's 2nd harmonic 4
    # cents sharp of twice it). Its references are that harmonic's, measured
    # on the strum itself over the same stretches (no other string lies
    # within 2 % of it).
    for name, octave_up in (("down-nylon.wav", ()), ("up-steel-damped.wav", ()), ("down-low-g.wav", (3,))):
        onset, hz = references[name]
        if octave_up:
            samples, rate = read_wav(os.path.join(os.environ["TONEWICK_STRUMS"], name))
            hz = dict(hz)
            for i in octave_up:
                hz[i] = [
                    fundamental(stretch, rate, 2 * h, within=1.02)
                    for start, h in zip(STRETCHES, hz[i])
                    for stretch in [samples[int((onset + start) * rate) : int((onset + start + STRETCH) * rate)]]
                ]
        wait_for(window, lambda r: r["string"] is None and not strum_rows(window), 5, f"nothing shown before {name}")
        started = time.monotonic()
        player = session.play(os.path.join(os.environ["TONEWICK_STRUMS"], name))
        samples = []
        while time.monotonic() < started + 2.0:
            samples.append((time.monotonic() - started, strum_rows(window)))
            time.sleep(0.01)
        player.wait(10)
        shown = [(t, rows) for t, rows in samples if len(rows) == 4]
        check(shown, f"{name}: the strum view never shown")
        for i in range(4):
            if i not in hz:
                heard = sorted({rows[i][0] for _, rows in shown if rows[i] is not None})
                check(not heard, f"{name}: {STRINGS[i]}, damped, read as {heard}")
                continue
            for _, rows in shown:
                if rows[i] is not None:
                    c = rows[i][0]
                    way = "In tune" if abs(c) <= 3 else "Tune up" if c < 0 else "Tune down"
                    check(rows[i][1] == way, f"{name}: {STRINGS[i]} at {c} cents says {rows[i][1]!r}")
            best = None
            for delay in numpy.arange(0.0, 0.4, 0.01):
                errors = []
                for t, rows in shown:
                    if rows[i] is None:
                        continue
                    since = t - delay - onset
                    for k, start in enumerate(STRETCHES):
                        # Each reading against the stretch its analysis ends in.
                        if start + STRETCH <= since < start + 2 * STRETCH:
                            errors.append(abs(rows[i][0] - cents(hz[i][k], tones[i])))
                if len(errors) >= 10 and (best is None or numpy.median(errors) < best[0]):
                    best = (float(numpy.median(errors)), delay)
            check(best is not None, f"{name}: {STRINGS[i]} too seldom read")
            print(f"{name}: {STRINGS[i]} median error {best[0]:.2f} cent at a delay of {1000 * best[1]:.0f} ms")
            check(best[0] <= 1.0, f"{name}: {STRINGS[i]} is {best[0]:.2f} cent off its reference (median)")
    # One string plucked: the single view, no rows.
    wait_for(window, lambda r: not strum_rows(window), 5, "the strum view gone")
    player = session.play(os.path.join(os.environ["TONEWICK_PLUCKS"], "nylon-e4.wav"))
    seen = []
    end = time.monotonic() + 2.0
    while time.monotonic() < end:
        seen.append((window.read(), strum_rows(window)))
        time.sleep(0.01)
    player.wait(10)
    check(any(r["string"] == STRINGS[1] for r, _ in seen), "the single pluck was not read")
    check(not any(rows for _, rows in seen), "a single pluck showed the strum view")


def killed(session):
    tones = [tone_pitch(os.environ["TONEWICK_TONES"], i) for i in range(4)]
    session.run_program()
    window = ListenWindow()
    wait_for(window, lambda r: r["status"] == "Pluck a string", 10, "Pluck a string")
    os.kill(session.server_pid(), signal.SIGKILL)
    said = wait_for(window, lambda r: "has gone" in r["status"], 10, "the message of a device gone")["status"]
    time.sleep(2.5)  # several attempts to open it again meanwhile
    check(session.stderr().count(said) == 1, f"told on stderr not once: {session.stderr()!r}")
    session.restart_server()
    wait_for(window, lambda r: r["status"] == "Pluck a string", 10, "listening again once the server is back")
    right_reading(session, window, tones, "steel-a4.wav", 0)


def refused(session):
    # No server at that address: the device refuses at once.
    session.run_program({"PULSE_SERVER": "unix:" + os.path.join(session.work, "nothing-here")})
    window = ListenWindow()
    said = wait_for(window, lambda r: r["status"].startswith("Cannot listen"), 10, "the refusal")["status"]
    time.sleep(2.5)
    check(session.stderr().count(said) == 1, f"told on stderr not once: {session.stderr()!r}")
    check(session.program.poll() is None, "the program ended")


def frozen(session):
    session.run_program()
    window = ListenWindow()
    # After the start-up tone: a play into a frozen server holds the tuning
    # window for the tone's length and more, as it always has.
    wait_for(window, lambda r: r["status"] == "Playing 1st - A", 10, "the start-up tone")
    wait_for(window, lambda r: r["status"] == "Pluck a string", 10, "Pluck a string after the start-up tone")
    pid = session.server_pid()
    os.kill(pid, signal.SIGSTOP)
    try:
        # Both windows answer throughout: every reading of the tree comes back.
        end = time.monotonic() + 6
        slowest = 0.0
        while time.monotonic() < end:
            before = time.monotonic()
            window.read()
            slowest = max(slowest, time.monotonic() - before)
            time.sleep(0.05)
        check(slowest < 1.0, f"the window took {slowest:.1f} s to answer")
        # And the Listen window closes at once.
        window.press("Close")
        end = time.monotonic() + 3
        while time.monotonic() < end and any(n.name == "Tonewick - Listen" for n in descendants(window.app)):
            time.sleep(0.05)
        check(not any(n.name == "Tonewick - Listen" and n.getState().contains(pyatspi.STATE_SHOWING)
                      for n in descendants(window.app)), "the Listen window stayed open")
    finally:
        os.kill(pid, signal.SIGCONT)
    check(session.program.poll() is None, "the program ended")


def options():
    """The command line, with no display at all: --help and --version answer,
    an option it does not know gets one line and status 2."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    program = os.environ["TONEWICK_PROGRAM"]
    cases = [
        (["--help"], 0, "--listen", ""),
        (["-h"], 0, "--version", ""),
        (["--version"], 0, "tonewick ", ""),
        (["--bogus"], 2, "", "Usage: tonewick [--listen] [--help] [--version]"),
        (["--listen", "--nope"], 2, "", "Usage: tonewick [--listen] [--help] [--version]"),
    ]
    for args, status, out, err in cases:
        run = subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=30)
        check(run.returncode == status, f"{args}: status {run.returncode}, not {status}")
        check(out in run.stdout, f"{args}: {out!r} not in {run.stdout!r}")
        if err:
            check(run.stderr.count("\n") == 1 and err in run.stderr, f"{args}: not one line of usage: {run.stderr!r}")


SCENARIOS = {"reads": reads, "strums": strums, "killed": killed, "refused": refused, "frozen": frozen}


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "options":
        try:
            options()
        except Failure as failure:
            print(f"FAIL: {failure}")
            return 1
        print("PASS")
        return 0
    if len(sys.argv) != 2 or sys.argv[1] not in SCENARIOS:
        print("usage: listen_e2e.py options|" + "|".join(SCENARIOS), file=sys.stderr)
        return 2
    try:
        session = Session()
    except Skip as why:
        print(f"Skipped: {why}")
        return SKIP
    try:
        SCENARIOS[sys.argv[1]](session)
    except Failure as failure:
        print(f"FAIL: {failure}")
        print("the program said: " + session.stderr())
        return 1
    finally:
        session.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
