#!/usr/bin/python3
"""A panel along the bottom of the screen, as a desktop's task bar is.

Usage: strutpanel.py HEIGHT

Maps a dock window HEIGHT pixels high across the bottom of the default
screen of $DISPLAY, which reserves that strip for itself
(_NET_WM_STRUT_PARTIAL and _NET_WM_STRUT), so that the window manager
leaves it out of the work area (_NET_WORKAREA) as it does for a real
panel. Runs until it is stopped (SIGTERM ends it as ever: it keeps no
handler, which could not run while Xlib waits for the next event). Written on libX11 through ctypes, so it
needs nothing beyond Python's standard library and the X library Qt
already brings.
"""
import ctypes
import ctypes.util
import sys

height = int(sys.argv[1])
x11 = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
x11.XRootWindow.restype = ctypes.c_ulong
x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                    ctypes.c_ulong]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit('strutpanel: cannot open the display')
screen = x11.XDefaultScreen(display)
root = x11.XRootWindow(display, screen)
width = x11.XDisplayWidth(display, screen)
top = x11.XDisplayHeight(display, screen) - height
window = x11.XCreateSimpleWindow(display, root, 0, top, width, height, 0, 0, 0x303030)


def atom(name):
    return x11.XInternAtom(display, name.encode(), 0)


def set_cardinals(name, kind, values):
    # Format 32 properties are handed to Xlib as C longs.
    data = (ctypes.c_long * len(values))(*values)
    x11.XChangeProperty(display, window, atom(name), kind, 32, 0, data, len(values))  # PropModeReplace


XA_ATOM, XA_CARDINAL = 4, 6
set_cardinals('_NET_WM_WINDOW_TYPE', XA_ATOM, [atom('_NET_WM_WINDOW_TYPE_DOCK')])
# left, right, top, bottom, then the start and end of each strip along its
# edge: here the bottom strip, across the whole width.
set_cardinals('_NET_WM_STRUT_PARTIAL', XA_CARDINAL, [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1])
set_cardinals('_NET_WM_STRUT', XA_CARDINAL, [0, 0, 0, height])
x11.XMapWindow(display, window)
x11.XFlush(display)

event = ctypes.create_string_buffer(192)  # an XEvent is 24 longs
while True:
    x11.XNextEvent(display, event)
