#!/usr/bin/python3
"""What the real screen reader, Orca, says over the real zorva-hq, driven by
the keyboard as a blind user drives it. Run by hand before a release (not in
CI: it needs orca, openbox and speech-dispatcher, and takes a few minutes).

    tests/app/atspi/orca-check.py BUILD/src/app/zorva-hq [SITE_HOST]

Prints one line per control, PASS or FAIL with what Orca said, and ends
with status 0 when every line passed, 1 otherwise.

The desktop is private to the run, as tst_atspi's is (and built by the same
code): an Xvfb display, a session bus, the accessibility bus with its
address in the root window's AT_SPI_BUS property, the maker's site on
loopback. Added here: openbox, so windows are placed, focused and closed as
on a desktop; speech-dispatcher with its dummy output module and a null
audio driver; and Orca with a settings directory of its own, writing its
debug log (what it said is in the log's SPEECH OUTPUT lines). Orca's log is
block-buffered unless Orca runs on a terminal, so it runs on a
pseudo-terminal.

Orca refuses to start while another Orca of the same user runs anywhere on
the machine, and --replace would end that one; so the whole run happens in
a PID namespace of its own (unshare --pid --fork --mount-proc), where no
other Orca can be seen, and everything ends with it.
"""

import os
import pty
import re
import signal
import subprocess
import termios
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NAMESPACE_MARK = 'ZORVA_ORCA_CHECK_NAMESPACE'


def into_namespace():
    """Runs this script again as the first process of a new PID namespace."""
    if os.environ.get(NAMESPACE_MARK):
        return
    args = ['unshare', '--pid', '--fork', '--mount-proc']
    if os.geteuid() != 0:
        args[1:1] = ['--user', '--map-root-user']
    env = dict(os.environ, **{NAMESPACE_MARK: '1'})
    os.execvpe('unshare', args + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)


into_namespace()

sys.path.insert(0, HERE)
import tst_atspi  # noqa: E402  (the desktop and the site are tst_atspi's)

SPEECHD_CONF = '''\
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
AudioOutputMethod "libao"
LogLevel 1
Include "clients/*.conf"
'''


class OrcaDesktop(tst_atspi.Desktop):
    """tst_atspi's desktop with a window manager, speech and Orca."""

    def start_reader(self):
        env = os.environ
        self.spawn(['openbox', '--sm-disable'], stderr=self.log('openbox'))
        # libao reads its driver from the home directory: nothing is played.
        with open(os.path.join(env['HOME'], '.libao'), 'w') as f:
            f.write('default_driver=null\n')
        conf = os.path.join(self.dir, 'speechd')
        os.makedirs(os.path.join(conf, 'clients'))
        os.makedirs(os.path.join(conf, 'modules'))
        with open(os.path.join(conf, 'speechd.conf'), 'w') as f:
            f.write(SPEECHD_CONF)
        socket = os.path.join(self.dir, 'speechd.sock')
        self.spawn(['speech-dispatcher', '--run-single', '--timeout', '0', '--config-dir', conf,
                    '--communication-method', 'unix_socket', '--socket-path', socket,
                    '--log-dir', self.dir], stdout=self.log('speechd-out'), stderr=self.log('speechd'))
        env['SPEECHD_ADDRESS'] = 'unix_socket:' + socket
        tst_atspi.poll(lambda: os.path.exists(socket), 'the speech-dispatcher socket')

        prefs = os.path.join(self.dir, 'orca-prefs')
        os.makedirs(prefs)
        self.orca_log = os.path.join(self.dir, 'orca-debug.log')
        # Orca writes its log through a file it opens itself, block-buffered
        # unless that file is a terminal: the log goes to a pseudo-terminal,
        # and from there into the log file as it comes.
        master, slave = pty.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[1] &= ~termios.OPOST  # lines as written, no carriage returns
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        self.spawn(['orca', '--user-prefs', prefs, '--debug-file', os.ttyname(slave)],
                   stdin=subprocess.DEVNULL, stdout=self.log('orca'), stderr=subprocess.STDOUT)
        # The terminal stays open here too: were Orca's end the only one, the
        # log would end whenever Orca had it closed.
        self.terminal = slave
        log = open(self.orca_log, 'wb', buffering=0)
        def drain():
            try:
                while True:
                    data = os.read(master, 65536)
                    if not data:
                        break
                    log.write(data)
            except OSError:
                pass
        threading.Thread(target=drain, daemon=True).start()
        tst_atspi.poll(lambda: self.said(0), 'Orca speaking its welcome', timeout=90)

    def said(self, offset):
        """The texts of the SPEECH OUTPUT entries of Orca's log from byte
        offset on. An entry starts with a time stamp; a text of several
        lines goes on in indented lines, and a dict of speech settings may
        follow it."""
        try:
            with open(self.orca_log, 'rb') as f:
                f.seek(offset)
                text = f.read().decode('utf-8', 'replace')
        except FileNotFoundError:
            return []
        texts = []
        for entry in re.split(r'\n(?=\d\d:\d\d:\d\d\.\d+ - )', text):
            m = re.match(r"\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(.*)'\s*(\[?\{[^{}]*\}\]?)?\s*$", entry, re.S)
            if m:
                texts.append(re.sub(r'\s*\n\s*', ' ', m.group(1)).strip())
        return texts

    def log_size(self):
        try:
            return os.path.getsize(self.orca_log)
        except FileNotFoundError:
            return 0


desktop = None
results = []


def key(*keys):
    subprocess.run(['xdotool', 'key', '--delay', '150'] + list(keys), check=True, timeout=30)


def activate(title):
    """Brings the window titled title to the front with the keyboard focus."""
    tst_atspi.poll(lambda: subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', title,
                                           'windowactivate', '--sync'], timeout=30,
                                          capture_output=True).returncode == 0,
                   'the window ' + title)


def speech_after(action, until, settle=1.0, timeout=8.0):
    """What Orca says after action(): waits until until(texts) holds (or the
    timeout), then a short while more for the rest of the utterance."""
    start = desktop.log_size()
    action()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if until(desktop.said(start)):
            break
        time.sleep(0.2)
    time.sleep(settle)
    return desktop.said(start)


def check(name, texts, must=(), must_not=()):
    joined = ' | '.join(texts)
    low = joined.lower()
    ok = all(m.lower() in low for m in must) and not any(m.lower() in low for m in must_not)
    results.append(ok)
    print('%s %-34s %s' % ('PASS' if ok else 'FAIL', name, joined or '(nothing said)'), flush=True)


def saying(*words):
    return lambda texts: all(any(w.lower() in t.lower() for t in texts) for w in words)


def starts(label):
    """True of texts once one of them begins with label as a word."""
    pattern = re.compile(r'^%s\b' % re.escape(label), re.I)
    return lambda texts: any(pattern.search(t) for t in texts)


def focus_by_tab(label, presses=12):
    """Tab until Orca speaks a control whose words begin with label."""
    for _ in range(presses):
        if starts(label)(speech_after(lambda: key('Tab'), starts(label), timeout=3)):
            return True
    return False


HUB_BUTTONS = ['Notebook', 'Pathwick', 'Mail', 'Patches', 'Credits', 'Exit']


def hub_buttons():
    activate('^Zorva HQ$')
    focus_by_tab('Exit')
    # Tab runs down the column from the top.
    for label in HUB_BUTTONS:
        texts = speech_after(lambda: key('Tab'), starts(label))
        if label == HUB_BUTTONS[0] and not starts(label)(texts):
            texts = speech_after(lambda: key('Tab'), starts(label))  # past the home panel
        check('hub button ' + label, texts, must=(label, 'button'), must_not=('check box',))


def hub_focus(label):
    """The hub in front, its button label focused."""
    activate('^Zorva HQ$')
    focus_by_tab(label)


def info_window(label, title, first_line):
    hub_focus(label)
    texts = speech_after(lambda: key('space'), saying(first_line), timeout=30)
    check(label + ' text on opening', texts, must=(title, first_line), must_not=('alert',))
    key('alt+F4')
    time.sleep(1)


# What Tab reaches from the IMAP field, which has the focus when the window
# opens, and what Orca must say there. The text to send takes Tab as a
# character, so the way back up is Shift+Tab.
MAIL_TAB_ORDER = [
    ('Load Inbox', ('Load Inbox', 'button')),
    ('Inbox list', ('Inbox',)),
    ('Message view', ('Message',)),
    ('smtpserver field', ('smtpserver',)),
    ('From field', ('From',)),
    ('Password field', ('Password',)),
    ('To field', ('To',)),
    ('Subject field', ('Subject',)),
    ('Message to send', ('Message',)),
]


def mail_fields():
    hub_focus('Mail')
    speech_after(lambda: key('space'), saying('Mail Client'), timeout=30)
    for name, words in MAIL_TAB_ORDER:
        texts = speech_after(lambda: key('Tab'), saying(*words))
        check('mail %s on Tab' % name, texts, must=words)
    for name, words in reversed(MAIL_TAB_ORDER[:-1]):
        texts = speech_after(lambda: key('shift+Tab'), saying(*words))
        check('mail %s on Shift+Tab' % name, texts, must=words)
    texts = speech_after(lambda: key('shift+Tab'), saying('Imap Server'))
    check('mail Imap Server on Shift+Tab', texts, must=('Imap Server',))
    texts = speech_after(lambda: key('shift+Tab'), saying('Send Email'))
    check('mail Send Email on Shift+Tab', texts, must=('Send Email', 'button'))
    texts = speech_after(lambda: key('Tab'), saying('Imap Server'))
    check('mail Imap Server on Tab', texts, must=('Imap Server',))
    # An error box: Load Inbox with no server given.
    speech_after(lambda: key('Tab'), saying('Load Inbox'))
    texts = speech_after(lambda: key('space'), saying('No IMAP server'))
    check('mail Inbox Error box', texts, must=('Inbox Error', 'No IMAP server'))
    key('Return')
    time.sleep(1)


def pathwick():
    hub_focus('Pathwick')
    speech_after(lambda: key('space'), saying('Zorva Pathwick'), timeout=40)
    time.sleep(3)
    # From the tab bar, which has the focus as the window opens, Tab runs
    # through the tool bar to the address field and the page.
    seen = []
    for _ in range(6):
        seen += speech_after(lambda: key('Tab'), lambda t: bool(t), settle=1.0)
    for control in ('Back', 'Forward', 'Reload', 'Open mail', 'Address'):
        said = [t for t in seen if starts(control)([t])]
        check('Pathwick %s by Tab' % control, said, must=(control,))
    # Back to the tab bar, and its line in flat review: the tab, then its
    # close button.
    focus_by_tab('Pathwick Search page tab')
    texts = speech_after(lambda: key('KP_Up'), lambda t: bool(t))
    check('Pathwick tab close button', texts, must=('Close tab',))
    key('alt+F4')
    time.sleep(1)


def main():
    global desktop
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tst_atspi.BINARY = os.path.abspath(sys.argv[1])
    tst_atspi.SITE_HOST = sys.argv[2] if len(sys.argv) > 2 else 'zorva.localhost'
    desktop = OrcaDesktop()
    tst_atspi.desktop = desktop
    try:
        desktop.start()
        desktop.start_reader()
        desktop.program = desktop.start_program()
        activate('^Zorva HQ$')
        time.sleep(3)
        hub_buttons()
        info_window('Credits', 'Credits', 'CEO: Ambrel')
        mail_fields()
        info_window('Patches', 'Patches', 'Version: 4')
        info_window('Credits', 'Credits', 'CEO: Ambrel')
        pathwick()
    finally:
        if os.environ.get('ZORVA_ORCA_KEEP_LOGS'):
            os.environ['ZORVA_ATSPI_KEEP_LOGS'] = '1'
        desktop.stop()
    print('%d of %d passed' % (sum(results), len(results)))
    return 0 if results and all(results) else 1


if __name__ == '__main__':
    sys.exit(main())
