#!/usr/bin/env python3
"""Serves the browser version's folder on 127.0.0.1 (./web serve runs it).

Usage: web_server.py FOLDER PORT NAME   (PORT 0: any free port; NAME: for messages)

Only this machine can reach it. The game's code (.wasm and .js) goes out
gzip-compressed to a browser that accepts it, as a real web server sends it;
the port is taken before anything is printed, so the address printed is one
that answers.
"""
import errno
import gzip
import http.server
import io
import os
import sys
import threading

COMPRESSED_SUFFIXES = ('.wasm', '.js')
PORT_TAKEN_EXIT = 1


def accepts_gzip(header):
    """Whether an Accept-Encoding header allows gzip (a q of 0 refuses it)."""
    for item in (header or '').split(','):
        name, _, params = item.strip().partition(';')
        if name.strip().lower() not in ('gzip', '*'):
            continue
        quality = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key.strip().lower() == 'q':
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        return quality > 0
    return False


class CompressedFiles:
    """The gzip form of each file served, made once per version of the file."""

    def __init__(self):
        self._lock = threading.Lock()
        self._cache = {}

    def get(self, path):
        status = os.stat(path)
        version = (status.st_mtime_ns, status.st_size)
        with self._lock:
            cached = self._cache.get(path)
            if cached and cached[0] == version:
                return cached[1]
        with open(path, 'rb') as source:
            body = gzip.compress(source.read(), compresslevel=9, mtime=0)
        with self._lock:
            self._cache[path] = (version, body)
        return body


def handler_for(folder, compressed):
    class Handler(http.server.SimpleHTTPRequestHandler):
        vary_on_encoding = False

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def send_head(self):
            path = self.translate_path(self.path)
            if not path.endswith(COMPRESSED_SUFFIXES) or not os.path.isfile(path):
                return super().send_head()
            # The same address gives either form: caches must keep them apart.
            if not accepts_gzip(self.headers.get('Accept-Encoding')):
                self.vary_on_encoding = True
                return super().send_head()
            try:
                body = compressed.get(path)
            except OSError:
                self.send_error(404, 'File not found')
                return None
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Vary', 'Accept-Encoding')
            self.send_header('Content-Length', str(len(body)))
            self.send_header('Last-Modified', self.date_time_string(os.stat(path).st_mtime))
            self.end_headers()
            return io.BytesIO(body)

        def end_headers(self):
            if self.vary_on_encoding:
                self.send_header('Vary', 'Accept-Encoding')
                self.vary_on_encoding = False
            super().end_headers()

    return Handler


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    folder, port, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port),
                                                 handler_for(folder, CompressedFiles()))
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f'{name}: port {port} is taken (another program serves on it); '
                  'choose another with --port N, or --port 0 for any free port',
                  file=sys.stderr)
            return PORT_TAKEN_EXIT
        print(f'{name}: cannot serve on port {port}: {error.strerror}', file=sys.stderr)
        return PORT_TAKEN_EXIT
    chosen = server.server_address[1]
    print(f'Serving on port {chosen}: open http://127.0.0.1:{chosen}/ in a browser '
          '(Ctrl+C stops the server).', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
