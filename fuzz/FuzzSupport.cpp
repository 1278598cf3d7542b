// SPDX-License-Identifier: Apache-2.0
// The lenient item-sequence coding of the fuzz targets.
#include "FuzzSupport.h"

#include <cstring>

#include "ZAVStandInScene.h"

namespace JORFuzz {

namespace {

// Reads bytes from the input, zeros past its end.
class Cursor {
 public:
  // Borrows the input without copying it, so the bytes must outlive the cursor. _At never passes
  // _Size, which AtEnd and Text rely on.
  Cursor(const uint8_t* iData, size_t iSize) : _Data(iData), _Size(iSize), _At(0) {}
  bool AtEnd() const { return _At >= _Size; }
  uint8_t Byte() { return _At < _Size ? _Data[_At++] : 0; }
  uint32_t Bytes(int iCount) {
    uint32_t value = 0;
    // Low byte first: 01 02 read as two bytes gives 0x0201, or 513. If the input ends after 01 the
    // missing byte counts as zero and the result is 1. The 32-bit value limits iCount to 4.
    for (int i = 0; i < iCount; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }
  // Up to iCount bytes as text, ending at the first NUL; the input's end cuts it.
  std::string Text(size_t iCount) {
    const size_t available = _At < _Size ? _Size - _At : 0;
    const size_t take = iCount < available ? iCount : available;
    const char* begin = reinterpret_cast<const char*>(_Data + _At);
    const void* nul = std::memchr(begin, 0, take);
    std::string text(begin, nul ? static_cast<const char*>(nul) - begin : take);
    // Moves past the whole taken length even when a NUL cut the text: 41 00 42 read with a count
    // of 3 gives "A", and the next step starts after 42.
    _At += take;
    return text;
  }

 private:
  const uint8_t* _Data;
  size_t _Size;
  size_t _At;
};

const HRESULT kAnswers[] = {E_FAIL, S_FALSE, 2, E_INVALIDARG};
const ZAVStandIn::Streamer::Op kReads[] = {ZAVStandIn::Streamer::Op::ReadInt,
                                           ZAVStandIn::Streamer::Op::ReadString,
                                           ZAVStandIn::Streamer::Op::GetNextStringLength};

}  // namespace

std::string SmallTreeLog(uint8_t iShape) {
  const std::vector<std::string>& labels = Labels();
  ZAVStandIn::Scene scene;
  ZAVStandIn::SceneNode root;
  root.Lines = {labels[iShape & 7]};
  scene.Nodes.push_back(root);
  // Bits 0-2 pick the root's label, bits 3-4 the number of children, bits 5-7 where their labels
  // start. Shape 0x28 gives the root R1 with one child, labels[(1 + 0 + 1) & 7], which is B.
  const int children = (iShape >> 3) & 3;
  for (int j = 0; j < children; ++j) {
    ZAVStandIn::SceneNode child;
    child.Depth = 1;
    child.Lines = {labels[((iShape >> 5) + j + 1) & 7]};
    scene.Nodes.push_back(child);
  }
  return ZAVStandIn::FormatSceneLog(scene, 0);
}

Decoded DecodeItems(const uint8_t* iData, size_t iSize) {
  Decoded decoded;
  Cursor in(iData, iSize);
  const uint8_t flags = in.Byte();
  decoded.Deferred = flags & 1;
  decoded.Takeover = flags & 2;
  decoded.FailingBaseEnd = flags & 4;
  while (!in.AtEnd()) {
    // The remainder maps every byte to one of the eight steps, so no input is rejected; 10, for
    // example, is a text step. Each pass uses up at least this byte, so the loop ends.
    switch (in.Byte() % kOpCount) {
      case kOpInt:
        decoded.Items.push_back(JORSupport::Int(static_cast<int32_t>(in.Bytes(4))));
        break;
      case kOpSmallInt:
        decoded.Items.push_back(JORSupport::Int(static_cast<int8_t>(in.Byte())));
        break;
      case kOpText:
        // The length can ask for up to 65535 bytes, but Text takes no more than the input still
        // has.
        decoded.Items.push_back(JORSupport::Text(in.Text(in.Bytes(2))));
        break;
      case kOpLabel:
        decoded.Items.push_back(JORSupport::Text(Labels()[in.Byte() & 7]));
        break;
      case kOpLog:
        decoded.Items.push_back(JORSupport::Text(SmallTreeLog(in.Byte())));
        break;
      case kOpEdgeInt:
        decoded.Items.push_back(JORSupport::Int(EdgeInts()[in.Byte() & 7]));
        break;
      case kOpAnnounce: {
        // Counts from one: the low four bits give the 1st to the 16th query.
        const int nth = (in.Byte() & 15) + 1;
        decoded.Announces.push_back({nth, AnnouncedLengths()[in.Byte() & 7]});
        break;
      }
      case kOpAnswer: {
        const uint8_t which = in.Byte();
        const uint8_t answer = in.Byte();
        // With which = 0x21 the high half picks kReads[2], GetNextStringLength, and the low half
        // its second call.
        decoded.Answers.push_back(
            {kReads[(which >> 4) % 3], (which & 15) + 1, kAnswers[answer & 3]});
        break;
      }
    }
  }
  return decoded;
}

std::vector<uint8_t> EncodeItems(const JORSupport::Items& iItems, bool iDeferred) {
  // The flag byte that DecodeItems reads first. Only the deferred bit can be set here, so an
  // encoded seed never asks for a buffer takeover or a failing base end.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(iDeferred ? 1 : 0)};
  for (const ZAVStandIn::Streamer::Item& item : iItems) {
    if (item.ItemKind == ZAVStandIn::Streamer::Kind::Int) {
      bytes.push_back(kOpInt);
      for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint32_t>(item.Int) >> (8 * i) & 0xFF);
      continue;
    }
    // Longer texts do not fit one step; the corpus holds none.
    const size_t size = item.Text.size() < 0xFFFF ? item.Text.size() : 0xFFFF;
    bytes.push_back(kOpText);
    // Low byte first, as Cursor::Bytes reads it back: a size of 300 is written as 2C 01.
    bytes.push_back(size & 0xFF);
    bytes.push_back(size >> 8);
    bytes.insert(bytes.end(), item.Text.data(), item.Text.data() + size);
  }
  return bytes;
}

}  // namespace JORFuzz
