#!/usr/bin/env python3
"""End-to-end test of the browser page in headless Chromium (Debian's chromium and
chromium-driver, software GL through SwiftShader).

It serves build/web with the cross-origin isolation headers, drives the browser over WebDriver
and checks, in one browser session:
  1. the first scene: the game starts from a clean data folder and runs its frames; the summary
     the page reports names the scenes it loaded;
  2. progress survives a reload: the data the game saved is in the IndexedDB-backed folder
     after the page is opened again;
  3. the render showroom at a fixed frame time: the page's screenshot of frame N matches the
     native runner's screenshot of the same frame (mean difference within a tolerance);
  4. the network: the more-games showroom fetches its catalogue and pictures from the same
     server through the browser's fetch, and gets as many pictures as the native runner does
     through libcurl;
  5. the game itself: the autoplay bot plays level 1 from the start tap to its result on the
     page and writes its report, which is set beside the native runner's report of the same run.
It prints the frame times the page reports.

    web/e2e_test.py [--page build/web] [--native build/release/app/runner] [--frames 60]
"""
import argparse
import base64
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parent.parent


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError(f"nothing listens on port {port} after {timeout} s")


class WebDriver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=120):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"WebDriver {method} {path}: {e.code} {e.read()[:600]!r}") from None

    def start(self, args):
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": {
            "binary": "/usr/bin/chromium", "args": args}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def go(self, url):
        self.call("POST", f"/session/{self.session}/url", {"url": url})

    def js(self, script, *args):
        return self.call("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})

    def wait(self, script, timeout, what):
        end = time.time() + timeout
        while time.time() < end:
            v = self.js(script)
            if v:
                return v
            time.sleep(0.25)
        lines = self.js("return (window.Module && Module.runnerLines) ? Module.runnerLines.slice(-30) : []")
        raise AssertionError(f"timed out after {timeout} s waiting for {what}; last page lines:\n  " + "\n  ".join(lines or []))

    def quit(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=20)
            except Exception:
                pass


def page_url(port, args):
    return f"http://127.0.0.1:{port}/index.html?" + urllib.parse.urlencode({"args": " ".join(args)})


def run_page(wd, port, args, timeout):
    """Opens the page with the runner flags `args`; returns the summary line it reports."""
    wd.go(page_url(port, args))
    return wd.wait("return window.Module && Module.runnerResult", timeout, "the page's summary line")


def page_lines(wd):
    return wd.js("return Module.runnerLines")


def read_page_file(wd, path, timeout=30):
    """The bytes of a file in the page's file system, once it is complete (a PNG written off the
    main thread may still be in progress when the summary appears)."""
    script = """
      try { var b = Module.FS.readFile(arguments[0]); } catch (e) { return null; }
      if (b.length < 12 || String.fromCharCode(b[b.length-8], b[b.length-7], b[b.length-6], b[b.length-5]) !== 'IEND') return null;
      var s = ''; for (var i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
      return btoa(s);"""
    end = time.time() + timeout
    while time.time() < end:
        v = wd.js(script, path)
        if v:
            return base64.b64decode(v)
        time.sleep(0.25)
    raise AssertionError(f"the page wrote no complete {path}")


def read_page_text(wd, path):
    return wd.js("try { return Module.FS.readFile(arguments[0], {encoding: 'utf8'}); } catch (e) { return null; }", path)


# Fields of a report line that depend on the machine, not on the run.
TIMING_FIELDS = ("buildMs", "frameMsP50", "frameMsP99", "rssMiB")


def report_lines(text):
    """The report's JSON objects, with the timing fields left out."""
    out = []
    for line in (text or "").splitlines():
        if line.strip():
            o = json.loads(line)
            for k in TIMING_FIELDS:
                o.pop(k, None)
            out.append(o)
    return out


def mean_difference(a, b):
    """Mean absolute difference per channel, in 0..255 units (ImageMagick's MAE)."""
    r = subprocess.run(["compare", "-metric", "MAE", str(a), str(b), "null:"], capture_output=True, text=True)
    text = (r.stderr or r.stdout).strip()
    if r.returncode > 1 or "(" not in text:
        raise AssertionError(f"compare failed: {text}")
    return float(text.split("(")[1].rstrip(")")) * 255.0


def run_native(native, args, data_dir, timeout=180):
    """Runs the native runner with the same flags; returns its output lines, with its content and
    data folders written as the page's (/content, /data) so the two can be compared."""
    env = dict(os.environ, ALSOFT_DRIVERS="null", LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "2"))
    cmd = [native, "--data-dir", str(data_dir), "--content", str(ROOT / "content")] + args
    if not os.environ.get("DISPLAY"):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp"] + cmd
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise AssertionError(f"the native runner failed ({r.returncode}): {r.stderr[-2000:]}")
    text = (r.stdout + r.stderr).replace(str(ROOT / "content"), "/content").replace(str(data_dir), "/data")
    return text.splitlines()


def frame_time(summary):
    # "runner: 61 frames, 1.02 s of game time, frame time mean 3.123 ms, worst 9.000 ms; ..."
    part = summary.split("frame time mean ")[1]
    return float(part.split(" ms")[0]), float(part.split("worst ")[1].split(" ms")[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", default=str(ROOT / "build/web"))
    ap.add_argument("--native", default=str(ROOT / "build/release/app/runner"))
    ap.add_argument("--frames", type=int, default=60)
    ap.add_argument("--tolerance", type=float, default=2.0, help="allowed mean difference per channel (0..255)")
    ap.add_argument("--timeout", type=float, default=180)
    a = ap.parse_args()
    if not (pathlib.Path(a.page) / "index.html").is_file():
        sys.exit(f"e2e: no page in {a.page} (scripts/build-web.sh builds it)")
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="runner-web-e2e-"))
    procs = []
    wd = None
    failures = []
    try:
        http_port, wd_port = free_port(), free_port()
        # The page's files and the cross-promotion catalogue, from one origin.
        site = tmp / "site"
        site.mkdir()
        for f in pathlib.Path(a.page).iterdir():
            (site / f.name).symlink_to(f.resolve())
        (site / "moregames").symlink_to(ROOT / "content" / "moregames")
        procs.append(subprocess.Popen([sys.executable, str(ROOT / "web/serve.py"), str(site), "--port", str(http_port), "--quiet"],
                                      stdout=subprocess.DEVNULL))
        procs.append(subprocess.Popen(["chromedriver", f"--port={wd_port}"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        wait_port(http_port, 20)
        wait_port(wd_port, 20)
        wd = WebDriver(wd_port)
        wd.start(["--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                  "--window-size=600,1160", "--autoplay-policy=no-user-gesture-required", "--mute-audio",
                  f"--user-data-dir={tmp / 'profile'}"])
        fixed = ["--fixed-dt", "0.0166667", "--seed", "7", "--window", "540x960"]
        native_ok = pathlib.Path(a.native).is_file()
        if not native_ok:
            failures.append(f"no native runner at {a.native} to compare with (scripts/build.sh release)")

        # 1. The first scene from a clean data folder.
        first_args = fixed + ["--frames", str(a.frames * 3)]
        summary = run_page(wd, http_port, first_args, a.timeout)
        print(f"e2e: first scene: {summary}")
        mean, worst = frame_time(summary)
        print(f"e2e: frame time in headless Chromium (first scene): mean {mean:.3f} ms, worst {worst:.3f} ms")
        if not summary.startswith(f"runner: {a.frames * 3} frames"):
            failures.append(f"the first scene did not run its {a.frames * 3} frames: {summary}")
        if "Scenes/Start" not in summary:
            failures.append(f"the first scene is not in the summary: {summary}")
        lines = page_lines(wd)
        for l in lines:
            if l.startswith("[W] "):
                print(f"e2e: page warning: {l}")
        # The page runs the same game as the native runner: it may log no error the native run
        # does not log too (content still in the making logs the same errors on both).
        native_errors = set()
        if native_ok:
            native_errors = {l for l in run_native(a.native, first_args, tmp / "native-first") if l.startswith("[E] ")}
        bad = [l for l in lines if l.startswith("[E] ") and l not in native_errors]
        if bad:
            failures.append("the page logged errors the native runner does not:\n  " + "\n  ".join(bad[:20]))
        saved = wd.wait("return Module.runnerSaved || (Module.FS.readdir('/data').length > 2 ? -1 : 0)", 20,
                        "the data folder to be written")
        files = wd.js("return Module.FS.readdir('/data').filter(function (f) { return f[0] !== '.'; })")
        print(f"e2e: data folder after the first run: {files} (IndexedDB writes: {saved})")

        # 2. Reload: the folder comes back from IndexedDB before the game starts.
        wd.go(page_url(http_port, fixed + ["--frames", "1"]))
        wd.wait("return window.Module && Module.runnerResult", a.timeout, "the reloaded page's summary")
        again = wd.js("return Module.FS.readdir('/data').filter(function (f) { return f[0] !== '.'; })")
        print(f"e2e: data folder after a reload: {again}")
        lost = sorted(set(files) - set(again))
        if not files or lost:
            failures.append(f"saved data did not survive a reload (before {files}, after {again})")

        # 3. The render showroom, frame by frame against the native runner.
        shot_args = fixed + ["--scene", "ShowroomRender", "--screenshot", "/tmp/shot.png", "--at-frame", str(a.frames)]
        summary = run_page(wd, http_port, shot_args, a.timeout)
        mean, worst = frame_time(summary)
        print(f"e2e: frame time in headless Chromium (ShowroomRender): mean {mean:.3f} ms, worst {worst:.3f} ms")
        web_png = tmp / "web.png"
        web_png.write_bytes(read_page_file(wd, "/tmp/shot.png"))
        if native_ok:
            native_png = tmp / "native.png"
            run_native(a.native, [x.replace("/tmp/shot.png", str(native_png)) for x in shot_args], tmp / "native-data")
            diff = mean_difference(web_png, native_png)
            print(f"e2e: ShowroomRender frame {a.frames}: mean difference to the native frame {diff:.3f}/255 "
                  f"(tolerance {a.tolerance})")
            if diff > a.tolerance:
                keep = ROOT / "build" / "web-e2e"
                keep.mkdir(parents=True, exist_ok=True)
                for p in (web_png, native_png):
                    (keep / p.name).write_bytes(p.read_bytes())
                failures.append(f"the page's frame differs from the native one by {diff:.3f}/255 (kept in {keep})")

        # 4. The cross-promotion strip over the network, against the native runner. The frames
        # run back to back, so a fixed number of them says nothing about how long the downloads
        # had: on a busy machine the page's 300 frames could be over before its first picture
        # arrived. The page runs until it has as many pictures as the native run got (or its
        # frames are used up), within the timeout.
        mg_flags = ["--scene", "ShowroomMoreGames",
                    "--set", f"moregames.serverUrl=http://127.0.0.1:{http_port}/moregames/app/"]
        pictures = lambda lines: sum(1 for l in lines if l.startswith("[I] Texture2D "))
        native_pictures = pictures(run_native(a.native, fixed + ["--frames", "300"] + mg_flags,
                                              tmp / "native-mg")) if native_ok else 0
        wd.go(page_url(http_port, fixed + ["--frames", "20000"] + mg_flags))
        want = max(native_pictures, 1)
        try:
            wd.wait("return window.Module && Module.runnerLines && (Module.runnerResult || Module.runnerLines.filter("
                    f"function (l) {{ return l.indexOf('[I] Texture2D ') === 0; }}).length >= {want})",
                    a.timeout, f"{want} more-games pictures on the page")
        except AssertionError as e:
            print(f"e2e: {e}")
        web_pictures = pictures(page_lines(wd) or [])
        print(f"e2e: more-games pictures fetched: page {web_pictures}, native {native_pictures}")
        if web_pictures == 0 or (native_ok and web_pictures != native_pictures):
            failures.append(f"the page fetched {web_pictures} more-games pictures, the native runner {native_pictures}")

        # 5. The bot plays level 1 on the page, through the same touches as on the desktop.
        play_args = ["--fixed-dt", "0.02", "--seed", "7", "--window", "540x960", "--autoplay", "--level", "1",
                     "--levels", "1", "--report", "/tmp/report.jsonl"]
        # Software GL on two cores draws about 8 frames a second here: the level takes minutes.
        summary = run_page(wd, http_port, play_args, a.timeout * 5)
        mean, worst = frame_time(summary)
        print(f"e2e: autoplay level 1: {summary}")
        web_report = report_lines(read_page_text(wd, "/tmp/report.jsonl"))
        print(f"e2e: the page's report: {web_report}")
        levels = [o for o in web_report if "level" in o]
        summaries = [o["summary"] for o in web_report if "summary" in o]
        if len(levels) != 1 or levels[0].get("outcome") not in ("victory", "failure"):
            failures.append(f"the bot did not finish level 1 on the page: {web_report}")
        elif not summaries or summaries[0].get("levels") != 1:
            failures.append(f"the page's report has no summary of one level: {web_report}")
        if native_ok:
            native_report_path = tmp / "native-report.jsonl"
            # Headless: the report does not depend on drawing, and software GL would take minutes.
            run_native(a.native, ["--headless"] + [x.replace("/tmp/report.jsonl", str(native_report_path))
                                                   for x in play_args], tmp / "native-play", timeout=600)
            native_report = report_lines(native_report_path.read_text())
            same = "the same" if native_report == web_report else "a different"
            print(f"e2e: the native runner's report of the same run: {native_report} ({same} result)")
    finally:
        if wd:
            wd.quit()
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("e2e: FAILED\n- " + "\n- ".join(failures))
        return 1
    print("e2e: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
