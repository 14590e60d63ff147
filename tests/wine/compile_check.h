// A whole compile request through DvCompile on Wine, against the recording stand-ins of
// standin_filters.h: the request must answer 0, every picture must reach the encoder and every
// sound block the multiplexer exactly as the host rendered it, in order, once, and every
// filter must be released before the request answers. Two requests run in one session: from
// frame 0, then from a later frame.
#pragma once

int CheckCompileRequests(const char* pluginFolder, const char* outputPath, int frames);
