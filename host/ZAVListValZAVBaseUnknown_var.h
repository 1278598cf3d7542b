// SPDX-License-Identifier: Apache-2.0
// List of object handles by value, counted from 1; an item may be an empty handle. A list that a
// host operation answers by pointer belongs to the caller, which deletes it.
#ifndef ZAVListValZAVBaseUnknown_var_h
#define ZAVListValZAVBaseUnknown_var_h

#include <memory>
#include <vector>

#include "ZAVVar.h"

class ExportedByZAVPlatform ZAVListValZAVBaseUnknown_var {
 public:
  ZAVListValZAVBaseUnknown_var();
  ZAVListValZAVBaseUnknown_var(const ZAVListValZAVBaseUnknown_var& iOther);
  ~ZAVListValZAVBaseUnknown_var();
  ZAVListValZAVBaseUnknown_var& operator=(const ZAVListValZAVBaseUnknown_var& iOther);

  int Size() const;
  // 1 to Size(); any other index raises std::out_of_range.
  ZAVBaseUnknown_var& operator[](int iIndex);
  const ZAVBaseUnknown_var& operator[](int iIndex) const;
  void Append(const ZAVBaseUnknown_var& iItem);
  void RemoveAll(int iMemoryMode = 0);

 private:
  // Items of its own, unshared; made if there are none.
  std::vector<ZAVBaseUnknown_var>& Own();

  // Shared by copies until one of them changes, or hands out an item that can be changed: that
  // one is copied on its own from then on.
  std::shared_ptr<std::vector<ZAVBaseUnknown_var>> _Items;
  bool _Unshareable = false;
};

#endif
