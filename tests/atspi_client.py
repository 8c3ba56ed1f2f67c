#!/usr/bin/python3
# Reads a program's windows as a screen reader does, through the accessibility bus (AT-SPI).
#   atspi_client.py ready            exits 0 once the registry answers
#   atspi_client.py APP [press]      prints APP's tree, one line per object, "depth role|name|text|focused"
#                                    (and "|description" where it has one),
#                                    waiting up to 12 s for APP to show a window; "press" then
#                                    presses its first push button through its first action
# Exits 1 (with a line saying why) when APP is not found in time. Each call to the bus is bounded
# and the reading begun again while time is left, so that one unanswered call (a busy registry, an
# application still starting) is not the whole wait; killed while waiting, it prints where it was.
import faulthandler
import signal
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name and app.childCount > 0:
            return app
    return None


def walk(accessible, depth, out):
    text = ""
    try:
        t = accessible.queryText()
        text = t.getText(0, t.characterCount)
    except NotImplementedError:
        pass
    focused = accessible.getState().contains(pyatspi.STATE_FOCUSED)
    # One name for a push button, which newer releases of the bus call "button".
    role = "push button" if accessible.getRole() == pyatspi.ROLE_PUSH_BUTTON else accessible.getRoleName()
    out.append((depth, role, accessible.name or "", text, focused, accessible.description or "", accessible))
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def read(app_name, press):
    app = application(app_name)
    if app is None:
        return None
    tree = []
    walk(app, 0, tree)
    lines = []
    for depth, role, name, text, focused, description, _ in tree:
        line = "%d %s|%s|%s|%s" % (depth, role, name, text.replace("\n", "\\n"), "focused" if focused else "")
        lines.append(line + ("|" + description if description else ""))
    if press:
        buttons = [a for _, role, _, _, _, _, a in tree if role == "push button"]
        if not buttons:
            lines.append("no push button to press")
        else:
            buttons[0].queryAction().doAction(0)
            lines.append("pressed")
    return lines


def main():
    faulthandler.register(signal.SIGTERM, file=sys.stdout, chain=True)
    Atspi.set_timeout(2000, 2000)
    if sys.argv[1] == "ready":
        pyatspi.Registry.getDesktop(0).childCount
        return 0
    deadline = time.monotonic() + 12
    press = len(sys.argv) > 2 and sys.argv[2] == "press"
    lines, failure = None, None
    while lines is None and time.monotonic() < deadline:
        try:
            lines = read(sys.argv[1], press)
        except (GLib.Error, RuntimeError) as error:
            failure = error
        if lines is None:
            time.sleep(0.05)
    if lines is None:
        print("no application %s on the accessibility bus%s" % (sys.argv[1], " (%s)" % failure if failure else ""))
        return 1
    print("\n".join(lines))
    sys.stdout.flush()
    return 0 if lines[-1] != "no push button to press" else 1


sys.exit(main())
