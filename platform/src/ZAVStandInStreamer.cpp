// SPDX-License-Identifier: Apache-2.0
// The stand-in's streamer and the checks of its byte form.
#include "ZAVStandInStreamer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZAVStandIn.h"
#include "ZAVStandInInternal.h"

namespace ZAVStandIn {

namespace {

const uint8_t kMagic[4] = {'Z', 'B', 'B', 'S'};
const uint16_t kVersion = 1;

void PutU32(uint8_t* oAt, uint32_t iValue) {
  oAt[0] = static_cast<uint8_t>(iValue);
  oAt[1] = static_cast<uint8_t>(iValue >> 8);
  oAt[2] = static_cast<uint8_t>(iValue >> 16);
  oAt[3] = static_cast<uint8_t>(iValue >> 24);
}

uint32_t GetU32(const uint8_t* iAt) {
  return static_cast<uint32_t>(iAt[0]) | static_cast<uint32_t>(iAt[1]) << 8 |
         static_cast<uint32_t>(iAt[2]) << 16 | static_cast<uint32_t>(iAt[3]) << 24;
}

bool Reject(StreamError* oError, size_t iOffset, std::string iWhat) {
  if (oError) {
    oError->Offset = iOffset;
    oError->What = std::move(iWhat);
  }
  return false;
}

std::string Hex(unsigned iValue) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  text += kDigits[(iValue >> 4) & 15];
  text += kDigits[iValue & 15];
  return text;
}

// Whether iText[0, iLength) holds a NUL; nothing at or past iEnd is read. A text of up to eight
// bytes (most labels) is tested in one word, without a call.
bool HasNul(const uint8_t* iText, size_t iLength, const uint8_t* iEnd) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (iLength <= 8 && iEnd - iText >= 8) {
    uint64_t word;
    std::memcpy(&word, iText, 8);
    // The bytes past the text are set, so that only the text's own bytes can be zero.
    if (iLength < 8) word |= ~uint64_t(0) << (8 * iLength);
    return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
  }
#else
  (void)iEnd;
#endif
  return std::memchr(iText, 0, iLength) != nullptr;
}

// Walks a whole byte form; iVisit sees every item (kind, offset of its data, value or count).
template <class Visitor>
bool Scan(const uint8_t* iBytes, size_t iSize, StreamError* oError, Visitor&& iVisit) {
  if (iSize < Streamer::HeaderSize)
    return Reject(oError, 0,
                  "bad header: " + std::to_string(iSize) + " bytes, the header needs " +
                      std::to_string(Streamer::HeaderSize));
  if (std::memcmp(iBytes, kMagic, 4) != 0) return Reject(oError, 0, "bad header: wrong magic");
  uint16_t version = static_cast<uint16_t>(iBytes[4] | iBytes[5] << 8);
  if (version != kVersion)
    return Reject(oError, 4, "bad header: unknown version " + std::to_string(version));
  if (iBytes[6] != 0 || iBytes[7] != 0) return Reject(oError, 6, "bad header: reserved bytes set");

  size_t at = Streamer::HeaderSize;
  while (at < iSize) {
    const uint8_t tag = iBytes[at];
    const size_t left = iSize - at - 1;
    if (tag == Streamer::IntTag) {
      if (left < 4)
        return Reject(oError, at, "truncated integer: " + std::to_string(left) + " of 4 bytes");
      iVisit(Streamer::Kind::Int, at + 1, GetU32(iBytes + at + 1));
      at += 5;
    } else if (tag == Streamer::TextTag) {
      if (left < 4)
        return Reject(oError, at, "truncated text length: " + std::to_string(left) + " of 4 bytes");
      const uint32_t count = GetU32(iBytes + at + 1);
      if (count == 0) return Reject(oError, at, "text of length 0");
      if (count > Streamer::MaxTextBytes)
        return Reject(oError, at, "text length " + std::to_string(count) + " above the limit");
      if (count > left - 4)
        return Reject(oError, at,
                      "text of " + std::to_string(count) + " bytes runs past the data (" +
                          std::to_string(left - 4) + " left)");
      const uint8_t* text = iBytes + at + 5;
      if (text[count - 1] != 0)
        return Reject(oError, at + 5 + count - 1, "text does not end with NUL");
      if (HasNul(text, count - 1, iBytes + iSize))
        return Reject(oError, static_cast<const uint8_t*>(std::memchr(text, 0, count - 1)) - iBytes,
                      "NUL inside a text of " + std::to_string(count) + " bytes");
      iVisit(Streamer::Kind::Text, at + 5, count);
      at += 5 + static_cast<size_t>(count);
    } else {
      return Reject(oError, at, "unknown tag " + Hex(tag));
    }
  }
  return true;
}

// ---- Acceptance of a load: what Scan accepts, found in fewer steps ----
//
// Each item's place comes from the count of the one before, so a walk waits on one load per
// item. A long form is walked as two chains at once: one from the first item, one from a likely
// item start near the middle. The second counts only once the first lands exactly on its start;
// when the first steps over it instead, the first goes on alone.

// Items of up to this many bytes past their tag are checked in the fast step: a text of up to
// 16 bytes, NUL included (most labels).
constexpr size_t kFastItem = 5 + 16;
// Forms shorter than this are walked as one chain.
constexpr size_t kTwoChains = size_t{64} << 10;

// The place of the item after the one at iAt, checked as Scan checks it; 0 at a fault.
size_t CheckedNext(const uint8_t* iBytes, size_t iSize, size_t iAt) {
  const size_t left = iSize - iAt;
  if (left < 5) return 0;
  if (iBytes[iAt] == Streamer::IntTag) return iAt + 5;
  if (iBytes[iAt] != Streamer::TextTag) return 0;
  const uint32_t count = GetU32(iBytes + iAt + 1);
  if (count == 0 || count > Streamer::MaxTextBytes || count > left - 5) return 0;
  const uint8_t* text = iBytes + iAt + 5;
  if (text[count - 1] != 0 || HasNul(text, count - 1, iBytes + iSize)) return 0;
  return iAt + 5 + count;
}

// One item at ioAt, where at least kFastItem bytes are left. A fault sets ioBad; ioAt then still
// lies within the form (at its end after a fault of a longer item).
inline void FastStep(const uint8_t* iBytes, size_t iSize, size_t& ioAt, bool& ioBad) {
  const size_t at = ioAt;
  const uint8_t tag = iBytes[at];
  if (tag == Streamer::IntTag) {
    ioAt = at + 5;
    return;
  }
#if defined(__SSE2__)
  const uint32_t count = GetU32(iBytes + at + 1);
  if (tag == Streamer::TextTag && count - 1 < 16) {
    // The text fits the 16 bytes read: its first NUL must be its last byte.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iBytes + at + 5));
    const unsigned zeros =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    ioBad |= static_cast<unsigned>(__builtin_ctz(zeros | 0x10000u)) != count - 1;
    ioAt = at + 5 + count;
    return;
  }
#endif
  const size_t next = CheckedNext(iBytes, iSize, at);
  ioBad |= next == 0;
  ioAt = next == 0 ? iSize : next;
}

// Whether the chain of items from iAt on reaches iSize without a fault.
bool ChainEnds(const uint8_t* iBytes, size_t iSize, size_t iAt) {
  bool bad = false;
  while (!bad && iSize - iAt >= kFastItem) FastStep(iBytes, iSize, iAt, bad);
  if (bad) return false;
  while (iAt < iSize) {
    iAt = CheckedNext(iBytes, iSize, iAt);
    if (iAt == 0) return false;
  }
  return true;
}

// A place near the middle from which 16 items check well, or 0 when none is found close by.
size_t LikelyItemStart(const uint8_t* iBytes, size_t iSize) {
  const size_t middle = Streamer::HeaderSize + (iSize - Streamer::HeaderSize) / 2;
  for (size_t at = middle; at < middle + 4096 && at + 4096 < iSize; ++at) {
    if (iBytes[at] != Streamer::IntTag && iBytes[at] != Streamer::TextTag) continue;
    size_t next = at;
    int items = 0;
    while (items < 16 && (next = CheckedNext(iBytes, iSize, next)) != 0) ++items;
    if (items == 16) return at;
  }
  return 0;
}

// Whether Scan accepts a byte form, without its messages; Scan tells why not.
bool WellFormed(const uint8_t* iBytes, size_t iSize) {
  if (iSize < Streamer::HeaderSize || std::memcmp(iBytes, kMagic, 4) != 0) return false;
  if ((iBytes[4] | iBytes[5] << 8) != kVersion || iBytes[6] != 0 || iBytes[7] != 0) return false;
  size_t first = Streamer::HeaderSize;
  const size_t start = iSize >= kTwoChains ? LikelyItemStart(iBytes, iSize) : 0;
  if (start == 0) return ChainEnds(iBytes, iSize, first);

  // The first chain stays before start, which lies more than kFastItem bytes before the end.
  size_t second = start;
  bool firstBad = false;
  bool secondBad = false;
  while (!firstBad && first < start && iSize - second >= kFastItem) {
    FastStep(iBytes, iSize, first, firstBad);
    FastStep(iBytes, iSize, second, secondBad);
  }
  while (!firstBad && first < start) FastStep(iBytes, iSize, first, firstBad);
  if (firstBad) return false;
  if (first != start) return ChainEnds(iBytes, iSize, first);
  // The second chain is the form's own from start on.
  return !secondBad && ChainEnds(iBytes, iSize, second);
}

}  // namespace

std::string StreamError::Message() const {
  return "byte " + std::to_string(Offset) + ": " + What;
}

bool Streamer::Item::operator==(const Item& iOther) const {
  if (ItemKind != iOther.ItemKind) return false;
  return ItemKind == Kind::Int ? Int == iOther.Int : Text == iOther.Text;
}

Streamer::Streamer()
    : _Bytes(kMagic, kMagic + 4),
      _Cursor(HeaderSize),
      _ItemsRead(0),
      _Announced(-1),
      _Calls{},
      _Writes(0),
      _Fired{},
      _LastGuardDepth(-1) {
  _Bytes.push_back(static_cast<uint8_t>(kVersion));
  _Bytes.push_back(static_cast<uint8_t>(kVersion >> 8));
  _Bytes.push_back(0);
  _Bytes.push_back(0);
}

ZAVVar<Streamer> Streamer::Create() {
  return ZAVVar<Streamer>::Adopt(new Streamer);
}

ZAVMetaClass* Streamer::GetMetaObject() const {
  return MetaClassOf<Streamer, ZAVIBBStreamer>("ZAVStandIn::Streamer", nullptr, sizeof(Streamer));
}

const Streamer::Fault* Streamer::Enter(Op iOp) {
  _LastGuardDepth = NavigationUnlockDepth();
  const long call = ++_Calls[static_cast<int>(iOp)];
  if (_Faults.empty()) return nullptr;
  for (auto it = _Faults.begin(); it != _Faults.end(); ++it)
    if (it->Operation == iOp && it->Call == call) {
      _Fired = *it;
      _Faults.erase(it);
      return &_Fired;
    }
  return nullptr;
}

bool Streamer::WriteFails() {
  const long write = ++_Writes;
  if (_FailingWrites.empty()) return false;
  for (auto it = _FailingWrites.begin(); it != _FailingWrites.end(); ++it)
    if (*it == write) {
      _FailingWrites.erase(it);
      return true;
    }
  return false;
}

HRESULT Streamer::WriteInt(int32_t iValue) {
  const Fault* fault = Enter(Op::WriteInt);
  if (WriteFails()) return E_FAIL;
  if (fault && FAILED(fault->Result)) return fault->Result;
  uint8_t item[5] = {IntTag};
  PutU32(item + 1, static_cast<uint32_t>(iValue));
  _Bytes.insert(_Bytes.end(), item, item + 5);
  return fault ? fault->Result : S_OK;
}

HRESULT Streamer::WriteString(const char* iText) {
  const Fault* fault = Enter(Op::WriteString);
  if (WriteFails()) return E_FAIL;
  if (fault && FAILED(fault->Result)) return fault->Result;
  if (!iText) return E_INVALIDARG;
  const size_t length = std::strlen(iText);
  if (length >= MaxTextBytes) return E_INVALIDARG;
  uint8_t head[5] = {TextTag};
  PutU32(head + 1, static_cast<uint32_t>(length + 1));
  const uint8_t* text = reinterpret_cast<const uint8_t*>(iText);
  _Bytes.insert(_Bytes.end(), head, head + 5);
  _Bytes.insert(_Bytes.end(), text, text + length + 1);
  return fault ? fault->Result : S_OK;
}

HRESULT Streamer::Rewind() {
  _Cursor = HeaderSize;
  _ItemsRead = 0;
  _Announced = -1;
  return S_OK;
}

HRESULT Streamer::ReadInt(int32_t* oValue) {
  const Fault* fault = Enter(Op::ReadInt);
  if (fault && FAILED(fault->Result)) return fault->Result;
  if (!oValue) return E_INVALIDARG;
  if (_Cursor >= _Bytes.size() || _Bytes[_Cursor] != IntTag) return E_FAIL;
  *oValue = static_cast<int32_t>(GetU32(&_Bytes[_Cursor + 1]));
  _Cursor += 5;
  ++_ItemsRead;
  _Announced = -1;
  return fault ? fault->Result : S_OK;
}

bool Streamer::PeekText(uint32_t* oCount, size_t* oData) const {
  if (_Cursor >= _Bytes.size() || _Bytes[_Cursor] != TextTag) return false;
  *oCount = GetU32(&_Bytes[_Cursor + 1]);
  *oData = _Cursor + 5;
  return true;
}

HRESULT Streamer::ReadString(char* oBuffer) {
  const Fault* fault = Enter(Op::ReadString);
  if (fault && FAILED(fault->Result)) return fault->Result;
  if (!oBuffer) return E_INVALIDARG;
  uint32_t count = 0;
  size_t data = 0;
  if (!PeekText(&count, &data)) return E_FAIL;
  // The caller's buffer holds what was announced: a longer text would not fit.
  if (_Announced >= 0 && count > static_cast<uint32_t>(_Announced)) return E_FAIL;
  if (count <= 16)
    CopyShort(oBuffer, &_Bytes[data], count);
  else
    std::memcpy(oBuffer, &_Bytes[data], count);
  if (fault && fault->Fill != '\0') {
    // From the text's NUL to the end of the announced buffer.
    const size_t filled = _Announced >= 0 ? static_cast<size_t>(_Announced) : count;
    std::memset(oBuffer + count - 1, fault->Fill, filled - (count - 1));
  }
  _Cursor = data + count;
  ++_ItemsRead;
  _Announced = -1;
  return fault ? fault->Result : S_OK;
}

HRESULT Streamer::IsAtEnd(int* oAtEnd) {
  if (!oAtEnd) return E_INVALIDARG;
  *oAtEnd = _Cursor >= _Bytes.size();
  return S_OK;
}

HRESULT Streamer::GetNextStringLength(int32_t* oLength) {
  const Fault* fault = Enter(Op::GetNextStringLength);
  if (fault && fault->Announce) {
    if (oLength) *oLength = fault->Length;
    _Announced = fault->Length;
    return S_OK;
  }
  if (fault && FAILED(fault->Result)) return fault->Result;
  if (!oLength) return E_INVALIDARG;
  uint32_t count = 0;
  size_t data = 0;
  if (!PeekText(&count, &data)) return E_FAIL;
  *oLength = static_cast<int32_t>(count);
  _Announced = static_cast<int32_t>(count);
  return fault ? fault->Result : S_OK;
}

std::vector<uint8_t> Streamer::Save() const {
  return _Bytes;
}

HRESULT Streamer::Load(const void* iBytes, size_t iSize, StreamError* oError) {
  if (!iBytes && iSize != 0) return E_INVALIDARG;
  const uint8_t* bytes = static_cast<const uint8_t*>(iBytes);
  if (!WellFormed(bytes, iSize)) {
    Scan(bytes, iSize, oError, [](Kind, size_t, uint32_t) {});
    return E_INVALIDARG;
  }
  _Bytes.assign(bytes, bytes + iSize);
  return Rewind();
}

HRESULT Streamer::Inspect(const void* iBytes, size_t iSize, std::vector<Item>* oItems,
                          StreamError* oError) {
  if (!iBytes && iSize != 0) return E_INVALIDARG;
  const uint8_t* bytes = static_cast<const uint8_t*>(iBytes);
  std::vector<Item> items;
  auto collect = [&](Kind iKind, size_t iData, uint32_t iValue) {
    if (iKind == Kind::Int)
      items.push_back(Item{Kind::Int, static_cast<int32_t>(iValue), std::string()});
    else
      items.push_back(Item{Kind::Text, 0,
                           std::string(reinterpret_cast<const char*>(bytes + iData), iValue - 1)});
  };
  if (!Scan(bytes, iSize, oError, collect)) return E_INVALIDARG;
  if (oItems) *oItems = std::move(items);
  return S_OK;
}

std::vector<Streamer::Item> Streamer::Items() const {
  std::vector<Item> items;
  Inspect(_Bytes.data(), _Bytes.size(), &items);
  return items;
}

void Streamer::FailNthWrite(int iNth) {
  if (iNth > 0) _FailingWrites.push_back(_Writes + iNth);
}

void Streamer::SetNthAnswer(Op iOp, int iNth, HRESULT iResult) {
  if (iNth > 0)
    _Faults.push_back(Fault{iOp, _Calls[static_cast<int>(iOp)] + iNth, iResult, false, 0, '\0'});
}

void Streamer::AnnounceNthLength(int iNth, int32_t iLength) {
  if (iNth > 0)
    _Faults.push_back(Fault{Op::GetNextStringLength,
                            _Calls[static_cast<int>(Op::GetNextStringLength)] + iNth, S_OK, true,
                            iLength, '\0'});
}

void Streamer::FillNthRead(int iNth, char iFill) {
  if (iNth > 0 && iFill != '\0')
    _Faults.push_back(Fault{Op::ReadString, _Calls[static_cast<int>(Op::ReadString)] + iNth, S_OK,
                            false, 0, iFill});
}

void Streamer::ClearKnobs() {
  _FailingWrites.clear();
  _Faults.clear();
}

int Streamer::CallCount(Op iOp) const {
  return static_cast<int>(_Calls[static_cast<int>(iOp)]);
}

}  // namespace ZAVStandIn
