// SPDX-License-Identifier: Apache-2.0
// Streamer: save and load, with full validation, of a session of about 100 MiB, against memcpy of
// the same bytes.
#include <cstring>
#include <memory>

#include "BenchSides.h"

namespace JORBench {
namespace {

using ZAVStandIn::Streamer_var;

// A captured session of about 100 MiB: one log of 1.1 million nodes, and records of up to seven
// labels.
const std::vector<uint8_t>& Session() {
  return SessionOf(Shape("s100m"));
}

class StreamerSide : public Side {
 public:
  double Bytes() const override { return double(Session().size()); }
};

class Save : public StreamerSide {
 public:
  void Run() override { _Saved = _Streamer->Save(); }
  std::string Finish() override {
    const bool same = _Saved == Session();
    _Saved = std::vector<uint8_t>();
    return same ? std::string() : "Save gave other bytes";
  }

 private:
  Streamer_var _Streamer = LoadedStreamer(Session());
  std::vector<uint8_t> _Saved;
};

// What Save does at the least: a new buffer of the same size, filled by memcpy.
class SaveMemcpy : public StreamerSide {
 public:
  void Run() override {
    _Bytes.reset(new uint8_t[Session().size()]);
    std::memcpy(_Bytes.get(), Session().data(), Session().size());
  }
  std::string Finish() override {
    const bool same = std::memcmp(_Bytes.get(), Session().data(), Session().size()) == 0;
    _Bytes.reset();
    return same ? std::string() : "memcpy gave other bytes";
  }

 private:
  std::unique_ptr<uint8_t[]> _Bytes;
};

// Loaded once before timing, so that every timed load reuses the streamer's buffer.
class Load : public StreamerSide {
 public:
  void Run() override { _Answer = _Streamer->Load(Session().data(), Session().size()); }
  std::string Finish() override {
    return SUCCEEDED(_Answer) ? std::string() : "the session was rejected";
  }

 private:
  Streamer_var _Streamer = LoadedStreamer(Session());
  HRESULT _Answer = S_OK;
};

// What Load does at the least: memcpy into a buffer that is already there.
class LoadMemcpy : public StreamerSide {
 public:
  void Run() override { std::memcpy(_Bytes.data(), Session().data(), Session().size()); }
  std::string Finish() override {
    return _Bytes == Session() ? std::string() : "memcpy gave other bytes";
  }

 private:
  std::vector<uint8_t> _Bytes = std::vector<uint8_t>(Session().size());
};

}  // namespace

SideSet StreamerSides() {
  SideSet sides;
  sides.push_back({BenchName("streamer", "save", "session100m"), std::make_unique<Save>()});
  sides.push_back(
      {BenchName("streamer", "save_memcpy", "session100m"), std::make_unique<SaveMemcpy>()});
  sides.push_back({BenchName("streamer", "load", "session100m"), std::make_unique<Load>()});
  sides.push_back(
      {BenchName("streamer", "load_memcpy", "session100m"), std::make_unique<LoadMemcpy>()});
  return sides;
}

}  // namespace JORBench
