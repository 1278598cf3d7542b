// SPDX-License-Identifier: Apache-2.0
// Basic host types: result codes, interface identifiers and the dispatch types that the
// root class's operations name.
#ifndef ZAVBaseTypes_h
#define ZAVBaseTypes_h

#include <cstddef>
#include <cstdint>
#include <cstring>

#define ExportedByZAVPlatform __attribute__((visibility("default")))

typedef int32_t HRESULT;
typedef uint32_t ULONG;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;

// Sixteen bytes without padding: compared as two words.
inline bool operator==(const GUID& a, const GUID& b) {
  static_assert(sizeof(GUID) == 16, "a GUID has no padding");
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) {
  return !(a == b);
}

// Dispatch types of the system's automation interface; the stand-in never implements them.
typedef uint32_t LCID;
typedef int32_t DISPID;
typedef uint16_t WORD;
typedef wchar_t* LPOLESTR;
class ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

// Component life-cycle states passed to ChangeComponentState.
enum ComponentState {
  ComponentIdleState = 0,
  ComponentStartedState = 1,
  ComponentDeletedState = 2
};
class ZAVSysChangeComponentStateContext;

// Kind of class described to the object model; 4 is a data extension of a late type.
enum ENUMTypeOfClass {
  ZAVTypeOfClass_Implementation = 1,
  ZAVTypeOfClass_Interface = 2,
  ZAVTypeOfClass_CodeExtension = 3,
  ZAVTypeOfClass_DataExtension = 4
};

#endif
