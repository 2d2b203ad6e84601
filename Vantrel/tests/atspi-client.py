#!/usr/bin/python3
# An AT-SPI client standing in for a screen reader in the accessibility program test: it prints every event a
# screen reader listens to as one JSON line on standard output, and answers commands read from standard input:
#   tree <pid>   the windows of that process's application, its named panels and its tables
#   quit
# It prints {"ready": true} once its listeners are registered.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "object:text-changed:insert",
    "object:text-changed:delete",
    "object:property-change:accessible-name",
    "object:children-changed",
]


def say(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def safe(call, fallback=None):
    try:
        return call()
    except GLib.Error:
        return fallback


def describe(accessible):
    if not isinstance(accessible, Atspi.Accessible):
        return None
    text = None
    if safe(lambda: accessible.get_text_iface()) is not None:
        text = safe(lambda: Atspi.Text.get_text(accessible, 0, -1))
    return {
        "role": safe(lambda: accessible.get_role_name(), ""),
        "name": safe(lambda: accessible.get_name(), ""),
        "text": text,
    }


def ancestors(accessible):
    chain = []
    parent = safe(lambda: accessible.get_parent())
    while parent is not None and len(chain) < 30:
        chain.append({"role": safe(lambda: parent.get_role_name(), ""), "name": safe(lambda: parent.get_name(), "")})
        parent = safe(lambda: parent.get_parent())
    return chain


def on_event(event):
    record = {"event": event.type, "detail1": event.detail1}
    source = describe(event.source)
    if source is not None:
        record.update(source)
        record["ancestors"] = ancestors(event.source)
    data = event.any_data
    if isinstance(data, Atspi.Accessible):
        record["child"] = describe(data)
    elif isinstance(data, str):
        record["data"] = data
    say(record)


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = safe(lambda: desktop.get_child_at_index(index))
        if application is not None and safe(lambda: application.get_process_id()) == pid:
            return application
    return None


def tree(pid):
    application = application_of(pid)
    if application is None:
        return {"tree": None}
    windows, panels, tables = [], [], []
    pending = []
    for index in range(safe(lambda: application.get_child_count(), 0)):
        window = safe(lambda: application.get_child_at_index(index))
        if window is None:
            continue
        windows.append({"role": safe(lambda: window.get_role_name(), ""), "name": safe(lambda: window.get_name(), "")})
        pending.append(window)
    visited = 0
    while pending and visited < 5000:
        node = pending.pop()
        visited += 1
        role = safe(lambda: node.get_role_name(), "")
        name = safe(lambda: node.get_name(), "")
        if role == "table":
            tables.append(name)
            continue  # rows are not what this looks for
        if role == "panel" and name:
            panels.append(name)
        for index in range(safe(lambda: node.get_child_count(), 0)):
            child = safe(lambda: node.get_child_at_index(index))
            if child is not None:
                pending.append(child)
    return {"tree": {"name": safe(lambda: application.get_name(), ""), "windows": windows, "panels": panels, "tables": tables}}


def on_command(channel, condition):
    line = sys.stdin.readline()
    if not line or line.strip() == "quit":
        loop.quit()
        return False
    words = line.split()
    if words and words[0] == "tree" and len(words) == 2:
        say(tree(int(words[1])))
    return True


Atspi.init()
listener = Atspi.EventListener.new(on_event)
for name in EVENTS:
    listener.register(name)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_command)
say({"ready": True})
loop.run()
