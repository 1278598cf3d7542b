// Strings and the 1-based value lists.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVStandInWorldInternal.h"
#include "ZAVString.h"
#include "ZAVUnicodeString.h"

namespace ZAVStandIn {
namespace World {
bool CompareIgnoresCase = false;
}  // namespace World
}  // namespace ZAVStandIn

// ---------------------------------------------------------------------------------------------
// ZAVUnicodeString: the narrow form is kept as it is given (UTF-8).

ZAVUnicodeString::ZAVUnicodeString() = default;
ZAVUnicodeString::ZAVUnicodeString(const char* iNarrow) : _Text(iNarrow ? iNarrow : "") {}
ZAVUnicodeString::ZAVUnicodeString(const ZAVUnicodeString& iOther) = default;
ZAVUnicodeString::ZAVUnicodeString(ZAVUnicodeString&& iOther) noexcept = default;
ZAVUnicodeString::~ZAVUnicodeString() = default;
ZAVUnicodeString& ZAVUnicodeString::operator=(const ZAVUnicodeString& iOther) = default;
ZAVUnicodeString& ZAVUnicodeString::operator=(ZAVUnicodeString&& iOther) noexcept = default;

ZAVUnicodeString& ZAVUnicodeString::operator=(const char* iNarrow) {
  const size_t length = iNarrow ? std::strlen(iNarrow) : 0;
  const uintptr_t own = reinterpret_cast<uintptr_t>(_Text.data());
  const uintptr_t text = reinterpret_cast<uintptr_t>(iNarrow);
  if (length > _Text.capacity() || (text >= own && text <= own + _Text.size())) {
    // A longer text, or one inside this string's own.
    _Text.assign(iNarrow ? iNarrow : "", length);
  } else {
    // The usual case of a string reused for text after text: no allocation, no general copy.
    _Text.resize(length);
    if (length != 0) std::memcpy(&_Text[0], iNarrow, length);
  }
  return *this;
}

const char* ZAVUnicodeString::CastToCharPtr() const {
  return _Text.c_str();
}
ZAVUnicodeString::operator const char*() const {
  return _Text.c_str();
}

ZAVUnicodeString& ZAVUnicodeString::Append(const ZAVUnicodeString& iOther) {
  _Text += iOther._Text;
  return *this;
}

int ZAVUnicodeString::Compare(const ZAVUnicodeString& iOther) const {
  if (!ZAVStandIn::World::CompareIgnoresCase) return _Text == iOther._Text ? 1 : 0;
  // A host whose strings compare without regard to ASCII letter case.
  const auto folded = [](char iA, char iB) {
    return std::tolower(static_cast<unsigned char>(iA)) ==
           std::tolower(static_cast<unsigned char>(iB));
  };
  return _Text.size() == iOther._Text.size() &&
                 std::equal(_Text.begin(), _Text.end(), iOther._Text.begin(), folded)
             ? 1
             : 0;
}

int ZAVUnicodeString::GetLengthInByte() const {
  return static_cast<int>(_Text.size());
}
int ZAVUnicodeString::IsEmpty() const {
  return _Text.empty();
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
    const ZAVListValZAVBaseUnknown_var& iOther) = default;
ZAVListValZAVBaseUnknown_var::~ZAVListValZAVBaseUnknown_var() = default;
ZAVListValZAVBaseUnknown_var& ZAVListValZAVBaseUnknown_var::operator=(
    const ZAVListValZAVBaseUnknown_var& iOther) = default;

int ZAVListValZAVBaseUnknown_var::Size() const {
  return static_cast<int>(_Items.size());
}

ZAVBaseUnknown_var& ZAVListValZAVBaseUnknown_var::operator[](int iIndex) {
  CheckIndex(_Items.size(), iIndex);
  return _Items[iIndex - 1];
}

const ZAVBaseUnknown_var& ZAVListValZAVBaseUnknown_var::operator[](int iIndex) const {
  CheckIndex(_Items.size(), iIndex);
  return _Items[iIndex - 1];
}

void ZAVListValZAVBaseUnknown_var::Append(const ZAVBaseUnknown_var& iItem) {
  _Items.push_back(iItem);
}

void ZAVListValZAVBaseUnknown_var::RemoveAll(int iMemoryMode) {
  _Items.clear();
  if (iMemoryMode == 1) _Items.shrink_to_fit();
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
