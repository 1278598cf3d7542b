// SPDX-License-Identifier: Apache-2.0
// Read-outs of what the stand-in was asked (cleared when a Desktop starts), and the host
// program's display sinks.
#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {

using World::S;

// Hands out what the shared state S() has gathered about calls and events, and stores the host's
// sinks there. The event lists are returned by reference, so one that is held shows later entries
// and must be copied to keep a snapshot; the counts are plain values.
const std::vector<Notification>& Notifications() {
  return S().Notifications;
}
const std::vector<CatalogFailure>& CatalogFailures() {
  return S().CatalogFailures;
}
const std::vector<ProgressEvent>& ProgressEvents() {
  return S().Progress;
}
const std::vector<ReplayEnd>& ReplayEnds() {
  return S().ReplayEnds;
}
const std::vector<UnstreamCall>& UnstreamCalls() {
  return S().Unstreams;
}
const std::vector<int>& StreamLogCalls() {
  return S().StreamLogs;
}
long ExpandRequestCount() {
  return S().ExpandRequests;
}
void ResetExpandRequestCount() {
  S().ExpandRequests = 0;
}
// Copies the texts, so the result outlives the desktop. Without a desktop it is empty.
std::vector<std::string> LogsKeptByService() {
  std::vector<std::string> texts;
  if (!S().Desk) return texts;
  for (const auto& text : S().Desk->KeptLogs) texts.emplace_back(text.get());
  return texts;
}
int FactoryCalls() {
  return S().FactoryCalls;
}
int CreateDefaultWindowCalls() {
  return S().CreateDefaultWindowCalls;
}
int BaseEndOperationCalls() {
  return S().BaseEndOperationCalls;
}
// Replaces the previous sink, so one is held at a time.
void SetNotificationSink(NotificationSink iSink) {
  S().OnNotification = std::move(iSink);
}
void SetProgressSink(ProgressSink iSink) {
  S().OnProgress = std::move(iSink);
}

void SetReplayEndSink(ReplayEndSink iSink) {
  S().OnReplayEnd = std::move(iSink);
}

}  // namespace ZAVStandIn
