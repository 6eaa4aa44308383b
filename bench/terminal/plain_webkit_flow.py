#!/usr/bin/python3
# The reference row of terminal_flow.mjs: the same xterm.js build in a plain WebKitGTK 4.1 view,
# outside the program. The page builds the same coloured listing text in memory and writes it to
# a terminal of the same grid and font in messages of the channel hub's size, keeping no more
# unparsed than the core's flow window lets a widget hold (resuming at its low mark), each write
# with a callback as the program's widget is written. Printed as one JSON line: MB/s from the first
# write to the last callback, animation frames meanwhile, the web process's CPU seconds.
# Needs python3-gi and gir1.2-webkit2-4.1 (Debian), and a display.
#   /usr/bin/python3 plain_webkit_flow.py XTERM_DIR MIB COLS ROWS MESSAGE_BYTES HIGH LOW [webgl addon]
import json
import os
import sys
import uuid

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

xterm_dir, mib, cols, rows, message, high, low = sys.argv[1:8]
webgl_addon = sys.argv[8] if len(sys.argv) > 8 else ""
# The web process inherits this, which is how it is told from other engines' processes.
marker = f"MARPLUNE_REFERENCE_RUN={uuid.uuid4()}"
os.environ[marker.split("=")[0]] = marker.split("=")[1]


def web_process_cpu():
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/status") as status:
                if "WebKitWebProces" not in status.readline():
                    continue
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if marker.encode() not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(") ", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except OSError:
            continue
    return float("nan")


page = f"""<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="file://{xterm_dir}/css/xterm.css">
<script src="file://{xterm_dir}/lib/xterm.js"></script>
{f'<script src="file://{webgl_addon}"></script>' if webgl_addon else ''}
<style>html, body {{ margin: 0; background: #0C0A06; }}</style></head><body><div id="t"></div><script>
const term = new Terminal({{ cols: {cols}, rows: {rows}, fontSize: 13, lineHeight: 1,
  fontFamily: "ui-monospace, SFMono-Regular, 'SF Mono', Menlo, Consolas, 'Liberation Mono', monospace" }});
term.open(document.getElementById("t"));
let renderer = "DOM";
if ({'true' if webgl_addon else 'false'}) {{
  try {{ term.loadAddon(new WebglAddon.WebglAddon()); renderer = "WebGL"; }} catch (e) {{ renderer = "DOM (no WebGL: " + e + ")"; }}
}}
const parts = [];
let size = 0;
for (let line = 0; size < {mib} * 1048576; line += 1) {{
  const text = `\\x1b[01;34mdrwxr-xr-x\\x1b[0m  2 user user  4096 Dec 16 09:00 \\x1b[01;32mentry-${{line}}\\x1b[0m\\n`;
  parts.push(text);
  size += text.length;
}}
const data = new TextEncoder().encode(parts.join(""));
let frames = 0, counting = true;
const tick = () => {{ frames += 1; if (counting) requestAnimationFrame(tick); }};
setTimeout(() => {{
  requestAnimationFrame(tick);
  const started = performance.now();
  let offset = 0, unparsed = 0, paused = false;
  const pump = () => {{
    while (offset < data.length && unparsed <= {high}) {{
      const chunk = data.subarray(offset, offset + {message});
      offset += chunk.length;
      unparsed += chunk.length;
      term.write(chunk, () => {{
        unparsed -= chunk.length;
        if (offset >= data.length && unparsed === 0) {{
          counting = false;
          const seconds = (performance.now() - started) / 1000;
          window.webkit.messageHandlers.done.postMessage(JSON.stringify({{ bytes: data.length, seconds, frames, renderer }}));
        }} else if (paused && unparsed <= {low}) {{ paused = false; pump(); }}
      }});
    }}
    if (offset < data.length) paused = true;
  }};
  window.webkit.messageHandlers.start.postMessage("");
  pump();
}}, 500);
</script></body></html>"""

result = {}


def started(_manager, _message):
    result["cpu_before"] = web_process_cpu()


def done(_manager, message):
    figures = json.loads(message.get_js_value().to_string())
    result.update(figures)
    result["cpu"] = web_process_cpu() - result.pop("cpu_before")
    Gtk.main_quit()


manager = WebKit2.UserContentManager()
manager.connect("script-message-received::start", started)
manager.connect("script-message-received::done", done)
manager.register_script_message_handler("start")
manager.register_script_message_handler("done")
view = WebKit2.WebView.new_with_user_content_manager(manager)
settings = view.get_settings()
settings.set_allow_file_access_from_file_urls(True)
settings.set_enable_webgl(True)
window = Gtk.Window()
window.set_default_size(1280, 800)
window.add(view)
window.show_all()
view.load_html(page, "file:///")
GLib.timeout_add_seconds(1800, Gtk.main_quit)
Gtk.main()
result["mbps"] = result["bytes"] / result["seconds"] / 1e6
print(json.dumps(result))
