#!/usr/bin/env python3
"""Runs bench/folder_state_memory.ts (bundled into one script) in JavaScriptCore,
the web view's script engine, through its C API, and reports what each step
adds once the heap has been collected whole: the engine's own count of the
live heap (cells, and the strings and property storage it holds outside
them), and the process's anonymous memory (which also counts the engine's
unused space, and is given back lazily: a rougher figure).

Usage: jsc_memory.py BUNDLE.js CLIPS
"""
import ctypes
import json
import sys
import time

jsc = ctypes.CDLL('libjavascriptcoregtk-6.0.so.1')
ref = ctypes.c_void_p
jsc.JSGlobalContextCreate.restype = ref
jsc.JSGlobalContextCreate.argtypes = [ref]
jsc.JSStringCreateWithUTF8CString.restype = ref
jsc.JSStringCreateWithUTF8CString.argtypes = [ctypes.c_char_p]
jsc.JSStringRelease.argtypes = [ref]
jsc.JSEvaluateScript.restype = ref
jsc.JSEvaluateScript.argtypes = [ref, ref, ref, ref, ctypes.c_int, ctypes.POINTER(ref)]
jsc.JSValueToStringCopy.restype = ref
jsc.JSValueToStringCopy.argtypes = [ref, ref, ref]
jsc.JSStringGetMaximumUTF8CStringSize.restype = ctypes.c_size_t
jsc.JSStringGetMaximumUTF8CStringSize.argtypes = [ref]
jsc.JSStringGetUTF8CString.argtypes = [ref, ctypes.c_char_p, ctypes.c_size_t]
jsc.JSSynchronousGarbageCollectForDebugging.argtypes = [ref]
jsc.JSGetMemoryUsageStatistics.restype = ref
jsc.JSGetMemoryUsageStatistics.argtypes = [ref]
jsc.JSValueCreateJSONString.restype = ref
jsc.JSValueCreateJSONString.argtypes = [ref, ref, ctypes.c_uint, ref]

context = jsc.JSGlobalContextCreate(None)


def text(value, json_string=False):
    string = value if json_string else jsc.JSValueToStringCopy(context, value, None)
    size = jsc.JSStringGetMaximumUTF8CStringSize(string)
    buffer = ctypes.create_string_buffer(size)
    jsc.JSStringGetUTF8CString(string, buffer, size)
    jsc.JSStringRelease(string)
    return buffer.value.decode()


def evaluate(source):
    exception = ref()
    script = jsc.JSStringCreateWithUTF8CString(source.encode())
    value = jsc.JSEvaluateScript(context, script, None, None, 1, ctypes.byref(exception))
    jsc.JSStringRelease(script)
    if exception.value:
        raise RuntimeError(text(exception))
    return text(value)


def measure():
    """(live heap bytes, anonymous bytes) once the heap is collected and freed pages are given back."""
    for _ in range(3):
        jsc.JSSynchronousGarbageCollectForDebugging(context)
    time.sleep(1)  # the engine returns freed pages from a thread of its own
    statistics = json.loads(
        text(jsc.JSValueCreateJSONString(context, jsc.JSGetMemoryUsageStatistics(context), 0, None), json_string=True)
    )
    with open('/proc/self/smaps_rollup') as rollup:
        anonymous = next(int(line.split()[1]) for line in rollup if line.startswith('Anonymous:'))
    return statistics['heapSize'] + statistics['extraMemorySize'], anonymous * 1024


def main():
    bundle, clips = sys.argv[1], int(sys.argv[2])
    evaluate(f'var CLIPS = {clips};')
    with open(bundle) as file:
        evaluate(file.read())
    print(f'{clips} clips, JavaScriptCore: live heap (anonymous memory of the process)')
    count = int(evaluate('folderStateSteps.count'))
    last = measure()
    for index in range(count):
        what = evaluate(f'folderStateSteps.run({index})')
        now = measure()
        heap, anonymous = (now[0] - last[0], now[1] - last[1])
        print(evaluate(f'folderStateSteps.report({what!r}, {heap})') + f'  ({anonymous / 2**20:6.2f} MiB)')
        last = now


main()
