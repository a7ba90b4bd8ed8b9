"""The window-manager checks: the real programs on a private X screen with
openbox, driven by real key presses and clicks, judged by the windows'
geometry and by the files on disk.

    python3 tests/wm/checks.py <build or install folder> [check ...] [--shots <folder>]
"""

import argparse
import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixtures  # noqa: E402
from desktop import CheckFailed, Desktop, terminate, wait_until  # noqa: E402

# Where the toolbar's unarchive button sits: from the client's right edge
# (the items before the search field) and top (below the menu bar).
UNARCHIVE_FROM_RIGHT = 400
TOOLBAR_Y = 37
# How far a centred window's middle may be from the middle it is centred on
# (the window manager's title bar is not the same size as its other edges).
CENTRED = 16


def ensure(condition, message):
    if not condition:
        raise CheckFailed(message)


def files_under(folder):
    """Every file (not folder) below the folder, relative to it."""
    found = []
    for top, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(top, name), folder) for name in names]
    return sorted(found)


def temporary_items(desktop):
    return os.path.join(desktop.env["XDG_CACHE_HOME"], "7QXK3LM2PA.com.tarnu.Kelvora", "TemporaryItems")


class Browser:
    """The application and its front browser window."""

    def __init__(self, desktop, *args):
        self.d = desktop
        self.process = desktop.launch("kelvora", *args)
        self.window = desktop.wait_for_window_count(self.process, 1)[0]

    def only_window_left(self):
        self.d.wait_for_window_count(self.process, 1)

    def dialog(self, pattern=""):
        """The newest window other than the browser (titled as the pattern)."""
        def find():
            for wid in reversed(self.d.windows(self.process)):
                if wid != self.window and (not pattern or pattern in self.d.title(wid)):
                    return wid
            return None
        return wait_until(find, 20, lambda: "a dialog %r (shown: %s)" % (
            pattern, [self.d.title(w) for w in self.d.windows(self.process)]))

    def open_panel_choose(self, text):
        """File › Open, then the path(s) typed into the panel's name field and Return."""
        self.d.activate(self.window)
        self.d.key("ctrl+o")
        panel = self.dialog("Open")
        self.d.activate(panel)
        self.d.type(text)
        self.d.key("Return")
        wait_until(lambda: panel not in self.d.windows(self.process), 10, "the open panel to close")

    def unarchive(self):
        w = self.d.geometry(self.window)[2]
        self.d.activate(self.window)
        self.d.click(self.window, w - UNARCHIVE_FROM_RIGHT, TOOLBAR_Y)


def check_frames_stay_put(desktop):
    """The browser's frame is where it was after a run of dialogs and sheets, and after tasks start and end."""
    fx = fixtures.make(desktop.folder("archives"))
    destination = desktop.folder("out")
    app = Browser(desktop)
    d = desktop
    home = d.settled_frame(app.window)

    def open_cancelled():
        d.activate(app.window)
        d.key("ctrl+o")
        panel = app.dialog("Open")
        d.activate(panel)
        d.key("Escape")

    def encoding_sheet():
        app.open_panel_choose(fx["sjis"])
        sheet = app.dialog()
        d.activate(sheet)
        d.key("Return")
        wait_until(lambda: "sjis.zip" in d.title(app.window), 20, "the Shift_JIS archive to be listed")

    def extraction_with_passphrase():
        app.open_panel_choose(fx["secret"])
        wait_until(lambda: "secret.zip" in d.title(app.window), 20, "the encrypted archive to be listed")
        d.settled_frame(app.window)
        app.unarchive()
        panel = app.dialog()
        d.activate(panel)
        d.type(destination)
        d.key("Return")
        prompt = wait_until(lambda: [w for w in d.windows(app.process) if w not in (app.window, panel)], 20,
                            "the passphrase prompt")[0]
        d.activate(prompt)
        d.screenshot("passphrase-prompt")
        d.type("open sesame")
        d.key("Return")
        wait_until(lambda: os.path.exists(os.path.join(destination, "readme.txt")), 20, "the extracted file")

    def volumes_notice_and_reorder_sheet():
        app.open_panel_choose('"%s" "%s"' % tuple(os.path.basename(v) for v in reversed(fx["volumes"])))
        notice = app.dialog()
        d.activate(notice)
        d.key("Return")
        wait_until(lambda: notice not in d.windows(app.process), 10, "the notice to close")
        sheet = app.dialog()
        d.activate(sheet)
        d.key("Return")
        wait_until(lambda: "whole.tar" in d.title(app.window), 20, "the volumes to be listed")

    def preferences_window():
        d.activate(app.window)
        d.key("ctrl+comma")
        settings = app.dialog("Settings")
        d.activate(settings)
        d.key("ctrl+w")

    def about_window():
        d.activate(app.window)
        d.key("alt+h")
        d.key("Return")
        about = app.dialog()
        x, y, w, h = d.settled_frame(about)
        off = (abs(x + w // 2 - d.size[0] // 2), abs(y + h // 2 - d.size[1] // 2))
        ensure(max(off) <= CENTRED, "the About window is not centred on the screen: its frame is %s" % ((x, y, w, h),))
        d.activate(about)
        d.key("Return")

    steps = [
        ("File > Open cancelled", open_cancelled),
        ("the encoding sheet of a Shift_JIS zip", encoding_sheet),
        ("the extract destination panel and the passphrase prompt", extraction_with_passphrase),
        ("File > Open cancelled again", open_cancelled),
        ("the multi-volume notice and the reorder sheet", volumes_notice_and_reorder_sheet),
        ("the settings window", preferences_window),
        ("the About window", about_window),
        ("File > Open cancelled a third time", open_cancelled),
    ]
    for number, (what, step) in enumerate(steps, 1):
        step()
        app.only_window_left()
        now = d.settled_frame(app.window)
        ensure(now == home, "after step %d (%s) the browser's frame moved from %s to %s (x, y, width, height)"
               % (number, what, home, now))

    # Every window at once, for the screenshot: a second browser, the
    # settings and About; the first browser still where it was.
    d.activate(app.window)
    d.key("ctrl+n")
    wait_until(lambda: len(d.windows(app.process)) == 2, 20, "a second browser")
    second = [w for w in d.windows(app.process) if w != app.window][0]
    cascaded = d.settled_frame(second)
    ensure(cascaded[:2] == (home[0] + 22, home[1] + 22),
           "a new browser is not cascaded by one step from the first: %s after %s" % (cascaded, home))
    d.key("ctrl+comma")
    app.dialog("Settings")
    # Settings carry no menu bar: Help is a browser's.
    d.activate(second)
    d.key("alt+h")
    d.key("Return")
    wait_until(lambda: len(d.windows(app.process)) == 4, 20, "the About window")
    time.sleep(0.5)
    ensure(d.settled_frame(app.window) == home, "opening more windows moved the first browser")
    d.screenshot("h4-after-dialogs")


def check_extraction_by_clicks(desktop):
    """The toolbar's Unarchive, a destination typed into the folder panel: the archive's files land there."""
    fx = fixtures.make(desktop.folder("archives"))
    destination = desktop.folder("extracted here")
    d = desktop
    app = Browser(d, fx["plain"])
    wait_until(lambda: "plain.zip" in d.title(app.window), 20, "the archive to be listed")
    d.settled_frame(app.window)
    app.unarchive()
    panel = app.dialog()
    d.activate(panel)
    d.type(destination)
    d.key("Return")
    expected = ["docs/notes.txt", "readme.txt"]
    wait_until(lambda: files_under(destination) == expected, 20,
               "%s in the destination (found %s)" % (expected, files_under(destination)))
    with open(os.path.join(destination, "docs", "notes.txt")) as f:
        ensure(f.read() == "notes\n", "docs/notes.txt was not extracted whole")
    ensure(app.process.poll() is None, "the program ended during the extraction")


def check_last_window_ends_the_program(desktop):
    """A second launch hands its archive to the running one; Ctrl+W on the only window then ends the
    process, and the next launch starts anew with its window where the user left it."""
    fx = fixtures.make(desktop.folder("archives"))
    d = desktop
    app = Browser(d)
    second = d.launch("kelvora", fx["plain"])
    try:
        code = second.wait(20)
    except Exception:
        raise CheckFailed("a second launch did not hand its archive over and end")
    ensure(code == 0, "the second launch ended with %s" % code)
    wait_until(lambda: "plain.zip" in d.title(app.window), 20, "the running instance to list the handed archive")
    ensure(len(d.windows(app.process)) == 1, "the hand-off opened another window instead of the empty one")

    # Where the user puts it, as a drag of the title bar does.
    d.run(["xdotool", "windowmove", str(app.window), "100", "120"])
    left = wait_until(lambda: d.settled_frame(app.window)[:2] == (100, 120) and d.frame(app.window), 10,
                      "the window to move")
    d.activate(app.window)
    d.key("ctrl+w")
    try:
        code = app.process.wait(10)
    except Exception:
        raise CheckFailed("the process still runs with no window 10s after its last window was closed")
    ensure(code == 0, "the program ended with %s" % code)

    again = Browser(d)
    ensure(again.process.poll() is None, "a launch after the end did not start anew")
    back = d.settled_frame(again.window)
    ensure(back == left, "the next launch's window is not where the user left it: %s, left at %s" % (back, left))
    d.activate(again.window)
    d.key("ctrl+q")
    try:
        again.process.wait(10)
    except Exception:
        raise CheckFailed("Quit did not end the relaunched program")


def check_action_programs_end_clean(desktop):
    """The action programs' windows carry the application's icon; SIGTERM while Sellwick's folder panel is
    open, and closing Tollbeck's window, leave no copies behind."""
    fx = fixtures.make(desktop.folder("archives"))
    d = desktop
    temporary = temporary_items(d)

    extract = d.launch("sellwick", fx["plain"])
    # The progress window and its folder panel carry the application's icon.
    for wid in d.wait_for_window_count(extract, 2):
        ensure(d.icon_size(wid), "Sellwick's window %r has no icon" % d.title(wid))
    ensure(files_under(temporary), "Sellwick showed its folder panel without having copied the archive")
    code = terminate(extract)
    ensure(not files_under(temporary), "SIGTERM left Sellwick's copies behind: %s" % files_under(temporary))
    ensure(code == 0, "Sellwick ended with %s on SIGTERM" % code)

    shared = os.path.join(d.folder("archives"), "src", "readme.txt")
    make = d.launch("tollbeck", shared)
    window = d.wait_for_window_count(make, 1)[0]
    ensure(d.icon_size(window), "Tollbeck's window has no icon")
    # Where a user could see it: placed, framed and still.
    d.settled_frame(window)
    d.close_by_manager(window)
    try:
        code = make.wait(10)
    except Exception:
        raise CheckFailed("Tollbeck's window could not be closed from the window manager")
    ensure(code == 0, "Tollbeck ended with %s when its window was closed" % code)
    ensure(not files_under(temporary), "closing Tollbeck left files behind: %s" % files_under(temporary))
    ensure(os.path.exists(shared), "closing Tollbeck lost the shared file")


def check_settings_open_over_their_window(desktop):
    """Ctrl+, opens Settings centred on the browser it was pressed in, wherever the user put that
    browser; Ctrl+W closes them again."""
    d = desktop
    app = Browser(d)
    d.settled_frame(app.window)
    for x, y in ((30, 40), (360, 200)):
        d.run(["xdotool", "windowmove", "--sync", str(app.window), str(x), str(y)])
        bx, by, bw, bh = d.settled_frame(app.window)
        d.activate(app.window)
        d.key("ctrl+comma")
        settings = app.dialog("Settings")
        sx, sy, sw, sh = d.settled_frame(settings)
        off = (abs(sx + sw // 2 - (bx + bw // 2)), abs(sy + sh // 2 - (by + bh // 2)))
        ensure(max(off) <= CENTRED, "Settings at %s are not centred on the browser at %s"
               % ((sx, sy, sw, sh), (bx, by, bw, bh)))
        if x == 30:
            d.screenshot("settings-over-browser")
        d.activate(settings)
        d.key("ctrl+w")
        app.only_window_left()


# Where the toolbar's Tasks button sits, from the client's right edge.
TASKS_FROM_RIGHT = 300
# Where a sheet's second button sits: from its right edge, and its buttons' row from its bottom.
STOP_AND_CLOSE_FROM_RIGHT = 163
BUTTON_ROW_FROM_BOTTOM = 21


class BusyBrowser(Browser):
    """The application reading an archive that takes it long to read: its window and the
    task list that the analysis opened (a window of its own, over the toolbar)."""

    def __init__(self, desktop):
        self.d = desktop
        self.archive = fixtures.slow_to_read(desktop.folder("slow"))
        self.process = desktop.launch("kelvora", self.archive)
        shown = wait_until(lambda: len(desktop.windows(self.process)) == 2 and desktop.windows(self.process), 20,
                           lambda: "the browser and its task list (shown: %s)" % self.titles())
        self.window = max(shown, key=lambda wid: desktop.geometry(wid)[2])
        desktop.settled_frame(self.window)

    def titles(self):
        return [self.d.title(w) for w in self.d.windows(self.process)]

    def others(self, browsers=()):
        """The windows other than the browsers: the task list, a sheet, a question."""
        return [w for w in self.d.windows(self.process) if w != self.window and w not in browsers]

    def still_reading(self):
        ensure("slow.tar.gz" not in self.d.title(self.window), "the archive was read before the check was done")

    def click_tasks(self):
        self.d.click(self.window, self.d.geometry(self.window)[2] - TASKS_FROM_RIGHT, TOOLBAR_Y)

    def is_question(self, wid):
        # Wider than the task list, lower than a browser.
        width, height = self.d.geometry(wid)[2:]
        return width > 300 and height < 300

    def question(self, others=()):
        """The quit question: a window of the application's own, centred on the screen's middle."""
        return wait_until(lambda: [w for w in self.others(others) if self.is_question(w)], 10,
                          lambda: "the quit question (shown: %s)" % self.titles())[0]


def check_task_list_is_transient(desktop):
    """The task list an analysis opens goes at a click elsewhere and at Escape; Tasks shows
    and hides it; Ctrl+Q while it has the keys asks the quit question."""
    d = desktop
    app = BusyBrowser(d)
    d.screenshot("task-list-opened-by-the-analysis")
    d.activate(app.window)
    x, y, w, h = d.geometry(app.window)
    d.click(app.window, w // 3, h // 2)
    wait_until(lambda: not app.others(), 10, lambda: "a click in the window to close the task list (shown: %s)"
               % app.titles())
    app.click_tasks()
    wait_until(lambda: len(app.others()) == 1, 10, "Tasks to show the task list")
    d.screenshot("task-list-shown-by-tasks")
    app.click_tasks()
    wait_until(lambda: not app.others(), 10, "Tasks to hide the task list")
    # Not shown again by the click's release or a replayed press.
    time.sleep(0.5)
    ensure(not app.others(), "the click on Tasks that hid the list showed it again")
    app.click_tasks()
    wait_until(lambda: len(app.others()) == 1, 10, "Tasks to show the task list again")
    d.key("Escape")
    wait_until(lambda: not app.others(), 10, "Escape to close the task list")
    app.click_tasks()
    wait_until(lambda: len(app.others()) == 1, 10, "Tasks to show the task list once more")
    d.key("ctrl+q")
    app.question()
    app.still_reading()
    d.key("Return")
    try:
        code = app.process.wait(10)
    except Exception:
        raise CheckFailed("the quit question's Quit did not end the program")
    ensure(code == 0, "the program ended with %s" % code)


def check_quit_asks_while_an_archive_is_read(desktop):
    """Ctrl+Q, File > Quit and closing the last window each ask while the analysis runs;
    Cancel keeps the program reading."""
    d = desktop
    app = BusyBrowser(d)
    d.activate(app.window)

    def asks(how, then):
        how()
        question = app.question()
        d.activate(question)
        if then == "Escape":
            d.screenshot("quit-question-while-reading")
        d.key(then)

    def cancelled(what):
        wait_until(lambda: not [w for w in app.others() if app.is_question(w)], 10,
                   "the question to go after Cancel (%s)" % what)
        ensure(app.process.poll() is None, "Cancel of the question from %s ended the program" % what)
        app.still_reading()
        d.activate(app.window)

    asks(lambda: d.key("ctrl+q"), "Escape")
    cancelled("Ctrl+Q")
    # The menu by the keyboard: File, then its last item.
    asks(lambda: d.key("alt+f", "Up", "Return"), "Escape")
    cancelled("File > Quit")
    asks(lambda: d.close_by_manager(app.window), "Escape")
    cancelled("the window manager's close")
    asks(lambda: d.key("ctrl+w"), "Return")
    try:
        code = app.process.wait(10)
    except Exception:
        raise CheckFailed("Quit in the question of the last window's close did not end the program")
    ensure(code == 0, "the program ended with %s" % code)


def check_refused_close_says_why(desktop):
    """A window reading an archive, beside another window, refuses the window manager's close
    with a sheet saying why; OK keeps it reading, Stop Tasks and Close stops and closes it."""
    d = desktop
    app = BusyBrowser(d)
    d.activate(app.window)
    d.key("ctrl+n")
    second = wait_until(lambda: [w for w in app.others() if d.geometry(w)[2] >= d.geometry(app.window)[2]], 20,
                        "a second browser")[0]
    d.settled_frame(second)

    def sheet():
        return wait_until(lambda: [w for w in app.others([second]) if d.geometry(w)[2] > 300], 10,
                          lambda: "a sheet saying why the window stays (shown: %s)" % app.titles())[0]

    d.close_by_manager(app.window)
    why = sheet()
    d.activate(why)
    d.screenshot("refused-close-sheet")
    d.key("Return")
    wait_until(lambda: why not in d.windows(app.process), 10, "the sheet to go at OK")
    ensure(app.window in d.windows(app.process), "OK closed the window")
    app.still_reading()

    d.close_by_manager(app.window)
    why = sheet()
    d.activate(why)
    # The second button, left of the default one (OK) in the sheet's bottom row.
    w, h = d.geometry(why)[2:]
    d.click(why, w - STOP_AND_CLOSE_FROM_RIGHT, h - BUTTON_ROW_FROM_BOTTOM)
    # The engine notices the cancel at the entry's end: the window goes then.
    wait_until(lambda: app.window not in d.windows(app.process), 300,
               lambda: "Stop Tasks and Close to close the window (shown: %s)" % app.titles())
    ensure(app.process.poll() is None, "closing one of two windows ended the program")
    ensure(d.windows(app.process) == [second], "left: %s" % app.titles())


CHECKS = [check_frames_stay_put, check_extraction_by_clicks, check_last_window_ends_the_program,
          check_action_programs_end_clean, check_settings_open_over_their_window, check_task_list_is_transient,
          check_quit_asks_while_an_archive_is_read, check_refused_close_says_why]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", help="the build folder (build/default) or an install prefix")
    parser.add_argument("checks", nargs="*", help="names of the checks to run (default: all)")
    parser.add_argument("--shots", help="a folder for screenshots taken along the way")
    args = parser.parse_args()
    chosen = [c for c in CHECKS if not args.checks or c.__name__ in args.checks]
    failed = []
    for check in chosen:
        started = time.monotonic()
        with Desktop(args.programs, shots_dir=args.shots) as desktop:
            try:
                check(desktop)
                print("PASS %s (%.1fs)" % (check.__name__, time.monotonic() - started), flush=True)
            except Exception as error:  # noqa: BLE001 - every failure is reported, then the next check runs
                failed.append(check.__name__)
                print("FAIL %s: %s" % (check.__name__, error), flush=True)
                if not isinstance(error, CheckFailed):
                    traceback.print_exc()
                if args.shots:
                    desktop.screenshot("failed-" + check.__name__)
                for name in ("kelvora", "sellwick", "tollbeck"):
                    log = desktop.log(name).strip()
                    if log:
                        print("--- %s's output:\n%s" % (name, log[-3000:]), flush=True)
    print("%d of %d window-manager checks passed" % (len(chosen) - len(failed), len(chosen)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
