#!/usr/bin/python3
"""A small X drop target for the drag-out test: a GTK window titled
"vm-drop-target" that accepts a list of files and prints "drop <uri>" for
each dropped file, after "ready" once it is on screen. Ends on stdin's end."""
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def main():
    Gtk.init()
    loop = GLib.MainLoop()
    window = Gtk.Window(title="vm-drop-target")
    window.set_default_size(240, 240)
    label = Gtk.Label(label="drop here")
    window.set_child(label)

    target = Gtk.DropTarget.new(Gdk.FileList, Gdk.DragAction.COPY)

    def on_drop(_target, value, _x, _y):
        for file in value.get_files():
            say("drop " + file.get_uri())
        return True

    target.connect("drop", on_drop)
    window.add_controller(target)
    window.connect("map", lambda *_: GLib.timeout_add(200, lambda: say("ready") or False))
    window.connect("close-request", lambda *_: loop.quit() or False)
    GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_HUP | GLib.IO_IN,
                      lambda *_: loop.quit() or False)
    window.present()
    loop.run()


if __name__ == "__main__":
    main()
