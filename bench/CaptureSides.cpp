// SPDX-License-Identifier: Apache-2.0
// Capture: StreamDataStructure on a generated tree, against a direct walk of the same stand-in
// nodes that writes the same items into the same kind of streamer. Both sides capture the one
// open tree, each run into a new streamer, its creation and release timed.
#include <optional>
#include <stdexcept>

#include "BenchSides.h"

namespace JORBench {
namespace {

using ZAVStandIn::Streamer;
using ZAVStandIn::Streamer_var;

struct CaptureFixture {
  explicit CaptureFixture(const TreeShape& iShape)
      : Window(ZAVStandIn::OpenScene(SceneOf(iShape))), ToStream(JORSupport::NewCapturer()) {}

  ZAVStandIn::Desktop Open;
  ZAVFrmWindow* Window;
  ZAVVar<ZAVEUNIDataStructureToStream> ToStream;
};

// One desktop, a window for each shape.
struct CaptureWindows {
  explicit CaptureWindows(const std::vector<std::string>& iShapes) {
    for (const std::string& shape : iShapes)
      Windows.push_back(ZAVStandIn::OpenScene(SceneOf(Shape(shape))));
  }

  ZAVStandIn::Desktop Open;
  std::vector<ZAVFrmWindow*> Windows;
};

class CaptureModuleSide : public Side {
 public:
  explicit CaptureModuleSide(std::shared_ptr<CaptureFixture> iFixture)
      : _Fixture(std::move(iFixture)), _ToStream(_Fixture->ToStream) {}
  // The capture of iWindow, made current before each run, which must write iSession's bytes.
  CaptureModuleSide(std::shared_ptr<CaptureWindows> iWindows, ZAVFrmWindow* iWindow,
                    const std::vector<uint8_t>& iSession)
      : _Windows(std::move(iWindows)),
        _Window(iWindow),
        _Expected(&iSession),
        _ToStream(JORSupport::NewCapturer()) {}

  void Prepare() override {
    if (!_Window) return;
    _Current.emplace(_Window);
    _CurrentEditor.emplace(ZAVStandIn::EditorOf(_Window));
  }
  void Run() override {
    Streamer_var streamer = Streamer::Create();
    _Answer = CaptureWithModule(*_ToStream, *streamer);
    _Bytes = double(streamer->Bytes().size());
  }
  std::string Finish() override {
    _CurrentEditor.reset();
    _Current.reset();
    if (_Answer != S_OK) return "StreamDataStructure did not answer S_OK";
    if (_Expected && _Bytes != double(_Expected->size())) return "the capture has another size";
    return {};
  }
  double Bytes() const override { return _Bytes; }

 private:
  std::shared_ptr<CaptureFixture> _Fixture;
  std::shared_ptr<CaptureWindows> _Windows;
  ZAVFrmWindow* _Window = nullptr;
  const std::vector<uint8_t>* _Expected = nullptr;
  ZAVVar<ZAVEUNIDataStructureToStream> _ToStream;
  std::optional<ZAVStandIn::ScopedCurrentWindow> _Current;
  std::optional<ZAVStandIn::ScopedCurrentEditor> _CurrentEditor;
  HRESULT _Answer = S_OK;
  double _Bytes = 0;
};

class CaptureDirectSide : public Side {
 public:
  explicit CaptureDirectSide(std::shared_ptr<CaptureFixture> iFixture)
      : _Fixture(std::move(iFixture)) {}

  void Run() override {
    Streamer_var streamer = Streamer::Create();
    CaptureDirect(_Fixture->Window, *streamer);
    _Bytes = double(streamer->Bytes().size());
  }
  double Bytes() const override { return _Bytes; }

 private:
  std::shared_ptr<CaptureFixture> _Fixture;
  double _Bytes = 0;
};

}  // namespace

SideSet CaptureSides(const TreeShape& iShape) {
  SceneOf(iShape);
  auto fixture = std::make_shared<CaptureFixture>(iShape);
  // The baseline only counts when it writes exactly what the module writes.
  Streamer_var module = Streamer::Create();
  Streamer_var direct = Streamer::Create();
  if (CaptureWithModule(*fixture->ToStream, *module) != S_OK)
    throw std::runtime_error("capture of " + iShape.Name + " failed");
  CaptureDirect(fixture->Window, *direct);
  if (module->Bytes() != direct->Bytes())
    throw std::runtime_error("the direct capture of " + iShape.Name +
                             " writes other bytes than the module");
  SideSet sides;
  sides.push_back(
      {BenchName("capture", "module", iShape.Name), std::make_unique<CaptureModuleSide>(fixture)});
  sides.push_back(
      {BenchName("capture", "direct", iShape.Name), std::make_unique<CaptureDirectSide>(fixture)});
  return sides;
}

SideSet CaptureSizes(const std::vector<std::string>& iShapes) {
  for (const std::string& shape : iShapes) SessionOf(Shape(shape));  // before this desktop opens
  auto windows = std::make_shared<CaptureWindows>(iShapes);
  SideSet sides;
  for (size_t at = 0; at < iShapes.size(); ++at)
    sides.push_back({BenchName("capture", "module", iShapes[at]),
                     std::make_unique<CaptureModuleSide>(windows, windows->Windows[at],
                                                         SessionOf(Shape(iShapes[at])))});
  return sides;
}

}  // namespace JORBench
