// SPDX-License-Identifier: Apache-2.0
// The completion queue of replays (delivered at once, queued or held) and the event queue that
// deferred completions and delayed dialog destructions run from.
#include <exception>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace World {

namespace {

// EndOperation's by-value list, built straight into its parameter. The creation reference goes
// over to EndOperation only once that copy is made: a copy that throws leaves it with the
// completion, which then drops it.
ZAVListValZAVBaseUnknown_var HandOverWith(const ZAVListValZAVBaseUnknown_var& iObjects,
                                          ZAVVar<JORUniOperationCB>& ioCreation) {
  struct HandOver {
    ZAVVar<JORUniOperationCB>& Creation;
    const int Exceptions = std::uncaught_exceptions();
    ~HandOver() {
      if (std::uncaught_exceptions() == Exceptions) (void)Creation.Detach();
    }
  } handOver{ioCreation};
  return iObjects;
}

}  // namespace

void Deliver(const std::shared_ptr<Completion>& iCompletion) {
  State& state = S();
  --state.Pending;
  ZAVListValZAVBaseUnknown_var objects;
  if (iCompletion->Editor.Get() && iCompletion->Root.Get()) {
    objects.Append(ZAVBaseUnknown_var(iCompletion->Root->Object()));
    iCompletion->Editor->AddRoot(std::move(iCompletion->Root));
  }
  iCompletion->Editor = ZAVVar<UniEditor>();
  // The completion holds the creation reference, which EndOperation gives up itself; the one
  // taken here keeps the callback alive until EndOperation has returned.
  ZAVVar<JORUniOperationCB> callback = iCompletion->Callback;
  if (!callback.Get()) return;
  // Child lists held back since earlier ends may show to this end's restore.
  LazyChildrenTick();
  ReplayEnd end;
  end.Call = iCompletion->Call;
  end.Result = iCompletion->Result;
  end.Answer = callback->EndOperation(iCompletion->Result,
                                      HandOverWith(objects, iCompletion->Callback), nullptr);
  if (state.ReplayEnds.size() < kMaxRecords) state.ReplayEnds.push_back(end);
  if (state.OnReplayEnd) state.OnReplayEnd(end);
}

void Dispatch(std::shared_ptr<Completion> iCompletion) {
  State& state = S();
  ++state.Pending;
  if (state.Hold)
    state.Held.push_back(std::move(iCompletion));
  else if (state.Mode == CompletionMode::Synchronous)
    Deliver(iCompletion);
  else
    state.Queue.push_back([completion = std::move(iCompletion)] { Deliver(completion); });
}

}  // namespace World

using namespace World;

bool ReleaseNextCompletion() {
  State& state = S();
  if (state.Held.empty()) return false;
  std::shared_ptr<Completion> completion = std::move(state.Held.front());
  state.Held.pop_front();
  Deliver(completion);
  return true;
}

int HeldCompletions() {
  return int(S().Held.size());
}

int Pump() {
  State& state = S();
  int count = 0;
  while (!state.Queue.empty()) {
    std::function<void()> event = std::move(state.Queue.front());
    state.Queue.pop_front();
    event();
    ++count;
  }
  return count;
}

void Post(std::function<void()> iEvent) {
  S().Queue.push_back(std::move(iEvent));
}
int QueuedEvents() {
  return int(S().Queue.size());
}
int PendingReplays() {
  return S().Pending;
}

}  // namespace ZAVStandIn
