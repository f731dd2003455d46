#!/usr/bin/env python3
"""Sends one key with XTest and times how long until a pixel of the screen
turns green (a green clip's first frame on screen), on one clock.

Usage: x_key_to_pixel.py KEYSYM X Y [TIMEOUT_MS]   (DISPLAY names the screen)
Prints the milliseconds from the key press to the first green sample, or
"timeout". Samples the pixel with XGetImage about every half millisecond.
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
    if green(sample(display, root, x, y)):
        sys.exit("the pixel is green before the key")
    start = time.monotonic()
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)
    while True:
        now = time.monotonic()
        if green(sample(display, root, x, y)):
            print(f"{(now - start) * 1000:.1f}")
            break
        if now - start > timeout:
            print("timeout")
            break
        time.sleep(0.0005)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
