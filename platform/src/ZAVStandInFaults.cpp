// SPDX-License-Identifier: Apache-2.0
// Scoped faults and knobs. Each sets a slot of the stand-in's state and puts the old value back
// at scope exit; one that changes a desktop's window, editor or node does nothing then if that
// desktop has ended.
#include <stdexcept>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {

using namespace World;

ScopedRestore::ScopedRestore(std::function<void()> iUndo) : _Undo(std::move(iUndo)) {}
ScopedRestore::ScopedRestore(ScopedRestore&& iOther) noexcept : _Undo(std::move(iOther._Undo)) {
  // Moving from a std::function leaves it in an unspecified state, so it is emptied by hand;
  // otherwise the undo could run a second time when the source ends.
  iOther._Undo = nullptr;
}
ScopedRestore::~ScopedRestore() {
  if (_Undo) _Undo();
}

namespace {

// iUndo, run only while the desktop it was made under lives.
std::function<void()> WhileSameDesktop(std::function<void()> iUndo) {
  // The number is taken now and compared at undo time. Testing only for a living desktop would not
  // do: a new one may have replaced it, and the slot reference held by iUndo would lead into freed
  // memory.
  uint64_t serial = S().DeskSerial;
  return [serial, undo = std::move(iUndo)] {
    if (S().Desk && S().DeskSerial == serial) undo();
  };
}

// Sets a slot and answers the action that puts the old value back.
template <class T, class V>
std::function<void()> Swap(T& ioSlot, V iValue) {
  // The action keeps a reference to the slot, so the slot must outlive it or be guarded by
  // WhileSameDesktop or a similar check. Scopes on the same slot must end in reverse order: with
  // false, then true set by two nested scopes, the inner one puts back true and the outer one
  // false.
  T old = std::move(ioSlot);
  ioSlot = std::move(iValue);
  return [&ioSlot, old = std::move(old)]() mutable { ioSlot = std::move(old); };
}

// As Swap, for a slot inside the desktop.
template <class T, class V>
std::function<void()> SwapInDesk(T& ioSlot, V iValue) {
  return WhileSameDesktop(Swap(ioSlot, std::move(iValue)));
}

// iUndo, run only while iNode lives: a node of a removed or replaced root may have ended.
std::function<void()> WhileAlive(NavNode* iNode, std::function<void()> iUndo) {
  // The flag is kept apart from the node, so the test does not touch iNode, which may be dangling
  // by then.
  return [alive = iNode->Alive(), undo = std::move(iUndo)] {
    if (*alive) undo();
  };
}

// Answers a reference to the bits inside the window, so the caller changes the window itself. Both
// window classes have their own _Faults, hence the two attempts.
unsigned& WindowFaults(ZAVFrmWindow* iWindow) {
  if (NavigWindow* window = AsNavigWindow(iWindow)) return window->_Faults;
  if (PlainWindow* window = dynamic_cast<PlainWindow*>(iWindow)) return window->_Faults;
  throw std::invalid_argument("not a window of the stand-in");
}

NavigWindow& CheckedNavigWindow(ZAVFrmWindow* iWindow) {
  NavigWindow* window = AsNavigWindow(iWindow);
  if (!window) throw std::invalid_argument("not a navigation window of the stand-in");
  return *window;
}

UniEditor& CheckedEditor(ZAVUNIEditor* iEditor) {
  UniEditor* editor = AsUniEditor(iEditor);
  if (!editor) throw std::invalid_argument("not a universal editor of the stand-in");
  return *editor;
}

}  // namespace

// ---- Frame ----

ScopedNoLayout::ScopedNoLayout() : ScopedRestore(Swap(S().NoLayout, true)) {}

// The optional separates "no override" from "override with null": passing null here makes null the
// forced current window. Desk() throws when no desktop is alive.
ScopedCurrentWindow::ScopedCurrentWindow(ZAVFrmWindow* iWindow)
    : ScopedRestore(
          SwapInDesk(Desk().TheLayout->_CurrentOverride, std::optional<ZAVFrmWindow*>(iWindow))) {}

// This slot belongs to the process-wide state, not to the desktop, so the old value is put back
// even after the desktop has ended.
ScopedCurrentEditor::ScopedCurrentEditor(ZAVFrmEditor* iEditor)
    : ScopedRestore(Swap(S().CurrentEditorOverride, std::optional<ZAVFrmEditor*>(iEditor))) {}

ScopedWindowFault::ScopedWindowFault(ZAVFrmWindow* iWindow, unsigned iFaults)
    : ScopedRestore([&] {
        unsigned& faults = WindowFaults(iWindow);
        // The new bits are added to those already set: 1 with 2 gives 3, and the undo puts back 1
        // as a whole.
        return SwapInDesk(faults, faults | iFaults);
      }()) {}

// An empty vector is an override too, and differs from having none.
ScopedRootsList::ScopedRootsList(ZAVFrmWindow* iWindow, std::vector<ZAVBaseUnknown_var> iRoots)
    : ScopedRestore(SwapInDesk(CheckedNavigWindow(iWindow)._Box->_RootsOverride,
                               std::optional<std::vector<ZAVBaseUnknown_var>>(std::move(iRoots)))) {
}

ScopedAssociation::ScopedAssociation(ZAVFrmWindow* iWindow, const ZAVBaseUnknown_var& iElement,
                                     std::vector<ZAVBaseUnknown_var> iAnswer)
    : ScopedRestore([&] {
        // Swap does not fit here, because the element may have no entry yet. The old entry is
        // copied before it is overwritten; the undo puts it back, or erases the key when there was
        // none, so that no empty association is left behind.
        auto& map = CheckedNavigWindow(iWindow)._Box->_Controller->_Associations;
        ZAVBaseUnknown* key = iElement.Get();
        auto found = map.find(key);
        std::optional<Controller::Association> old;
        if (found != map.end()) old = found->second;
        map[key] = Controller::Association{iElement, std::move(iAnswer)};
        return WhileSameDesktop([&map, key, old] {
          if (old)
            map[key] = *old;
          else
            map.erase(key);
        });
      }()) {}

// Any result given here counts as set, S_OK included, since the optional tells whether there is an
// answer.
ScopedRootsAnswer::ScopedRootsAnswer(ZAVUNIEditor* iEditor, HRESULT iResult)
    : ScopedRestore(
          SwapInDesk(CheckedEditor(iEditor)._RootsAnswer, std::optional<HRESULT>(iResult))) {}

ScopedEditorRoots::ScopedEditorRoots(ZAVUNIEditor* iEditor, std::vector<ZAVBaseUnknown_var> iRoots)
    : ScopedRestore(SwapInDesk(CheckedEditor(iEditor)._RootsOverride,
                               std::optional<std::vector<ZAVBaseUnknown_var>>(std::move(iRoots)))) {
}

ScopedDefaultWindowFault::ScopedDefaultWindowFault(DefaultWindowFault iFault)
    : ScopedRestore(Swap(S().WindowFault, std::optional<DefaultWindowFault>(iFault))) {}

// ---- Nodes ----

ScopedNodeFault::ScopedNodeFault(ZAVGRNode* iNode, unsigned iFaults)
    : ScopedRestore([node = CheckedNode(iNode), iFaults] {
        // The old bits are copied and written back whole, so fault bits changed on the node during
        // the scope are lost at its end.
        unsigned old = node->Faults();
        node->SetFaults(old | iFaults);
        return WhileAlive(node, [node, old] { node->SetFaults(old); });
      }()) {}

ScopedGraphParents::ScopedGraphParents(ZAVGRNode* iNode,
                                       std::vector<std::vector<std::string>> iAncestors)
    : ScopedRestore([node = CheckedNode(iNode), &iAncestors] {
        // Each node is allocated on its own so that its address holds while the vector grows. The
        // shared pointer is needed because a std::function must be copyable, and a vector of
        // unique pointers is not.
        auto chain = std::make_shared<std::vector<std::unique_ptr<GraphNode>>>();
        for (const auto& lines : iAncestors) chain->push_back(std::make_unique<GraphNode>(lines));
        // The list runs from the nearest ancestor outwards. With three entries, 0 gets 1 as
        // parent, 1 gets 2, and 2 gets an explicit null, which ends the chain. With no entries the
        // node itself gets the explicit null.
        for (size_t i = 0; i < chain->size(); ++i)
          (*chain)[i]->SetExplicitParent(i + 1 < chain->size() ? (*chain)[i + 1].get() : nullptr);
        GraphNode& graph = node->_Graph;
        // A null parent that was set and a parent that was not set are different states, so both
        // the flag and the pointer are saved.
        const bool oldHas = graph.HasExplicitParent();
        ZAVGraphNode* oldParent = graph.ExplicitParent();
        graph.SetExplicitParent(chain->empty() ? nullptr : chain->front().get());
        // The chain lives with the undo action, so it outlasts its use by the node.
        return WhileAlive(node, [node, oldHas, oldParent, chain] {
          if (oldHas)
            node->_Graph.SetExplicitParent(oldParent);
          else
            node->_Graph.ClearExplicitParent();
        });
      }()) {}

ScopedLines::ScopedLines(ZAVGRNode* iNode, std::vector<std::string> iLines)
    : ScopedRestore([node = CheckedNode(iNode), &iLines] {
        std::vector<std::string> old = node->_Graph.Lines();
        node->_Graph.SetLines(iLines);
        return WhileAlive(node, [node, old] { node->_Graph.SetLines(old); });
      }()) {}

// ---- Host changes between replay ends ----

ScopedLazyChildren::ScopedLazyChildren(int iEnds)
    : ScopedRestore([iEnds] {
        // Thrown before anything is changed, so a refused count leaves the state as it was.
        if (iEnds < 0) throw std::invalid_argument("lazy children need a count of ends >= 0");
        std::function<void()> undo = Swap(S().LazyEnds, std::optional<int>(iEnds));
        return [undo] {
          undo();
          State& state = S();
          // Ending the scope shows the nodes still waiting, whatever their counts. The map's keys
          // are bare pointers, so a node must leave the map before it ends.
          std::unordered_map<NavNode*, int> held = std::move(state.LazyHeld);
          state.LazyHeld.clear();
          for (auto& entry : held) entry.first->_ChildrenHeld = 0;
        };
      }()) {}

// Deliver calls this before each EndOperation. A node with count 2 drops to 1 and stays held; the
// next call brings it to 0 and shows its children. A count of 0 is shown at the first call, just
// like 1. The answer is the number of nodes shown.
int LazyChildrenTick() {
  State& state = S();
  int shown = 0;
  for (auto it = state.LazyHeld.begin(); it != state.LazyHeld.end();) {
    if (--it->second > 0) {
      ++it;
      continue;
    }
    it->first->_ChildrenHeld = 0;
    // Erasing hands back the next position, so the loop header must not advance the iterator as
    // well.
    it = state.LazyHeld.erase(it);
    ++shown;
  }
  return shown;
}

int LazyNodesPending() {
  return int(S().LazyHeld.size());
}

ScopedFreshRootWrappers::ScopedFreshRootWrappers(ZAVFrmWindow* iWindow)
    : ScopedRestore(SwapInDesk(CheckedNavigWindow(iWindow)._Box->_FreshWrappers, true)) {}

// ---- Scene-query service and completions ----

StreamLogAnswer StreamLogAnswer::Of(HRESULT iResult) {
  StreamLogAnswer answer;
  answer.Result = iResult;
  return answer;
}

StreamLogAnswer StreamLogAnswer::WithText(HRESULT iResult, std::string iText) {
  StreamLogAnswer answer = Of(iResult);
  answer.HasText = true;
  answer.Text = std::move(iText);
  return answer;
}

// The length is kept as given and not compared with the text, so an answer may state a length that
// differs from it.
StreamLogAnswer StreamLogAnswer::WithText(HRESULT iResult, std::string iText, uint32_t iLength) {
  StreamLogAnswer answer = WithText(iResult, std::move(iText));
  answer.HasLength = true;
  answer.Length = iLength;
  return answer;
}

ScopedStreamLogAnswer::ScopedStreamLogAnswer(ZAVUNIEditor* iEditor, int iRootIndex,
                                             StreamLogAnswer iAnswer)
    : ScopedRestore([&] {
        UniEditor& editor = CheckedEditor(iEditor);
        // Roots are numbered from 1: with three roots, 1 to 3 are accepted and lead to elements 0
        // to 2. The test for less than 1 comes first, so a negative number does not reach the
        // unsigned conversion.
        if (iRootIndex < 1 || size_t(iRootIndex) > editor._Roots.size())
          throw std::out_of_range("no such editor root");
        Product& product = *editor._Roots[size_t(iRootIndex) - 1];
        std::function<void()> undo =
            Swap(product._Answer, std::optional<StreamLogAnswer>(std::move(iAnswer)));
        // A removed or replaced root's product may have ended.
        return [alive = std::weak_ptr<bool>(product._Alive), undo] {
          // It is the flag's existence that counts, not its value. A weak pointer does not keep it
          // alive, so it expires with its last owner.
          if (!alive.expired()) undo();
        };
      }()) {}

ScopedNoService::ScopedNoService() : ScopedRestore(Swap(S().NoService, true)) {}

ScopedUnstreamAnswer::ScopedUnstreamAnswer(HRESULT iResult)
    : ScopedRestore(Swap(S().UnstreamAnswer, std::optional<HRESULT>(iResult))) {}

ScopedBufferTakeover::ScopedBufferTakeover() : ScopedRestore(Swap(S().BufferTakeover, true)) {}

ScopedCompletionMode::ScopedCompletionMode(CompletionMode iMode)
    : ScopedRestore(Swap(S().Mode, iMode)) {}

ScopedHoldCompletions::ScopedHoldCompletions()
    : ScopedRestore([] {
        // Holds may nest: an inner scope finds true, puts it back and leaves the completions held,
        // so only the outermost one sends them on. Hold has to be false again before that, or
        // Dispatch would put them straight back into Held.
        bool old = S().Hold;
        S().Hold = true;
        return [old] {
          State& state = S();
          state.Hold = old;
          if (old) return;
          // Held completions go back to the mode's way, oldest first.
          std::deque<std::shared_ptr<Completion>> held = std::move(state.Held);
          state.Held.clear();
          // Dispatch counts each completion again, so they are taken off first. With 5 pending and
          // 3 held the count drops to 2, then returns to 5 if they are queued, or ends at 2 if
          // they are delivered at once, not counting replays started meanwhile.
          state.Pending -= int(held.size());
          for (std::shared_ptr<Completion>& completion : held) Dispatch(std::move(completion));
        };
      }()) {}

ScopedCompareIgnoresCase::ScopedCompareIgnoresCase()
    : ScopedRestore(Swap(World::CompareIgnoresCase, true)) {}

ScopedCompareFoldsRange::ScopedCompareFoldsRange(char iFirst, char iLast)
    : ScopedRestore([&] {
        auto from = Swap(World::CompareFoldsFrom, iFirst);
        auto to = Swap(World::CompareFoldsTo, iLast);
        return [from, to] {
          from();
          to();
        };
      }()) {}

ScopedCompareFoldsAccents::ScopedCompareFoldsAccents()
    : ScopedRestore(Swap(World::CompareFoldsAccents, true)) {}

// This slot holds a plain result rather than an optional, so there is an answer at all times and
// the scope only exchanges it.
ScopedBaseEndOperationAnswer::ScopedBaseEndOperationAnswer(HRESULT iResult)
    : ScopedRestore(Swap(S().BaseEndAnswer, iResult)) {}

ScopedBaseEndOperationRaises::ScopedBaseEndOperationRaises()
    : ScopedRestore(Swap(S().BaseEndRaises, true)) {}

// ---- Catalogs ----

ScopedResourceDir::ScopedResourceDir(std::string iDir)
    : ScopedRestore(Swap(S().ResourceDirOverride, std::optional<std::string>(std::move(iDir)))) {}

}  // namespace ZAVStandIn
