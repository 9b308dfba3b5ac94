// One-line diagnostics on standard error, with a time stamp. Any thread.
#pragma once

#include <string>

void LogLine(const std::string& line);

// Inside a catch block that must not let anything out (the loop of a worker
// thread, a change, a timer): logs where it happened and what was caught,
// so a swallowed failure still leaves its reason.
void LogCaught(const char* where);

// A part of the program reached after it was freed (a late job at exit):
// said once per part in the log, so the fault is seen instead of work
// silently going into an empty stand-in.
void ReportLateUse(const char* part);
