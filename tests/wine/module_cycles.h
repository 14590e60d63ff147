// What loading and freeing a module costs a host that does it again and again (a plug-in scan,
// a reload): each module of the list is loaded and freed COUNT times in this process, and the
// process must hold no more handles than after the first cycle and have grown by at most
// 64 KB. The system libraries a module imports stay loaded throughout, as a host's do. Also that a COM server module's entry routine runs once per attach and detach, seen
// through the entry probe, a module built as DvFeed is with an init routine that reports here.
#pragma once

// Each argument a module's path. Returns the exit status.
int CheckModuleCycles(int count, int moduleCount, char** modules);
int CheckEntryRunsOnce(const char* probePath);
