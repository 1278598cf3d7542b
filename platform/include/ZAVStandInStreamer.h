// SPDX-License-Identifier: Apache-2.0
// The stand-in's streamer: items kept in their byte form, saved to and loaded from bytes, with
// fault knobs and call counts for tests.
#ifndef ZAVStandInStreamer_h
#define ZAVStandInStreamer_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZAVIBBStreamer.h"
#include "ZAVStandInAlloc.h"
#include "ZAVVar.h"

namespace ZAVStandIn {

// Where and why a byte form was rejected.
struct StreamError {
  size_t Offset = 0;
  std::string What;
  // "byte OFFSET: WHAT".
  std::string Message() const;
};

// Writes append to one buffer that holds the header and the items in the byte form of
// docs/stream-format.md; reads move a cursor over it. A failed read consumes nothing.
class ExportedByZAVPlatform Streamer : public StandIn<ZAVIBBStreamer> {
 public:
  enum class Op { WriteInt, WriteString, ReadInt, ReadString, GetNextStringLength };
  enum class Kind { Int, Text };
  struct Item {
    Kind ItemKind;
    int32_t Int;       // for Kind::Int
    std::string Text;  // for Kind::Text, without its NUL
    bool operator==(const Item& iOther) const;
  };

  static ZAVVar<Streamer> Create();

  ZAVMetaClass* GetMetaObject() const override;

  HRESULT WriteInt(int32_t iValue) override;
  // E_INVALIDARG for a null text or one longer than the format allows.
  HRESULT WriteString(const char* iText) override;
  HRESULT Rewind() override;
  HRESULT ReadInt(int32_t* oValue) override;
  // Fails without consuming when the next text is longer than the last announced length.
  HRESULT ReadString(char* oBuffer) override;
  HRESULT IsAtEnd(int* oAtEnd) override;
  HRESULT GetNextStringLength(int32_t* oLength) override;

  // The whole byte form, header included.
  std::vector<uint8_t> Save() const;
  const std::vector<uint8_t>& Bytes() const { return _Bytes; }
  // Replaces the content with iBytes and rewinds, after checking all of it. A rejected buffer
  // changes nothing and answers E_INVALIDARG with oError (if given) set.
  HRESULT Load(const void* iBytes, size_t iSize, StreamError* oError = nullptr);
  // Checks a byte form and lists its items, without a streamer.
  static HRESULT Inspect(const void* iBytes, size_t iSize, std::vector<Item>* oItems,
                         StreamError* oError = nullptr);

  // Every item held, read or not.
  std::vector<Item> Items() const;
  // Items consumed since the last Rewind or Load.
  int ItemsRead() const { return _ItemsRead; }

  // Knobs. n counts from the next call: 1 is the very next one. Each fires once.
  // The n-th next write (WriteInt or WriteString) answers E_FAIL and writes nothing.
  void FailNthWrite(int iNth);
  // The n-th next call of iOp answers iResult. Negative: it fails and changes nothing; otherwise
  // it does its work (a failure of that work still answers the failure) and answers iResult.
  void SetNthAnswer(Op iOp, int iNth, HRESULT iResult);
  // The n-th next GetNextStringLength answers S_OK with iLength and consumes nothing.
  void AnnounceNthLength(int iNth, int32_t iLength);
  // The n-th next ReadString writes iFill (not NUL) where the text's NUL goes and on to the end
  // of the announced length: the caller's buffer is then full and holds no NUL. The text is
  // consumed as usual.
  void FillNthRead(int iNth, char iFill);
  void ClearKnobs();

  int CallCount(Op iOp) const;
  // ZAVStandIn::NavigationUnlockDepth() at the start of the latest write, read or length query;
  // -1 before any.
  int LastGuardDepth() const { return _LastGuardDepth; }

  enum : size_t { HeaderSize = 8 };
  enum : uint8_t { IntTag = 0x49, TextTag = 0x54 };
  // Largest byte count of a text, NUL included.
  enum : uint32_t { MaxTextBytes = 0x7FFFFFFF };

 private:
  struct Fault {
    Op Operation;
    long Call;
    HRESULT Result;
    bool Announce;
    int32_t Length;
    char Fill;  // ReadString: the byte in place of the NUL; '\0' for none
  };

  Streamer();
  // Counts the call and answers the fault that fires on it, if any.
  const Fault* Enter(Op iOp);
  bool WriteFails();
  // Reads the next item's header at the cursor; false at the end.
  bool PeekText(uint32_t* oCount, size_t* oData) const;

  std::vector<uint8_t> _Bytes;
  size_t _Cursor;
  int _ItemsRead;
  int32_t _Announced;  // -1 when nothing was announced since the last consume
  long _Calls[5];
  long _Writes;
  std::vector<long> _FailingWrites;
  std::vector<Fault> _Faults;
  Fault _Fired;
  int _LastGuardDepth;
};

typedef ZAVVar<Streamer> Streamer_var;

}  // namespace ZAVStandIn

#endif
