// SPDX-License-Identifier: Apache-2.0
// Strings and the 1-based value lists.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVStandInInternal.h"
#include "ZAVStandInWorldInternal.h"
#include "ZAVString.h"
#include "ZAVUnicodeString.h"

namespace ZAVStandIn {
namespace World {
bool CompareIgnoresCase = false;
bool CompareFoldsAccents = false;
char CompareFoldsFrom = 0;
char CompareFoldsTo = 0;
}  // namespace World
}  // namespace ZAVStandIn

// ---------------------------------------------------------------------------------------------
// ZAVUnicodeString: the narrow form is kept as it is given (UTF-8).

namespace {

constexpr size_t kInlineBytes = 15;
constexpr unsigned char kHeapTag = 0xFF;
constexpr size_t kLongest = 0x7FFFFFFE;

// Bytes held for a heap text of iLength, its NUL included: a power of two from 32 on, so that
// the capacity follows from the length and a string appended to again and again grows by
// doubling. A text shortened in place keeps more than its length gives.
size_t HeapCapacity(size_t iLength) {
  size_t capacity = 32;
  while (capacity < iLength + 1) capacity *= 2;
  return capacity;
}

// The length of a NUL-terminated text: up to 16 bytes a byte at a time, then strlen. A label is
// usually short and was only just written by narrower stores than strlen's first wide load,
// which would then wait for them to reach memory.
size_t TextLength(const char* iText) {
  for (size_t i = 0; i < 16; ++i)
    if (iText[i] == '\0') return i;
  return 16 + std::strlen(iText + 16);
}

void CheckLength(size_t iLength) {
  if (iLength > kLongest) throw std::length_error("string too long");
}

}  // namespace

const char* ZAVUnicodeString::Data() const noexcept {
  if (_Bytes[15] != kHeapTag) return reinterpret_cast<const char*>(_Bytes);
  const char* heap;
  std::memcpy(&heap, _Bytes, sizeof heap);
  return heap;
}

size_t ZAVUnicodeString::Size() const noexcept {
  if (_Bytes[15] != kHeapTag) return kInlineBytes - _Bytes[15];
  uint32_t length;
  std::memcpy(&length, _Bytes + 8, sizeof length);
  return length;
}

void ZAVUnicodeString::MakeEmpty() noexcept {
  _Bytes[0] = 0;
  _Bytes[15] = kInlineBytes;
}

void ZAVUnicodeString::Free() noexcept {
  if (_Bytes[15] == kHeapTag) delete[] const_cast<char*>(Data());
  MakeEmpty();
}

char* ZAVUnicodeString::Resize(size_t iLength, size_t iKeep) {
  CheckLength(iLength);
  if (iLength <= kInlineBytes) {
    // A heap text is always longer than 15 bytes: only an in-place one can keep bytes here.
    if (iKeep == 0) Free();
    _Bytes[iLength] = 0;
    _Bytes[15] = static_cast<unsigned char>(kInlineBytes - iLength);
    return reinterpret_cast<char*>(_Bytes);
  }
  char* heap;
  if (_Bytes[15] == kHeapTag && HeapCapacity(Size()) >= iLength + 1) {
    heap = const_cast<char*>(Data());
  } else {
    heap = new char[HeapCapacity(iLength)];  // throws before anything changes
    std::memcpy(heap, Data(), iKeep);
    Free();
    std::memcpy(_Bytes, &heap, sizeof heap);
    _Bytes[15] = kHeapTag;
  }
  heap[iLength] = 0;
  const uint32_t length = static_cast<uint32_t>(iLength);
  std::memcpy(_Bytes + 8, &length, sizeof length);
  return heap;
}

void ZAVUnicodeString::Set(const char* iText, size_t iLength) {
  char* text = Resize(iLength, 0);
  if (iLength <= kInlineBytes)
    // With its NUL: the same span as the stores that wrote a text just read from a streamer or
    // another string, so that its loads take their bytes from those stores without waiting.
    ZAVStandIn::CopyShort(text, iText, iLength + 1);
  else
    std::memcpy(text, iText, iLength);
}

ZAVUnicodeString::ZAVUnicodeString() {
  MakeEmpty();
}

ZAVUnicodeString::ZAVUnicodeString(const char* iNarrow) {
  MakeEmpty();
  if (iNarrow) Set(iNarrow, TextLength(iNarrow));
}

ZAVUnicodeString::ZAVUnicodeString(const ZAVUnicodeString& iOther) {
  MakeEmpty();
  Set(iOther.Data(), iOther.Size());
}

ZAVUnicodeString::ZAVUnicodeString(ZAVUnicodeString&& iOther) noexcept {
  std::memcpy(_Bytes, iOther._Bytes, sizeof _Bytes);
  iOther.MakeEmpty();
}

ZAVUnicodeString::~ZAVUnicodeString() {
  Free();
}

ZAVUnicodeString& ZAVUnicodeString::operator=(const ZAVUnicodeString& iOther) {
  if (this != &iOther) Set(iOther.Data(), iOther.Size());
  return *this;
}

ZAVUnicodeString& ZAVUnicodeString::operator=(ZAVUnicodeString&& iOther) noexcept {
  if (this != &iOther) {
    Free();
    std::memcpy(_Bytes, iOther._Bytes, sizeof _Bytes);
    iOther.MakeEmpty();
  }
  return *this;
}

ZAVUnicodeString& ZAVUnicodeString::operator=(const char* iNarrow) {
  const char* const narrow = iNarrow ? iNarrow : "";  // null gives the empty string
  const size_t length = TextLength(narrow);
  const uintptr_t own = reinterpret_cast<uintptr_t>(Data());
  const uintptr_t text = reinterpret_cast<uintptr_t>(narrow);
  if (text >= own && text <= own + Size()) {
    // Text from this string's own storage: copied out first.
    const std::string copy(narrow, length);
    Set(copy.data(), copy.size());
  } else {
    Set(narrow, length);
  }
  return *this;
}

const char* ZAVUnicodeString::CastToCharPtr() const {
  return Data();
}
ZAVUnicodeString::operator const char*() const {
  return Data();
}

ZAVUnicodeString& ZAVUnicodeString::Append(const ZAVUnicodeString& iOther) {
  const size_t own = Size();
  const size_t added = iOther.Size();
  if (added == 0) return *this;
  if (&iOther == this) {
    const ZAVUnicodeString copy(*this);
    return Append(copy);
  }
  std::memcpy(Resize(own + added, own) + own, iOther.Data(), added);
  return *this;
}

namespace {

// The base letter of each Latin-1 letter from U+00C0 to U+00FF, in lower case; 0 for those
// without one (Æ, Ð, ×, Þ, ß, æ, ð, ÷, þ), which fold only their case.
constexpr char kLatin1Base[] =
    "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0\0"
    "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0y";
static_assert(sizeof kLatin1Base == 64 + 1, "one a code point from U+00C0");

// The bytes of a UTF-8 sequence that starts at iAt, or 0 when none does.
size_t SequenceAt(std::string_view iText, size_t iAt) {
  const unsigned char lead = static_cast<unsigned char>(iText[iAt]);
  const size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                      : lead >= 0xE0 && lead <= 0xEF ? 3
                      : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                     : 0;
  if (size == 0 || iText.size() - iAt < size) return 0;
  for (size_t k = 1; k < size; ++k)
    if ((static_cast<unsigned char>(iText[iAt + k]) & 0xC0) != 0x80) return 0;
  return size;
}

// The text as the accent-folding Compare sees it: ASCII letters in lower case, each Latin-1
// letter (two UTF-8 bytes, or a byte from 0xC0 on that starts no UTF-8 sequence) as its base
// letter, or as its lower case in UTF-8 when it has none; every other byte as it is.
std::string AccentKey(std::string_view iText) {
  std::string key;
  key.reserve(iText.size());
  for (size_t at = 0; at < iText.size();) {
    const unsigned char byte = static_cast<unsigned char>(iText[at]);
    const size_t sequence = SequenceAt(iText, at);
    if (sequence != 0 && byte != 0xC3) {
      key.append(iText.substr(at, sequence));
      at += sequence;
      continue;
    }
    const unsigned point =
        sequence != 0 ? 0xC0 + (static_cast<unsigned char>(iText[at + 1]) & 0x3F) : byte;
    at += sequence != 0 ? sequence : 1;
    if (point < 0xC0) {
      key += static_cast<char>(std::tolower(static_cast<int>(point)));
      continue;
    }
    if (const char base = kLatin1Base[point - 0xC0]) {
      key += base;
      continue;
    }
    const unsigned lower = point >= 0xE0 || point == 0xD7 || point == 0xDF ? point : point + 0x20;
    key += static_cast<char>(0xC0 | (lower >> 6));
    key += static_cast<char>(0x80 | (lower & 0x3F));
  }
  return key;
}

}  // namespace

int ZAVUnicodeString::Compare(const ZAVUnicodeString& iOther) const {
  const std::string_view left(Data(), Size()), right(iOther.Data(), iOther.Size());
  if (ZAVStandIn::World::CompareFoldsAccents) return AccentKey(left) == AccentKey(right) ? 1 : 0;
  if (ZAVStandIn::World::CompareFoldsFrom != 0) {
    const char from = ZAVStandIn::World::CompareFoldsFrom, to = ZAVStandIn::World::CompareFoldsTo;
    const auto fold = [&](char iByte) {
      return iByte >= from && iByte <= to ? static_cast<char>(iByte + 0x20) : iByte;
    };
    const auto same = [&](char iA, char iB) { return fold(iA) == fold(iB); };
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), same)
               ? 1
               : 0;
  }
  if (!ZAVStandIn::World::CompareIgnoresCase) return left == right ? 1 : 0;
  // A host whose strings compare without regard to ASCII letter case.
  const auto folded = [](char iA, char iB) {
    return std::tolower(static_cast<unsigned char>(iA)) ==
           std::tolower(static_cast<unsigned char>(iB));
  };
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), folded)
             ? 1
             : 0;
}

int ZAVUnicodeString::GetLengthInByte() const {
  return static_cast<int>(Size());
}
int ZAVUnicodeString::IsEmpty() const {
  return Size() == 0;
}

// ---------------------------------------------------------------------------------------------
// ZAVString: null until text is assigned; a null string equals only a null text.

ZAVString::ZAVString() : _Null(true) {}
ZAVString::ZAVString(const char* iText) : _Text(iText ? iText : ""), _Null(iText == nullptr) {}
ZAVString::ZAVString(const ZAVString& iOther) = default;
ZAVString::ZAVString(ZAVString&& iOther) noexcept
    : _Text(std::move(iOther._Text)), _Null(iOther._Null) {
  iOther._Text.clear();
  iOther._Null = true;
}
ZAVString::~ZAVString() = default;
ZAVString& ZAVString::operator=(const ZAVString& iOther) = default;

ZAVString& ZAVString::operator=(ZAVString&& iOther) noexcept {
  if (this != &iOther) {
    _Text = std::move(iOther._Text);
    _Null = iOther._Null;
    iOther._Text.clear();
    iOther._Null = true;
  }
  return *this;
}

ZAVString& ZAVString::operator=(const char* iText) {
  _Null = iText == nullptr;
  _Text = iText ? iText : "";
  return *this;
}

int ZAVString::operator==(const char* iText) const {
  if (!iText || _Null) return !iText && _Null;
  return _Text == iText;
}
int ZAVString::operator!=(const char* iText) const {
  return !(*this == iText);
}
int ZAVString::IsNull() const {
  return _Null;
}
const char* ZAVString::CastToCharPtr() const {
  return _Text.c_str();
}
int ZAVString::GetLengthInByte() const {
  return static_cast<int>(_Text.size());
}

// ---------------------------------------------------------------------------------------------
// Lists, counted from 1.

namespace {

[[noreturn]] void OutOfRange(int iIndex, size_t iSize) {
  throw std::out_of_range("list index " + std::to_string(iIndex) + " outside 1.." +
                          std::to_string(iSize));
}

inline void CheckIndex(size_t iSize, int iIndex) {
  if (iIndex < 1 || size_t(iIndex) > iSize) OutOfRange(iIndex, iSize);
}

}  // namespace

ZAVListValZAVBaseUnknown_var::ZAVListValZAVBaseUnknown_var() = default;

ZAVListValZAVBaseUnknown_var::ZAVListValZAVBaseUnknown_var(
    const ZAVListValZAVBaseUnknown_var& iOther) {
  *this = iOther;
}

ZAVListValZAVBaseUnknown_var::~ZAVListValZAVBaseUnknown_var() = default;

ZAVListValZAVBaseUnknown_var& ZAVListValZAVBaseUnknown_var::operator=(
    const ZAVListValZAVBaseUnknown_var& iOther) {
  if (this == &iOther) return *this;
  if (iOther._Unshareable && iOther._Items)
    _Items = std::make_shared<std::vector<ZAVBaseUnknown_var>>(*iOther._Items);
  else
    _Items = iOther._Items;
  _Unshareable = false;
  return *this;
}

std::vector<ZAVBaseUnknown_var>& ZAVListValZAVBaseUnknown_var::Own() {
  if (!_Items)
    _Items = std::make_shared<std::vector<ZAVBaseUnknown_var>>();
  else if (_Items.use_count() > 1)
    _Items = std::make_shared<std::vector<ZAVBaseUnknown_var>>(*_Items);
  return *_Items;
}

int ZAVListValZAVBaseUnknown_var::Size() const {
  return _Items ? static_cast<int>(_Items->size()) : 0;
}

ZAVBaseUnknown_var& ZAVListValZAVBaseUnknown_var::operator[](int iIndex) {
  CheckIndex(size_t(Size()), iIndex);
  std::vector<ZAVBaseUnknown_var>& items = Own();
  _Unshareable = true;
  return items[size_t(iIndex) - 1];
}

const ZAVBaseUnknown_var& ZAVListValZAVBaseUnknown_var::operator[](int iIndex) const {
  CheckIndex(size_t(Size()), iIndex);
  return (*_Items)[size_t(iIndex) - 1];
}

void ZAVListValZAVBaseUnknown_var::Append(const ZAVBaseUnknown_var& iItem) {
  // iItem may be an item of this list: kept alive by a sharer or by the list itself.
  Own().push_back(iItem);
}

void ZAVListValZAVBaseUnknown_var::RemoveAll(int iMemoryMode) {
  _Unshareable = false;
  if (!_Items) return;
  if (_Items.use_count() > 1) {
    _Items.reset();
    return;
  }
  _Items->clear();
  if (iMemoryMode == 1) _Items->shrink_to_fit();
}

ZAVListValZAVUnicodeString::ZAVListValZAVUnicodeString() = default;
ZAVListValZAVUnicodeString::ZAVListValZAVUnicodeString(const ZAVListValZAVUnicodeString& iOther) {
  *this = iOther;
}
ZAVListValZAVUnicodeString::~ZAVListValZAVUnicodeString() = default;
ZAVListValZAVUnicodeString& ZAVListValZAVUnicodeString::operator=(
    const ZAVListValZAVUnicodeString& iOther) {
  if (this == &iOther) return *this;
  RemoveAll(0);
  for (int i = 0; i < iOther._Size; ++i) Append(iOther.At(i));
  return *this;
}

int ZAVListValZAVUnicodeString::Size() const {
  return _Size;
}

ZAVUnicodeString& ZAVListValZAVUnicodeString::At(int iZeroBased) {
  if (iZeroBased < kHead) return _Head[size_t(iZeroBased)];
  const int rest = iZeroBased - kHead;
  return _Blocks[size_t(rest >> kBlockShift)][size_t(rest & (kBlock - 1))];
}

const ZAVUnicodeString& ZAVListValZAVUnicodeString::At(int iZeroBased) const {
  return const_cast<ZAVListValZAVUnicodeString*>(this)->At(iZeroBased);
}

ZAVUnicodeString& ZAVListValZAVUnicodeString::operator[](int iIndex) {
  CheckIndex(size_t(_Size), iIndex);
  return At(iIndex - 1);
}

const ZAVUnicodeString& ZAVListValZAVUnicodeString::operator[](int iIndex) const {
  CheckIndex(size_t(_Size), iIndex);
  return At(iIndex - 1);
}

void ZAVListValZAVUnicodeString::Append(const ZAVUnicodeString& iItem) {
  if (_Size == INT32_MAX) throw std::length_error("list of strings full");
  if (_Size < kHead) {
    // Most lists are short (the labels of one path record): one allocation for the first eight.
    if (_Head.capacity() == 0) _Head.reserve(8);
    _Head.push_back(iItem);
  } else {
    const int rest = _Size - kHead;
    if (size_t(rest >> kBlockShift) == _Blocks.size()) {
      // Made before anything changes: a failing allocation leaves the list as it was.
      std::unique_ptr<ZAVUnicodeString[]> block(new ZAVUnicodeString[kBlock]);
      _Blocks.push_back(std::move(block));
    }
    _Blocks.back()[size_t(rest & (kBlock - 1))] = iItem;
  }
  ++_Size;
}

void ZAVListValZAVUnicodeString::RemoveAll(int iMemoryMode) {
  _Head.clear();
  _Blocks.clear();
  _Size = 0;
  if (iMemoryMode == 1) {
    _Head.shrink_to_fit();
    _Blocks.shrink_to_fit();
  }
}
