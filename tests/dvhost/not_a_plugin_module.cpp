// A shared library that is no plug-in: it has no resources at all. dvhost must skip it.
extern "C" __attribute__((visibility("default"))) int NotAPluginAnswer() { return 42; }
