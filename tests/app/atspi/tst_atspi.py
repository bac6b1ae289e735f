#!/usr/bin/python3
"""What a screen reader gets from the real zorva-hq over the AT-SPI bus.

The desktop a blind user's session has is built here, every part of it
private to this test: an Xvfb display (kept with -noreset, so the root
window's properties outlive the clients), a session bus, the accessibility
bus of at-spi-bus-launcher with its address published on the root window
(AT_SPI_BUS, as a desktop session publishes it), and the maker's site
served on loopback. The program is started as a user starts it; its tree
is read with pyatspi, as Orca reads it.

The site's host is the loopback name fixed in the test build. Its pages
come from a small proxy on 127.0.0.1 that the web engine is pointed at, so
the test needs no privileged port and nothing leaves the machine.

Every wait polls the tree with a deadline; a call into the program may
time out while it is busy, and is tried again until the deadline.

Usage: tst_atspi.py ZORVA_HQ_BINARY SITE_HOST
"""

import faulthandler
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import warnings

BINARY = None
WAIT = 60.0          # seconds any one thing may take to show in the tree
SITE_HOST = 'zorva.localhost'

ROOT_PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Zorva</title></head><body>'
             '<h1>Welcome to Zorva</h1><p>Tools for every day, made by Ambrel.</p>'
             '<p>Version 4 is out.</p></body></html>')
SEARCH_PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Pathwick Search</title></head>'
               '<body><h1>Search with Pathwick</h1><p>Find anything on the web.</p>'
               '<label for="q">Search terms</label><input id="q">'
               '<a href="/">Back to Zorva</a></body></html>')
PAGES = {'/': ROOT_PAGE, '/search.html': SEARCH_PAGE}

# The mail window's fields, by accessible name, and the label shown above each.
MAIL_FIELDS = [
    ('IMAP server', 'Imap Server'),
    ('SMTP server', 'smtpserver'),
    ('From', 'From'),
    ('Password', 'Password'),
    ('To', 'To'),
    ('Subject', 'Subject'),
    ('Message to send', 'Message'),
]

# The mail window's line fields, which a screen reader must speak on Tab.
MAIL_FIELD_NAMES = ('SMTP server', 'From', 'Password', 'To', 'Subject')

# The hub's buttons that open a window, and that window's title.
HUB_WINDOWS = [
    ('Notebook', 'Untitled - Zorva Notebook'),
    ('Pathwick', None),              # titled after its page, which may change
    ('Mail', 'Zorva - Mail Client'),
    ('Patches', 'Zorva HQ - Patches'),
    ('Credits', 'Zorva HQ - Credits'),
]


class SiteProxy(http.server.BaseHTTPRequestHandler):
    """Answers the web engine's proxy requests for the site's pages."""

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        host = (url.hostname or '').lower()
        body = None
        if host in (SITE_HOST, 'www.' + SITE_HOST):
            body = PAGES.get(url.path or '/')
        status = 200 if body is not None else 404
        data = (body or '<!DOCTYPE html><title>Not Found</title>not found').encode()
        self.send_response(status)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(data)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Desktop:
    """The display, the buses and the site; stops all it started."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix='zorva-atspi-')
        os.chmod(self.dir, 0o700)
        self.processes = []
        self.proxy = None
        self.logs = []
        self.program = None

    def log(self, name):
        f = open(os.path.join(self.dir, name + '.log'), 'w')
        self.logs.append(f)
        return f

    def spawn(self, args, env=None, **kw):
        p = subprocess.Popen(args, env=env, start_new_session=True, **kw)
        self.processes.append(p)
        return p

    def start(self):
        # A home of its own: the launcher keeps its bus's socket under it.
        os.environ['HOME'] = os.path.join(self.dir, 'home')
        os.makedirs(os.environ['HOME'])
        os.environ['XDG_RUNTIME_DIR'] = self.dir
        for name in ('XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME'):
            os.environ.pop(name, None)

        # The display: Xvfb names its display number on the pipe.
        r, w = os.pipe()
        self.spawn(['Xvfb', '-displayfd', str(w), '-noreset', '-nolisten', 'tcp',
                    '-screen', '0', '1920x1200x24'],
                   pass_fds=(w,), stderr=self.log('xvfb'))
        os.close(w)
        number = self.read_line(r, 'Xvfb')
        os.environ['DISPLAY'] = ':' + number

        # The session bus.
        r, w = os.pipe()
        self.spawn(['dbus-daemon', '--session', '--nofork', '--print-address=%d' % w],
                   pass_fds=(w,), stderr=self.log('dbus'))
        os.close(w)
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = self.read_line(r, 'dbus-daemon')
        for name in ('AT_SPI_BUS_ADDRESS', 'NO_AT_BRIDGE', 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON',
                     'QT_ACCESSIBILITY', 'QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY', 'QT_QPA_PLATFORM',
                     'WAYLAND_DISPLAY'):
            os.environ.pop(name, None)

        # The accessibility bus, and its address on the root window.
        self.spawn(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], stderr=self.log('a11y'))
        address = poll(self.a11y_address, 'the accessibility bus address')
        subprocess.run(['xprop', '-root', '-f', 'AT_SPI_BUS', '8s', '-set', 'AT_SPI_BUS', address],
                       check=True, timeout=30)

        # The site.
        self.proxy = http.server.ThreadingHTTPServer(('127.0.0.1', 0), SiteProxy)
        threading.Thread(target=self.proxy.serve_forever, daemon=True).start()

    @staticmethod
    def read_line(fd, what):
        deadline = time.monotonic() + WAIT
        data = b''
        with os.fdopen(fd, 'rb', buffering=0) as f:
            while b'\n' not in data and time.monotonic() < deadline:
                chunk = f.read(256)
                if not chunk:
                    break
                data += chunk
        line = data.decode().strip()
        if not line:
            raise RuntimeError(what + ' did not start')
        return line

    @staticmethod
    def a11y_address():
        r = subprocess.run(['dbus-send', '--session', '--dest=org.a11y.Bus', '--print-reply=literal',
                            '/org/a11y/bus', 'org.a11y.Bus.GetAddress'],
                           capture_output=True, text=True, timeout=10)
        return r.stdout.strip() if r.returncode == 0 and r.stdout.strip() else None

    def start_program(self):
        env = dict(os.environ)
        port = self.proxy.server_address[1]
        # Every request, the loopback names' too, goes to the proxy.
        env['QTWEBENGINE_CHROMIUM_FLAGS'] = (
            '--proxy-server=http://127.0.0.1:%d --proxy-bypass-list=<-loopback>' % port)
        return self.spawn([BINARY], env=env, stdout=subprocess.DEVNULL,
                          stderr=self.log('zorva-hq'))

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
        if self.proxy:
            self.proxy.shutdown()
        for f in self.logs:
            f.close()
        if os.environ.get('ZORVA_ATSPI_KEEP_LOGS'):
            print('logs kept in', self.dir, file=sys.stderr)
            return
        shutil.rmtree(self.dir, ignore_errors=True)


def poll(probe, what, timeout=WAIT):
    """probe() until it gives something true; its errors (a call timed out
    while the program was busy, an object gone) count as not yet."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as e:  # noqa: BLE001 - any failure of one try is retried
            last = e
        if time.monotonic() > deadline:
            if callable(what):
                what = what()
            raise AssertionError('timed out waiting for %s%s' % (what, ' (%s)' % last if last else ''))
        time.sleep(0.2)


desktop = None
pyatspi = None


def setUpModule():
    global desktop, pyatspi
    if SITE_HOST != 'localhost' and not SITE_HOST.endswith('.localhost'):
        raise unittest.SkipTest('the site host %s is not a loopback name; configure with '
                                '-DZORVA_SITE_HOST=zorva.localhost' % SITE_HOST)
    desktop = Desktop()
    try:
        desktop.start()
        # libatspi finds the bus through the environment set above.
        import pyatspi as module
        pyatspi = module
        desktop.program = desktop.start_program()
    except BaseException:
        desktop.stop()
        raise


def tearDownModule():
    desktop.stop()


# Reading the tree.

def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def walk(node, depth=0, limit=60):
    """node and its descendants, depth first."""
    yield node
    if depth < limit:
        for child in children(node):
            if child is not None:
                yield from walk(child, depth + 1, limit)


def application():
    """The program under test, found by its process id."""
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app is not None and app.get_process_id() == desktop.program.pid:
            return app
    return None


def windows():
    app = application()
    return [w for w in children(app) if w is not None] if app else []


def window(title):
    for w in windows():
        if w.name == title:
            return w
    return None


def window_starting(prefix, exclude=()):
    for w in windows():
        if w.name.startswith(prefix) and w not in exclude:
            return w
    return None


def find(root, role=None, name=None):
    for node in walk(root):
        if (role is None or node.getRole() == role) and (name is None or node.name == name):
            return node
    return None


def find_all(root, role):
    return [n for n in walk(root) if n.getRole() == role]


def words(node):
    """What a reader can read inside node: the names and texts of it and
    its descendants."""
    out = []
    for n in walk(node):
        if n.name:
            out.append(n.name)
        try:
            t = n.queryText()
            out.append(t.getText(0, t.characterCount))
        except NotImplementedError:
            pass
    return ' '.join(out)


def page_reads(frame, *texts):
    """True once frame holds a web document whose text has all of texts."""
    for doc in find_all(frame, pyatspi.ROLE_DOCUMENT_WEB):
        read = words(doc)
        if all(t in read for t in texts):
            return True
    return False


def field_roles():
    return (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT)


def states(node):
    return node.getState()


def hub():
    return window('Zorva HQ')


def hub_button(label):
    return find(hub(), name=label)


def count_windows(title_prefix):
    return len([w for w in windows() if w.name.startswith(title_prefix)])


def click(node):
    """A pointer click in the middle of node, on the X server."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(box.x + box.width // 2), str(box.y + box.height // 2),
                    'click', '1'], check=True, timeout=30)


def open_by_click(label, title_prefix):
    """Opens a tool window with a pointer click on its hub button (the
    keyboard- and pointer-free way is under test elsewhere)."""
    before = set(w for w in windows() if w.name.startswith(title_prefix))
    # Tool windows open where they like (no window manager places them) and
    # may cover the hub's column: the hub comes to the top first.
    poll(lambda: subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Zorva HQ$', 'windowraise'],
                                timeout=30).returncode == 0, 'the hub window on the X server')
    click(poll(lambda: hub_button(label), 'the hub button ' + label))
    return poll(lambda: window_starting(title_prefix, before),
                lambda: 'a new window %s (those open: %s)' % (title_prefix, [w.name for w in windows()]))



def x_window(title):
    """The X window of the program titled title, as xdotool finds it."""
    r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % title],
                       capture_output=True, text=True, timeout=30)
    ids = r.stdout.split()
    return ids[-1] if r.returncode == 0 and ids else None


def focus_window(title):
    """Gives the X window titled title the input focus, as a window manager
    does for the window the user brings up (there is none here)."""
    window_id = poll(lambda: x_window(title), 'the X window ' + title)
    subprocess.run(['xdotool', 'windowfocus', '--sync', window_id], timeout=30)


def key_into(title, *keys):
    """Presses keys in the X window titled title, as the keyboard does."""
    focus_window(title)
    subprocess.run(['xdotool', 'key', '--delay', '100'] + list(keys), check=True, timeout=30)


class Events:
    """The accessibility events of the program as a screen reader gets them,
    in their order: (type, source name, source role, detail1). The events
    are delivered while pump() runs."""

    TYPES = ('focus:', 'object:state-changed:focused', 'object:text-caret-moved',
             'object:text-selection-changed', 'window:activate')

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self.record, *self.TYPES)

    def record(self, event):
        try:
            if event.host_application.get_process_id() != desktop.program.pid:
                return
            self.seen.append((event.type, event.source.name, event.source.getRole(), event.detail1))
        except Exception:  # noqa: BLE001 - an object gone before it was read
            pass

    @staticmethod
    def pump(seconds=0.5):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.record, *self.TYPES)

    def wait_for(self, predicate, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while not predicate(self.seen):
            if time.monotonic() > deadline:
                raise AssertionError('timed out waiting for %s (events: %s)' % (what, self.seen[-20:]))
            self.pump(0.2)


def is_focus(event, name):
    kind, source, _, detail = event
    return source == name and (kind.startswith('focus') or (kind == 'object:state-changed:focused' and detail == 1))


class TestWhatAReaderGets(unittest.TestCase):

    def test_home_panel_reads_as_the_page(self):
        frame = poll(hub, 'the hub window')
        poll(lambda: page_reads(frame, 'Welcome to Zorva', 'Tools for every day, made by Ambrel.',
                                'Version 4 is out.'),
             "the site's page in the home panel")

    def test_pathwick_page_reads_as_the_page(self):
        frame = open_by_click('Pathwick', 'Pathwick Search')
        poll(lambda: page_reads(frame, 'Search with Pathwick', 'Find anything on the web.',
                                'Back to Zorva'),
             "the search page in Pathwick's tab")
        # The page's input is reached under the name of its label.
        poll(lambda: next((n for n in walk(frame) if n.name == 'Search terms' and n.getRole() in field_roles()),
                          None), 'the labelled input of the page')

    def test_mail_fields_are_labelled_by_their_labels(self):
        frame = open_by_click('Mail', 'Zorva - Mail Client')
        for name, label in MAIL_FIELDS:
            with self.subTest(field=name):
                # The label may read as its field's name: the field is the other one.
                field = poll(lambda: next((n for n in walk(frame) if n.name == name and
                                           n.getRole() in field_roles()), None), 'the field ' + name)
                labels = []
                for relation in field.getRelationSet():
                    if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                        labels += [relation.getTarget(i) for i in range(relation.getNTargets())]
                self.assertEqual([(l.getRole(), l.name) for l in labels], [(pyatspi.ROLE_LABEL, label)])

    def test_every_tool_bar_is_named(self):
        for label, prefix in (('Notebook', 'Untitled - Zorva Notebook'), ('Pathwick', 'Pathwick Search')):
            frame = open_by_click(label, prefix)
            bars = poll(lambda: find_all(frame, pyatspi.ROLE_TOOL_BAR), 'the tool bars of ' + label)
            for bar in bars:
                with self.subTest(window=label, bar=bar.name):
                    self.assertTrue(bar.name, 'a tool bar of %s has no name' % label)
                    # Every control on it, the button for what does not fit
                    # (hidden while all fits) included.
                    controls = children(bar)
                    self.assertTrue(controls)
                    for control in controls:
                        self.assertTrue(control.name, 'a %s on the %s tool bar of %s has no name'
                                        % (control.getRoleName(), bar.name, label))

    def test_hub_buttons_open_their_windows_through_their_action(self):
        poll(hub, 'the hub window')
        for label, title in HUB_WINDOWS:
            with self.subTest(button=label):
                prefix = title or 'Pathwick Search'
                button = poll(lambda: hub_button(label), 'the hub button ' + label)
                action = button.queryAction()
                self.assertGreater(action.nActions, 0)
                checked = states(button).contains(pyatspi.STATE_CHECKED)
                for round_ in (1, 2):
                    before = count_windows(prefix)
                    # The first action is the one a reader or voice control
                    # performs when the user activates the control.
                    action.doAction(0)
                    poll(lambda: count_windows(prefix) > before,
                         'a new %s window after the action (%s)' % (label, action.getName(0)), timeout=20)
                    # As a pointer click does, each press flips the check.
                    checked = not checked
                    poll(lambda: states(button).contains(pyatspi.STATE_CHECKED) == checked,
                         'the check of ' + label + ' flipped')

    def test_hub_buttons_read_as_buttons(self):
        poll(hub, 'the hub window')
        for label in ('Notebook', 'Pathwick', 'Mail', 'Patches', 'Credits', 'Exit'):
            with self.subTest(button=label):
                button = poll(lambda: hub_button(label), 'the hub button ' + label)
                # A button as the screen shows it, not the check box Qt
                # makes of a checkable one; still pressed as a click.
                self.assertIn(button.getRole(), (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON))
                self.assertEqual(button.queryAction().getName(0).lower(), 'press')

    def test_pathwick_tool_bar_in_the_tab_chain(self):
        frame = open_by_click('Pathwick', 'Pathwick Search')
        title = poll(lambda: frame.name if x_window(frame.name) else None, "Pathwick's X window")
        controls = ('Back', 'Forward', 'Reload', 'Open mail')
        for name in controls:
            with self.subTest(control=name):
                button = poll(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, name), 'the button ' + name)
                self.assertTrue(states(button).contains(pyatspi.STATE_FOCUSABLE))
        # Tab from the tab bar, which has the focus as the window opens,
        # runs through the tool bar to the address field.
        events = Events()
        try:
            reached = []
            for _ in range(len(controls) + 3):
                start = len(events.seen)
                key_into(title, 'Tab')
                events.wait_for(lambda seen: any(e[0].startswith('focus') for e in seen[start:]),
                                'the focus to move on Tab (reached %s)' % reached, timeout=10)
                reached.append([e[1] for e in events.seen[start:] if e[0].startswith('focus')][-1])
                if reached[-1] == 'Address':
                    break
        finally:
            events.close()
        self.assertEqual([n for n in reached if n in controls + ('Address',)], list(controls) + ['Address'],
                         'Tab reached %s' % reached)

    def test_tab_close_button_in_the_tree(self):
        frame = open_by_click('Pathwick', 'Pathwick Search')
        bar = poll(lambda: find(frame, pyatspi.ROLE_PAGE_TAB_LIST), "the browser's tab bar")

        def close_buttons():
            return [c for c in children(bar) if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON
                    and c.name == 'Close tab']

        def tabs():
            return [c for c in children(bar) if c is not None and c.getRole() == pyatspi.ROLE_PAGE_TAB]

        closes = poll(close_buttons, 'the close button of the tab')
        self.assertEqual(len(closes), 1)
        self.assertEqual(closes[0].queryAction().getName(0).lower(), 'press')
        self.assertEqual(closes[0].getIndexInParent(), children(bar).index(closes[0]))
        # A second tab, by a double click on the bar's empty part; its close
        # button, pressed through the reader, closes it.
        box = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(['xdotool', 'mousemove', str(box.x + box.width - 10), str(box.y + box.height // 2),
                        'click', '--repeat', '2', '--delay', '80', '1'], check=True, timeout=30)
        poll(lambda: len(tabs()) == 2 and len(close_buttons()) == 2, 'a second tab with its close button')
        close_buttons()[1].queryAction().doAction(0)
        poll(lambda: len(tabs()) == 1 and len(close_buttons()) == 1, 'the second tab closed by its button')

    def test_mail_fields_report_their_focus_first(self):
        events = Events()
        try:
            frame = open_by_click('Mail', 'Zorva - Mail Client')
            poll(lambda: find(frame, name='IMAP server'), 'the IMAP field')
            # Tab from the field focused as the window opens to the last line
            # field: the read-only view passes Tab on.
            names = ['Load Inbox', 'Inbox', 'Message', 'SMTP server', 'From', 'Password', 'To', 'Subject']
            for name in names:
                start = len(events.seen)
                key_into('Zorva - Mail Client', 'Tab')
                events.wait_for(lambda seen: any(is_focus(e, name) for e in seen[start:]), 'the focus on ' + name)
                events.pump(0.3)
                if name not in MAIL_FIELD_NAMES:
                    continue
                with self.subTest(field=name):
                    own = [e for e in events.seen[start:] if e[1] == name]
                    # A reader told of a caret in a field it does not yet
                    # think focused moves there silently and never speaks
                    # it; of like focus reports queued together, Orca keeps
                    # the last. So nothing of the field's text may come
                    # before its last focus report.
                    last = max(i for i, e in enumerate(own) if is_focus(e, name))
                    self.assertFalse([e for e in own[:last] if e[0].startswith('object:text-')],
                                     'events of %s on Tab: %s' % (name, own))
        finally:
            events.close()

    def test_window_after_a_box_is_not_taken_for_the_box(self):
        frame = open_by_click('Mail', 'Zorva - Mail Client')
        events = Events()
        try:
            # Load Inbox with no server given: the error box, read whole as a
            # reader reads it (which keeps each object's role), then closed.
            load = poll(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, 'Load Inbox'), 'the Load Inbox button')
            load.queryAction().doAction(0)
            box = poll(lambda: window('Inbox Error'), 'the Inbox Error box')
            seen = {}
            for node in walk(box):
                seen[node.path] = (node.getRole(), node.name)
            self.assertIn(pyatspi.ROLE_ALERT, [role for role, _ in seen.values()])
            ok = poll(lambda: find(box, pyatspi.ROLE_PUSH_BUTTON, 'OK'), "the box's OK button")
            ok.queryAction().doAction(0)
            poll(lambda: window('Inbox Error') is None, 'the box closed')

            start = len(events.seen)
            patches = open_by_click('Patches', 'Zorva HQ - Patches')
            text = poll(lambda: next((n for n in walk(patches) if n.name.startswith('Version: 4')), None),
                        'the text of Patches')
            # The text reads as the label it is, also to a reader that has
            # read the box: no object of the new window has a box's path.
            self.assertEqual(text.getRole(), pyatspi.ROLE_LABEL)
            reused = {n.path: seen[n.path] for n in walk(patches) if n.path in seen}
            self.assertEqual(reused, {})
            # And the window's text has the focus as it opens, as a label.
            focus_window('Zorva HQ - Patches')
            events.wait_for(lambda all_: any(is_focus(e, text.name) for e in all_[start:]),
                            'the focus on the text of Patches')
            self.assertEqual({e[2] for e in events.seen[start:] if is_focus(e, text.name)}, {pyatspi.ROLE_LABEL})
        finally:
            events.close()

    def test_info_texts_can_be_reached(self):
        for label, title, start in (('Credits', 'Zorva HQ - Credits', 'CEO: Ambrel'),
                                    ('Patches', 'Zorva HQ - Patches', 'Version: 4')):
            with self.subTest(window=label):
                frame = open_by_click(label, title)
                text = poll(lambda: next((n for n in find_all(frame, pyatspi.ROLE_LABEL)
                                          if n.name.startswith(start)), None), 'the text of ' + label)
                self.assertTrue(states(text).contains(pyatspi.STATE_FOCUSABLE))


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BINARY = sys.argv.pop(1)
    SITE_HOST = urllib.parse.urlsplit('http://' + sys.argv.pop(1)).hostname
    # ctest's timeout ends the test with SIGTERM: stop what was started,
    # and end at once (an exception would only fail the test at hand).
    def terminated(*_):
        faulthandler.dump_traceback(all_threads=False)
        if desktop:
            desktop.stop()
        os._exit(143)
    signal.signal(signal.SIGTERM, terminated)
    # pyatspi's own deprecation notes are not this test's.
    warnings.simplefilter('ignore')
    unittest.main(verbosity=2)
