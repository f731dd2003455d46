#!/usr/bin/env python3
"""Sends one key with XTest and times how long until a pixel of the screen
turns green (a green clip's first frame on screen), on one clock.

Usage: x_key_to_pixel.py KEYSYM X Y [TIMEOUT_MS]   (DISPLAY names the screen)
First waits (up to the same time) until the pixel is not green, then presses.
Prints two times in milliseconds from the key press: the first sample where
green shows at all (a frame showing through a cover that is fading out) and
the first sample at full green; "timeout" in place of a time never reached.
Samples the pixel with XGetImage about every half millisecond.
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


def green(pixel):
    r, g, b = (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF
    return g > 140 and r < 80 and b < 80


def some_green(pixel):
    r, g, b = (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF
    return g >= 40 and g > r + 30 and g > b + 30


def sample(display, root, x, y):
    image = x11.XGetImage(display, root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if not image:
        return 0
    try:
        return x11.XGetPixel(image, 0, 0)
    finally:
        x11.XDestroyImage(image)


def main():
    keysym, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    timeout = (int(sys.argv[4]) if len(sys.argv) > 4 else 10000) / 1000
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = x11.XDefaultRootWindow(display)
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(keysym.encode()))
    waited = time.monotonic()
    while some_green(sample(display, root, x, y)):
        if time.monotonic() - waited > timeout:
            sys.exit("the pixel stays green before the key")
        time.sleep(0.01)
    start = time.monotonic()
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)
    first = None
    while True:
        now = time.monotonic()
        pixel = sample(display, root, x, y)
        if first is None and some_green(pixel):
            first = now
        if green(pixel):
            print(f"{(first - start) * 1000:.1f} {(now - start) * 1000:.1f}")
            break
        if now - start > timeout:
            shown = "timeout" if first is None else f"{(first - start) * 1000:.1f}"
            print(f"{shown} timeout")
            break
        time.sleep(0.0005)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
