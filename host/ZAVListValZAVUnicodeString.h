// List of strings by value, counted from 1.
#ifndef ZAVListValZAVUnicodeString_h
#define ZAVListValZAVUnicodeString_h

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
  std::vector<ZAVUnicodeString> _Items;
};

#endif
