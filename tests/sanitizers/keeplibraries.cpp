// Linked into every executable of a sanitized build (cmake/sanitizers.cmake).
//
// LeakSanitizer checks for leaks when the process ends, after libraries
// loaded with dlopen() may have been unloaded again: Mesa's GL driver, for
// one, is unloaded when Qt closes its X display. A leak whose stack runs
// through such a library then shows as "<unknown module>", which neither a
// reader nor a suppression can place. Defined in the executable, this
// dlclose() comes first in symbol lookup for every library of the process,
// so nothing is unloaded before the end and every report names its library.
// Libraries' destructors still run, at exit.

extern "C" int dlclose(void *)
{
    return 0;
}
