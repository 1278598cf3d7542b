// Capture: StreamDataStructure on a generated tree, against a direct walk of the same stand-in
// nodes that writes the same items into the same kind of streamer. Both sides capture the one
// open tree, each run into a new streamer, its creation and release timed.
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

class CaptureModuleSide : public Side {
 public:
  explicit CaptureModuleSide(std::shared_ptr<CaptureFixture> iFixture)
      : _Fixture(std::move(iFixture)) {}

  void Run() override {
    Streamer_var streamer = Streamer::Create();
    _Answer = CaptureWithModule(*_Fixture->ToStream, *streamer);
    _Bytes = double(streamer->Bytes().size());
  }
  std::string Finish() override {
    return _Answer == S_OK ? std::string() : "StreamDataStructure did not answer S_OK";
  }
  double Bytes() const override { return _Bytes; }

 private:
  std::shared_ptr<CaptureFixture> _Fixture;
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

}  // namespace JORBench
