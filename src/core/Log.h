// One-line diagnostics on standard error, with a time stamp. Any thread.
#pragma once

#include <string>

void LogLine(const std::string& line);
