// The real parts put around a diagnostic run: the system's ICMP and clock, the owner labels, and the
// report layer with AS lookups over DNS and Telegram delivery.
#pragma once

#include "app/app_context.h"
#include "engine/run.h"
#include "report/collect.h"
#include "report/run_report.h"

// The report layer's outside parts: DNS for AS data, the local clock and Telegram; the assessment
// goes to `keep`, and why a message was not delivered to `failed` (when set).
reportServices systemReportServices(assessmentSink keep, std::function<void(const std::string&)> failed = {});
// The run with the system's parts, its report going to `delivery`, its assessment to `keep` and its
// failed deliveries to `failed`.
// Its report document goes to `document` (when set).
runServices systemRunServices(appContext& ctx, reportDelivery delivery, assessmentSink keep,
                              std::function<void(const std::string&)> failed = {},
                              std::function<void(const std::string&)> document = {});
// A run of both families with the system's parts, each keeping its probes in the context's history of
// its family; the comparison goes to `compared` (when set).
bothServices systemBothServices(appContext& ctx, reportDelivery delivery, assessmentSink keep,
                                std::function<void(const std::string&)> failed = {},
                                std::function<void(const familyComparison&)> compared = {},
                                std::function<void(const std::string&)> document = {});
// The settings' collector: where the report documents of `program` go, with which credential, and the
// state folder that keeps the spool and an enrolled token.
collectorLink collectorOf(const Config& cfg, const std::string& program);
