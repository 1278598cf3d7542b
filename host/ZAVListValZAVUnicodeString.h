// SPDX-License-Identifier: Apache-2.0
// List of strings by value, counted from 1.
#ifndef ZAVListValZAVUnicodeString_h
#define ZAVListValZAVUnicodeString_h

#include <memory>
#include <vector>

#include "ZAVUnicodeString.h"

class ExportedByZAVPlatform ZAVListValZAVUnicodeString {
 public:
  ZAVListValZAVUnicodeString();
  ZAVListValZAVUnicodeString(const ZAVListValZAVUnicodeString& iOther);
  ~ZAVListValZAVUnicodeString();
  ZAVListValZAVUnicodeString& operator=(const ZAVListValZAVUnicodeString& iOther);

  int Size() const;
  // 1 to Size(); any other index raises std::out_of_range.
  ZAVUnicodeString& operator[](int iIndex);
  const ZAVUnicodeString& operator[](int iIndex) const;
  void Append(const ZAVUnicodeString& iItem);
  // iMemoryMode 1 also gives the storage back.
  void RemoveAll(int iMemoryMode = 0);

 private:
  // The first kHead items in one vector, the others in blocks of kBlock that never move: a long
  // list grows without copying what it holds.
  static constexpr int kHead = 4096;
  static constexpr int kBlockShift = 12;
  static constexpr int kBlock = 1 << kBlockShift;
  ZAVUnicodeString& At(int iZeroBased);
  const ZAVUnicodeString& At(int iZeroBased) const;

  std::vector<ZAVUnicodeString> _Head;
  std::vector<std::unique_ptr<ZAVUnicodeString[]>> _Blocks;
  int _Size = 0;
};

#endif
