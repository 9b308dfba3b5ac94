// What this program tells the product web service once per run: the usage
// report a minute after the start, and the timer of the archive library
// fetch, which has nothing to fetch here (libarchive reads RAR). Each timer
// removes itself, so each runs at most once; a run that ends first sends
// nothing, and nothing is sent without a web service address.
//
// Thread rules: the timer actions run on the timer thread.
#pragma once

#include "core/WebUrls.h"

namespace MyDovecotebridgeAutoApi {
// The report's eight fields as they are now, in their order.
WebForms::TFields UsageFields();
void MarkAppRunTime();
// 60, or DB_USAGE_REPORT_SECONDS when set (tests).
int UsageReportSeconds();
}  // namespace MyDovecotebridgeAutoApi

void RegisterWebReports();
