#!/usr/bin/env python3
"""Serves the browser version's folder on 127.0.0.1 (./web serve runs it).

Usage: web_server.py FOLDER PORT NAME   (PORT 0: any free port; NAME: for messages)
       web_server.py --check-port PORT NAME   (exit 0: the port is free now)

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
import socket
import sys
import threading

COMPRESSED_SUFFIXES = ('.wasm', '.js')
PORT_TAKEN_EXIT = 1


def accepts_gzip(header):
    """Whether an Accept-Encoding header allows gzip: gzip named, or else *, with a
    q above 0."""
    qualities = {}
    for item in (header or '').split(','):
        name, _, params = item.strip().partition(';')
        quality = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key.strip().lower() == 'q':
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        qualities.setdefault(name.strip().lower(), quality)
    return qualities.get('gzip', qualities.get('*', 0.0)) > 0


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


def say_why_not(error, port, name):
    """The message for a port the server cannot listen on."""
    if error.errno == errno.EADDRINUSE:
        return (f'{name}: port {port} is taken (another program serves on it); '
                'choose another with --port N, or --port 0 for any free port')
    return f'{name}: cannot serve on port {port}: {error.strerror}'


def port_is_free(port, name):
    """Whether the server could listen on the port now: ./web asks before it builds."""
    with socket.socket() as probe:
        # As the server binds: a port left in TIME_WAIT by an earlier server is free.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(('127.0.0.1', port))
            return True
        except OSError as error:
            print(say_why_not(error, port, name), file=sys.stderr)
            return False


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--check-port':
        return 0 if port_is_free(int(sys.argv[2]), sys.argv[3]) else PORT_TAKEN_EXIT
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    folder, port, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port),
                                                 handler_for(folder, CompressedFiles()))
    except OSError as error:
        print(say_why_not(error, port, name), file=sys.stderr)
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
