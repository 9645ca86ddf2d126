#!/usr/bin/python3
# A small drag source as a desktop's file manager is one: a window at X, Y
# (the environment's DRAG_X and DRAG_Y) whose one area, dragged with the left
# button, offers the files named on the command line as a list of URIs.
# "ready" is printed once it shows, "began" when a drag starts, "accepted"
# once the window under the pointer has said it takes the files, and
# "dropped" when the drag has ended.
import os
import sys
import urllib.parse

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = ["file://" + urllib.parse.quote(os.path.abspath(p)) for p in sys.argv[1:]]

window = Gtk.Window(title="Drag source")
window.set_default_size(120, 80)
window.move(int(os.environ.get("DRAG_X", "700")), int(os.environ.get("DRAG_Y", "500")))
area = Gtk.EventBox()
area.add(Gtk.Label(label="files"))
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
area.drag_source_add_uri_targets()


def give(_widget, _context, data, _info, _time):
    data.set_uris(uris)


ended_at = [False]


def began(_widget, context):
    # The target's answer comes back while the pointer moves; asked for
    # every 50 ms until it has come.
    def answered():
        if ended_at[0]:
            return False
        if context.get_dest_window() is not None and context.get_selected_action() != 0:
            print("accepted", flush=True)
            return False
        return True

    print("began", flush=True)
    GLib.timeout_add(50, answered)


def ended(*_args):
    ended_at[0] = True
    print("dropped", flush=True)


area.connect("drag-begin", began)
area.connect("drag-data-get", give)
area.connect("drag-end", ended)
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda *_a: print("ready", flush=True))
window.show_all()
Gtk.main()
